#!/usr/bin/python3
"""A stand-in management server for tests and the demo.

It speaks the stream command protocol on its own reading of the wire format: it decodes each
request, logs it as one JSON line (with "time", the seconds since the epoch when it was logged)
and answers from a scripted scenario.

    standin_server.py --scenario FILE [--host 127.0.0.1] [--port 0]
                      [--cert FILE --key FILE [--tls-min 1.2] [--tls-max 1.3]]
                      [--log FILE] [--blob-dir DIR] [--max-connections N] [--max-clients N]
                      [--answers-log FILE]

It prints "LISTENING <port>" on its first line once it accepts connections. Connections are
served at once, each on a thread of its own, at most --max-clients (512) at a time; the others
wait in the listen queue. With --max-connections it ends once that many have been served.
--answers-log keeps a JSON line for every answer sent whole: {"connection": N, "time": seconds
since the epoch}.

Scenario (JSON):
    {
      "banner": "...",               line sent when a client connects
      "expect_size_block": false,     whether requests carry the size block without an error code
      "answers": [ ... ]              one per connection in order; the last one repeats
    }
An answer:
    {
      "code": 0,                      the result code, sent as decimal text and a blank
      "size_block": true,             whether the answer carries the size block
      "records": [[field, ...], ...], fields: {"text": "..."}, {"blob_size": N, "blob_seed": S}
                                      (N pattern bytes), {"echo": [record, field]} (a stream
                                      field of the request sent back), {"blob_text": "..."}
                                      (a stream field of these bytes), {"xml": {...}} (the
                                      answer document of an XML server call, below)
      "fault": null | "busy" | "garbage_code" | "delay" | "half_answer" | "drop"
               | "huge_length" | "negative_count",
      "delay_ms": 0                   for "delay": wait this long (or until the client goes)
    }
An XML server call carries its call document as a stream field (the first that holds one); the
server logs it as "xml_call" (root element, action and the request's values). The answer
document of {"xml": {...}} names the request's root element and action unless told otherwise:
    {"values": [["Name", "text"], ...], "root": "...", "action": "...", "omit_root": false}

Server calls: each family of calls that the server knows lives in a module of its own in
calls/ (calls/<family>.py), found at start-up. A module defines
    FAMILY = "name"                          its key in the log and in the scenario
    def match(request, call): -> bool        whether the decoded request is one of its calls
    def answer(request, call, settings, state): -> answer dict (as above) or None
    def answered(request, call, settings, state)  optional: the answer went out whole
where settings is the scenario's "calls": {"<FAMILY>": {...}} entry ({} when absent) and state a
dict of its own that lives as long as the server. The first module that matches and does not
answer None answers; when none does, the scripted "answers" do. The log entry of a request that
a module answered carries "family".
"""

import argparse
import hashlib
import importlib.util
import json
import os
import select
import socket
import ssl
import struct
import sys
import tempfile
import threading
import time
import xml.etree.ElementTree as ElementTree
from xml.sax.saxutils import escape

COMMAND_WORD = b"CALLCOMMANDSTREAM "
SEPARATOR = b"\x7f\x12\x14"
CHUNK = 256 * 1024
MAX_TEXT = 16 * 1024 * 1024
MAX_CALL_DOCUMENT = 16 * 1024 * 1024
XML_DECLARATION = '<?xml version="1.0" encoding="utf-8"?>'
XML_ENTITIES = {"'": "&apos;", '"': "&quot;"}
LISTEN_QUEUE = 1024
IDLE_TIMEOUT = 300


class ProtocolError(Exception):
    pass


class Reader:
    def __init__(self, stream):
        self.stream = stream

    def exact(self, count):
        data = bytearray()
        while len(data) < count:
            piece = self.stream.read(min(CHUNK, count - len(data)))
            if not piece:
                raise ProtocolError("connection closed after %d of %d bytes" % (len(data), count))
            data += piece
        return bytes(data)

    def be32(self):
        return struct.unpack(">i", self.exact(4))[0]

    def stream_length(self):
        length = struct.unpack(">q", self.exact(8))[0]
        if length < 0:
            raise ProtocolError("negative stream length %d" % length)
        return length

    def copy_to(self, length, target, digest):
        left = length
        while left > 0:
            piece = self.exact(min(CHUNK, left))
            target.write(piece)
            digest.update(piece)
            left -= len(piece)


def pattern_bytes(offset, count, seed):
    """Bytes i*seed+7 mod 251 for the positions offset..offset+count."""
    return bytes(((offset + i) * seed + 7) % 251 for i in range(count))


def pattern_chunks(size, seed):
    # One period of 251 bytes repeated; cheap for large sizes.
    period = pattern_bytes(0, 251 * 1024, seed)
    done = 0
    while done < size:
        start = done % 251
        count = min(size - done, len(period) - start)
        yield period[start:start + count]
        done += count


class Request:
    def __init__(self):
        self.error_code = None
        self.size_block = None
        self.records = []
        self.blobs = {}


def read_request(reader, expect_size_block, blob_dir):
    if reader.exact(len(COMMAND_WORD)) != COMMAND_WORD:
        raise ProtocolError("no command word")
    if reader.exact(3) != SEPARATOR:
        raise ProtocolError("no separator")
    request = Request()
    b = reader.exact(1)
    if b == b"-" or b.isdigit():
        text = b
        while True:
            b = reader.exact(1)
            if b == b" ":
                break
            text += b
            if len(text) > 11:
                raise ProtocolError("error code too long")
        request.error_code = int(text)
        b = reader.exact(1)
    if b == b"\x00" and (request.error_code is not None or expect_size_block):
        request.size_block = struct.unpack("<q", reader.exact(8))[0]
        b = reader.exact(1)
    if request.error_code is not None or request.size_block is not None:
        if b + reader.exact(2) != SEPARATOR:
            raise ProtocolError("no separator after the options")
        first = reader.exact(4)
    else:
        first = b + reader.exact(3)
    record_count = struct.unpack(">i", first)[0]
    if record_count < 0:
        raise ProtocolError("negative record count")
    for r in range(record_count):
        field_count = reader.be32()
        if field_count < 0:
            raise ProtocolError("negative field count")
        fields = []
        for f in range(field_count):
            kind = reader.be32()
            length = reader.stream_length()
            if kind == 0:
                if length > MAX_TEXT:
                    raise ProtocolError("text field too long")
                fields.append({"kind": 0, "text": reader.exact(length).decode("utf-8", "replace")})
            elif kind == 1:
                digest = hashlib.sha256()
                handle, path = tempfile.mkstemp(dir=blob_dir, suffix=".blob")
                with os.fdopen(handle, "wb") as target:
                    reader.copy_to(length, target, digest)
                request.blobs[(r, f)] = (path, length)
                fields.append({"kind": 1, "size": length, "sha256": digest.hexdigest()})
            else:
                raise ProtocolError("field kind %d" % kind)
        request.records.append(fields)
    return request


def parse_call_document(data):
    """The root element, action and request values of a call document, or None."""
    if b"<!" in data:
        return None
    try:
        root = ElementTree.fromstring(data)
    except ElementTree.ParseError:
        return None
    action = root.findtext("Action")
    if action is None:
        return None
    values = {}
    request = root.find(action + "_Request")
    if request is not None:
        for child in request:
            values[child.tag] = child.text or ""
    return {"root": root.tag, "action": action, "values": values}


def find_call(request):
    """The call document of an XML server call: the first stream field that holds one (the
    agent's sender puts two header records before the call's own)."""
    for r, record in enumerate(request.records):
        for f, field in enumerate(record):
            if field["kind"] != 1 or field["size"] > MAX_CALL_DOCUMENT:
                continue
            path, _ = request.blobs[(r, f)]
            with open(path, "rb") as source:
                call = parse_call_document(source.read())
            if call is not None:
                return call
    return None


def xml_answer(spec, call):
    """The answer document of an XML server call, in the simple XML form."""
    root = spec.get("root", call["root"] if call else "Call")
    action = spec.get("action", call["action"] if call else "")
    text = [XML_DECLARATION]
    if not spec.get("omit_root", False):
        text.append("<%s>" % root)
    text.append("<Action>%s</Action>" % escape(action, XML_ENTITIES))
    text.append("<%s_Answer>" % action)
    values = spec.get("values", [])
    for name, value in values.items() if isinstance(values, dict) else values:
        text.append("<%s>%s</%s>" % (name, escape(value, XML_ENTITIES), name))
    text.append("</%s_Answer>" % action)
    if not spec.get("omit_root", False):
        text.append("</%s>" % root)
    return "".join(text).encode("utf-8")


def utf16_units(text):
    return len(text.encode("utf-16-le")) // 2


def answer_parts(answer, request, call=None):
    """The answer after the result code as a list of byte strings and chunk generators,
    with its length."""
    parts = []
    total = 0
    records = answer.get("records", [])
    body = []
    announced = 0
    fault = answer.get("fault")
    if fault == "negative_count":
        body.append(struct.pack(">i", -1))
    else:
        body.append(struct.pack(">i", len(records)))
        for record in records:
            body.append(struct.pack(">i", len(record)))
            for field in record:
                if "text" in field:
                    data = field["text"].encode("utf-8")
                    announced += 2 * utf16_units(field["text"])
                    length = (1 << 62) if fault == "huge_length" else len(data)
                    body.append(struct.pack(">i", 0) + struct.pack(">q", length) + data)
                elif "blob_size" in field:
                    size = int(field["blob_size"])
                    announced += size
                    body.append(struct.pack(">i", 1) + struct.pack(">q", size))
                    body.append((size, pattern_chunks(size, int(field.get("blob_seed", 1)))))
                elif "xml" in field or "blob_text" in field:
                    data = xml_answer(field["xml"], call) if "xml" in field else field["blob_text"].encode("utf-8")
                    announced += len(data)
                    body.append(struct.pack(">i", 1) + struct.pack(">q", len(data)) + data)
                elif "echo" in field:
                    path, size = request.blobs[tuple(field["echo"])]
                    announced += size
                    body.append(struct.pack(">i", 1) + struct.pack(">q", size))
                    body.append((size, file_chunks(path)))
    if answer.get("size_block", False):
        parts.append(b"\x00" + struct.pack("<q", announced) + SEPARATOR)
    else:
        parts.append(SEPARATOR)
    parts.extend(body)
    for part in parts:
        total += part[0] if isinstance(part, tuple) else len(part)
    return parts, total


def file_chunks(path):
    with open(path, "rb") as source:
        while True:
            piece = source.read(CHUNK)
            if not piece:
                return
            yield piece


def send_parts(sock, parts, limit=None):
    sent = 0
    for part in parts:
        chunks = part[1] if isinstance(part, tuple) else [part]
        for chunk in chunks:
            if limit is not None and sent + len(chunk) > limit:
                sock.sendall(chunk[:limit - sent])
                return
            sock.sendall(chunk)
            sent += len(chunk)


def wait_or_gone(sock, milliseconds):
    """Waits the time, or less when the client closes the connection."""
    readable, _, _ = select.select([sock], [], [], milliseconds / 1000.0)
    return bool(readable)


def load_call_modules():
    """The call-family modules of calls/, in file-name order."""
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "calls")
    modules = []
    if not os.path.isdir(folder):
        return modules
    # the modules share the helpers of the "_" files beside them
    if folder not in sys.path:
        sys.path.insert(0, folder)
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".py") or name.startswith("_"):
            continue
        spec = importlib.util.spec_from_file_location("calls." + name[:-3], os.path.join(folder, name))
        module = importlib.util.module_from_spec(spec)
        spec.loader.exec_module(module)
        modules.append(module)
    return modules


def family_answer(modules, states, request, call, scenario, entry):
    """The answer of the first family that gives one, and that family's module."""
    settings = scenario.get("calls", {})
    for module in modules:
        if module.match(request, call):
            state = states.setdefault(module.FAMILY, {})
            answer = module.answer(request, call, settings.get(module.FAMILY, {}), state)
            if answer is not None:
                entry["family"] = module.FAMILY
                return answer, module
    return None, None


class Server:
    """What the connections share: the scenario, the call families with their states, and the
    request log. An answer is chosen and its request logged under one lock, so that families
    see their calls one at a time and the log holds whole lines in the order of the states."""

    def __init__(self, scenario, args, log, modules=(), answers_log=None):
        self.scenario = scenario
        self.args = args
        self.log = log
        self.answers_log = answers_log
        self.modules = modules
        self.states = {}
        self.lock = threading.Lock()

    def append(self, entry):
        """Logs an entry with the moment it was logged; the caller holds the lock."""
        entry["time"] = round(time.time(), 3)
        self.log.write(json.dumps(entry) + "\n")
        self.log.flush()

    def write(self, entry):
        with self.lock:
            self.append(entry)

    def answered(self, number, module, request, call):
        """An answer went out whole: the family hears of it, the answers log keeps it."""
        with self.lock:
            if module is not None and hasattr(module, "answered"):
                settings = self.scenario.get("calls", {}).get(module.FAMILY, {})
                module.answered(request, call, settings, self.states.setdefault(module.FAMILY, {}))
            if self.answers_log is not None:
                self.answers_log.write(json.dumps({"connection": number, "time": round(time.time(), 3)}) + "\n")
                self.answers_log.flush()


def serve_one(sock, number, server):
    scenario = server.scenario
    answers = scenario.get("answers") or [{"code": 0}]
    answer = answers[min(number, len(answers) - 1)]
    banner = scenario.get("banner", "Quil stand-in server")
    sock.sendall(banner.encode("ascii", "replace") + b"\r\n")
    reader = Reader(sock.makefile("rb"))
    request = read_request(reader, scenario.get("expect_size_block", False), server.args.blob_dir)
    try:
        entry = {"connection": number, "command": COMMAND_WORD.decode().strip(),
                 "error_code": request.error_code, "size_block": request.size_block,
                 "records": request.records}
        call = find_call(request)
        if call is not None:
            entry["xml_call"] = call
        with server.lock:
            chosen, module = family_answer(server.modules, server.states, request, call, scenario, entry)
            answer = chosen or answer
            server.append(entry)
        fault = answer.get("fault")
        if fault == "drop":
            return
        if fault == "busy":
            sock.sendall(b"16 ")
            return
        if fault == "garbage_code":
            sock.sendall(b"x7! ")
            return
        if fault == "delay" and wait_or_gone(sock, int(answer.get("delay_ms", 10000))):
            return
        sock.sendall(b"%d " % int(answer.get("code", 0)))
        parts, total = answer_parts(answer, request, call)
        send_parts(sock, parts, total // 2 if fault == "half_answer" else None)
        if fault != "half_answer":
            server.answered(number, module, request, call)
    finally:
        for path, _ in request.blobs.values():
            os.unlink(path)


def serve_connection(server, client, number, context, slots):
    """One connection on a thread of its own: the TLS handshake, the request and the answer."""
    try:
        # The answer goes out in several writes; without this each waits for the client's ACK.
        client.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        # A client that stops speaking must not hold its thread for ever.
        client.settimeout(IDLE_TIMEOUT)
        if context is not None:
            client = context.wrap_socket(client, server_side=True)
        serve_one(client, number, server)
    except Exception as error:  # one bad exchange must not end the server
        server.write({"connection": number, "error": str(error)})
    finally:
        try:
            client.close()
        except OSError:
            pass
        slots.release()


def main():
    parser = argparse.ArgumentParser(description="stand-in management server")
    parser.add_argument("--scenario", required=True)
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--tls-min", default="1.2")
    parser.add_argument("--tls-max", default="1.3")
    parser.add_argument("--log")
    parser.add_argument("--blob-dir")
    parser.add_argument("--max-connections", type=int, default=0)
    parser.add_argument("--max-clients", type=int, default=512)
    parser.add_argument("--answers-log")
    args = parser.parse_args()

    with open(args.scenario, encoding="utf-8") as source:
        scenario = json.load(source)
    context = None
    if args.cert:
        versions = {"1.2": ssl.TLSVersion.TLSv1_2, "1.3": ssl.TLSVersion.TLSv1_3}
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.minimum_version = versions[args.tls_min]
        context.maximum_version = versions[args.tls_max]
        context.load_cert_chain(args.cert, args.key)

    family = socket.AF_INET6 if ":" in args.host else socket.AF_INET
    listener = socket.socket(family, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind((args.host, args.port))
    # A fleet starts at once: connections the queue cannot hold are dropped and wait for the
    # client's retransmission, seconds later.
    listener.listen(LISTEN_QUEUE)
    print("LISTENING %d" % listener.getsockname()[1], flush=True)

    log = open(args.log, "a", encoding="utf-8") if args.log else sys.stderr
    answers_log = open(args.answers_log, "a", encoding="utf-8") if args.answers_log else None
    server = Server(scenario, args, log, load_call_modules(), answers_log)
    slots = threading.BoundedSemaphore(args.max_clients)
    handlers = []
    number = 0
    while args.max_connections == 0 or number < args.max_connections:
        # Beyond the limit, connections wait in the listen queue.
        slots.acquire()
        client, _ = listener.accept()
        handler = threading.Thread(target=serve_connection, args=(server, client, number, context, slots),
                                   daemon=True)
        handler.start()
        handlers = [thread for thread in handlers if thread.is_alive()] + [handler]
        number += 1
    for handler in handlers:
        handler.join()


if __name__ == "__main__":
    main()
