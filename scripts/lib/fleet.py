#!/usr/bin/python3
"""The timed and parallel steps of scripts/fleet, and its report.

    fleet.py sniff INTERFACE PORT OUT       the moment of every connection attempt (a SYN) to
                                            PORT seen on INTERFACE, one a line, until SIGTERM
    fleet.py wait-files SECONDS SINCE FILE... waits until the files exist; JSON: seconds from
                                            SINCE (seconds since the epoch) to each (null: not
                                            within SECONDS)
    fleet.py push SERVER_ID SECONDS HOST:PORT:CLIENT_ID...
                                            a pull request for agent tasks to every agent at
                                            once; JSON: client ID to the moment it was answered
                                            (null: not answered)
    fleet.py stop SECONDS PID...            SIGTERM to every process at once; JSON: PID to the
                                            seconds it took to end (null: not within SECONDS)
    fleet.py wait-states FACTS SECONDS      until every agent of FACTS/clients.json reported
                                            its job final to the server
    fleet.py report FACTS AGENTS            the drill's figures from the facts it kept in the
                                            folder FACTS and the agents' consoles; exit 1 when
                                            a check failed
"""

import json
import math
import os
import select
import signal
import socket
import struct
import sys
import threading
import time

FINAL_STATES = ("esFinished", "esFailed", "esAborted")


def sniff(interface, port, out):
    """SYNs without ACK to the port, from the frames the interface sees."""
    eth_p_all = 0x0003
    capture = socket.socket(socket.AF_PACKET, socket.SOCK_RAW, socket.htons(eth_p_all))
    capture.bind((interface, 0))
    signal.signal(signal.SIGTERM, lambda number, frame: sys.exit(0))
    with open(out, "a", encoding="ascii") as target:
        while True:
            frame = capture.recv(256)
            if len(frame) < 14 + 20 or frame[12:14] != b"\x08\x00":
                continue
            header = (frame[14] & 0x0F) * 4
            if frame[23] != 6 or len(frame) < 14 + header + 14:
                continue
            tcp = 14 + header
            destination = struct.unpack(">H", frame[tcp + 2:tcp + 4])[0]
            flags = frame[tcp + 13]
            if destination == port and flags & 0x12 == 0x02:
                target.write("%.3f\n" % time.time())
                target.flush()


def wait_files(seconds, since, files):
    found = {}
    while len(found) < len(files) and time.time() - since < seconds:
        for name in files:
            if name not in found and os.path.exists(name):
                found[name] = round(time.time() - since, 3)
        time.sleep(0.05)
    return {name: found.get(name) for name in files}


def push(server_id, seconds, targets):
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "standin-server")
    sys.path.insert(0, folder)
    import push as pusher  # the stand-in server's own push

    answered = {}

    def one(target):
        host, port, client_id = target.split(":", 2)
        data = pusher.command(pusher.JOB_INBOX, client_id, server_id, pusher.pull_request(["aiAgentTask"]))
        try:
            if len(pusher.push(host, int(port), data, seconds)) == 4:
                answered[client_id] = time.time()
        except OSError:
            pass

    threads = [threading.Thread(target=one, args=(target,)) for target in targets]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    return {target.split(":", 2)[2]: answered.get(target.split(":", 2)[2]) for target in targets}


def stop(seconds, pids):
    """The processes are held by descriptors before the signal, so no reused ID is signalled."""
    handles = {}
    for pid in pids:
        try:
            handles[os.pidfd_open(pid)] = pid
        except ProcessLookupError:
            pass
    start = time.monotonic()
    for handle in handles:
        signal.pidfd_send_signal(handle, signal.SIGTERM)
    ended = {}
    waiting = dict(handles)
    while waiting and time.monotonic() - start < seconds:
        readable, _, _ = select.select(list(waiting), [], [], 0.1)
        for handle in readable:
            ended[waiting.pop(handle)] = round(time.monotonic() - start, 3)
            os.close(handle)
    for handle in waiting:
        os.close(handle)
    return {str(pid): ended.get(pid) for pid in pids}


def json_lines(path):
    try:
        lines = open(path, encoding="utf-8").read().splitlines()
    except FileNotFoundError:
        return []
    found = []
    for line in lines:
        try:
            found.append(json.loads(line))
        except ValueError:
            pass  # a line cut by the kill
    return found


def entries(paths):
    """The request log entries of these server runs, with the run's number (from 0) and whether
    their answer went out whole (the answers log beside the request log)."""
    found = []
    for run, path in enumerate(paths):
        answered = {e.get("connection") for e in json_lines(path.replace("requests-", "answers-"))}
        for entry in json_lines(path):
            entry["run"] = run
            entry["answered"] = entry.get("connection") in answered
            found.append(entry)
    return found


def client_of(entry):
    records = entry.get("records") or []
    return records[1][2].get("text", "") if len(records) > 1 and len(records[1]) > 2 else ""


def job_states(entry):
    """(job, state) of a state change the agent reported, else None."""
    if entry.get("family") != "jobexecstate":
        return None
    document = entry["records"][2][1].get("document", {})
    values = document.get("values", {})
    if document.get("root") != "TChangeJobExecStateRequest":
        return None
    return values.get("JobId", ""), values.get("NewState", "")


def registration_status(entry):
    info = (entry.get("xml_call") or {}).get("registration")
    return info.get("AgentStatus") if entry.get("family") == "registration" and info else None


def load(facts, name):
    with open(os.path.join(facts, name), encoding="utf-8") as source:
        return json.load(source) if name.endswith(".json") else source.read()


def logs_of(facts):
    return [os.path.join(facts, "requests-%d.log" % run) for run in (0, 1, 2)]


def wait_states(facts, seconds):
    """Until every agent reported its job final to the server."""
    clients = set(load(facts, "clients.json").values())
    start = time.monotonic()
    while time.monotonic() - start < seconds:
        done = {client_of(e) for e in entries(logs_of(facts)) if (job_states(e) or ("", ""))[1] in FINAL_STATES}
        if clients <= done:
            return True
        time.sleep(0.5)
    return False


def spread(values):
    """min / median / 90th percentile / max of the numbers, as text."""
    values = sorted(v for v in values if v is not None)
    if not values:
        return "none"

    def at(share):
        return values[min(len(values) - 1, int(math.ceil(share * len(values))) - 1)]
    return "min %.1f  median %.1f  p90 %.1f  max %.1f  (of %d)" % (values[0], at(0.5), at(0.9), values[-1], len(values))


def said(agents, index, phase, text):
    try:
        with open(os.path.join(agents, index, "agent-%d.out" % phase), encoding="utf-8", errors="replace") as source:
            return text in source.read()
    except FileNotFoundError:
        return False


def report(facts, agents):
    clients = load(facts, "clients.json")
    count = len(clients)
    failures = []
    logs = logs_of(facts)
    all_entries = entries(logs)
    # The push's wave: what came before the first stop.
    wave = [e for e in all_entries if e["time"] < float(load(facts, "stop-up.at"))]

    print("fleet of %d agents" % count)
    ready = load(facts, "ready.json")
    print("start to Ready.dat, s:            %s" % spread(ready.values()))
    if any(seconds is None for seconds in ready.values()):
        failures.append("%d agents did not get ready" % sum(1 for v in ready.values() if v is None))
    overflows = {}
    for line in load(facts, "overflows.txt").splitlines():
        words = line.split()
        if len(words) >= 2 and words[0].startswith("TcpExt"):
            overflows[words[0]] = int(words[1])
    print("server accept queue:              %s" % (
        ", ".join("%s %d" % item for item in sorted(overflows.items())) or "no overflow"))
    if any(overflows.values()):
        failures.append("the server's accept queue overflowed")

    # Every job reported once: the server saw each agent's final state, and answered no state of
    # a job twice. A report whose answer the kill cut is sent again, rightly; the answers log
    # marks an answer once it went out whole, so a kill can only leave one unmarked.
    pushed = load(facts, "pushed.json")
    seen = {}
    unanswered = 0
    for entry in wave:
        states = job_states(entry)
        if states:
            seen.setdefault((client_of(entry),) + states, []).append(entry)
            unanswered += 0 if entry["answered"] else 1
    doubled = sorted("%s %s" % (key[0], key[2]) for key, found in seen.items()
                     if sum(1 for e in found if e["answered"]) > 1)
    finals = {}
    for (client, job, state), found in seen.items():
        if state in FINAL_STATES:
            finals.setdefault(client, []).extend(found)
    lost = [client for client in clients.values() if client not in finals]
    if doubled:
        failures.append("doubled reports: %s" % ", ".join(doubled))
    if lost:
        failures.append("%d agents lost their final report" % len(lost))
    print("pushes answered:                  %d of %d" % (sum(1 for v in pushed.values() if v), count))
    print("reports whose answer the kill cut: %d" % unanswered)
    final_times = [min(e["time"] for e in finals[c]) - pushed[c] for c in clients.values() if c in finals and pushed.get(c)]
    print("push to final state, s:           %s" % spread(final_times))

    # Reports after the restart: when they came, and how long after their agent's first call.
    kill, restart = float(load(facts, "kill")), float(load(facts, "restart"))
    first_call = {}
    for entry in all_entries:
        if entry["run"] == 2:
            client = client_of(entry)
            first_call[client] = min(first_call.get(client, entry["time"]), entry["time"])
    kept = [e for e in wave if e["run"] == 2 and job_states(e)]
    print("reports after the restart:        %d; s after it: %s" % (len(kept), spread(e["time"] - restart for e in kept)))
    late = [e["time"] - first_call[client_of(e)] for e in kept]
    print("  s after their agent's first call: %s; within 5 s: %d of %d" % (
        spread(late), sum(1 for v in late if v <= 5), len(late)))

    # Connection attempts in the outage and the 60 s after it, by second.
    syns = []
    for line in load(facts, "syns.txt").splitlines():
        try:
            syns.append(float(line))
        except ValueError:
            pass
    window = [t for t in syns if kill <= t < restart + 60]
    bins = {}
    for moment in window:
        bins[int(moment - kill)] = bins.get(int(moment - kill), 0) + 1
    busiest = sorted(bins.items(), key=lambda item: (-item[1], item[0]))[:5]
    print("connection attempts in the outage (%.0f s) and the 60 s after it: %d" % (restart - kill, len(window)))
    print("  busiest seconds (s after the kill: attempts): %s" % ", ".join("%d: %d" % item for item in busiest))
    # A quarter of a handful is two or three agents meeting by chance, not a herd.
    if window and busiest[0][1] > max(len(window) / 4, 3):
        failures.append("second %d after the kill saw %d of the %d connection attempts" % (
            busiest[0][0], busiest[0][1], len(window)))

    # The stops: with the server up every shutdown registration arrives, with it down the log
    # says it was not sent; every agent ends within 30 s.
    for phase, name, text in ((1, "up", "shutdown registration sent"), (2, "down", "Shutdown registration not sent")):
        times = load(facts, "stop-%s.json" % name)
        print("stop with the server %-4s, s:     %s" % (name, spread(times.values())))
        slow = sum(1 for seconds in times.values() if seconds is None or seconds > 30)
        if slow:
            failures.append("%d agents took more than 30 s to stop with the server %s" % (slow, name))
        if phase == 1:
            at = float(load(facts, "stop-up.at"))
            received = {client_of(e) for e in all_entries
                        if e["run"] == 2 and e["time"] >= at and registration_status(e) == "asShutdown"}
            got = len(received & set(clients.values()))
            print("shutdown registrations received:  %d of %d" % (got, count))
            if got < count:
                failures.append("%d shutdown registrations were lost" % (count - got))
        told = sum(1 for index in clients if said(agents, index, phase, text))
        print("agents whose console says \"%s\": %d of %d" % (text, told, count))
        if told < count:
            failures.append("with the server %s, %d agents did not say \"%s\"" % (name, count - told, text))
    for failure in failures:
        print("FAILED: " + failure)
    return 1 if failures else 0


def main():
    command, args = sys.argv[1], sys.argv[2:]
    if command == "sniff":
        sniff(args[0], int(args[1]), args[2])
    elif command == "wait-files":
        print(json.dumps(wait_files(float(args[0]), float(args[1]), args[2:])))
    elif command == "push":
        print(json.dumps(push(args[0], float(args[1]), args[2:])))
    elif command == "stop":
        print(json.dumps(stop(float(args[0]), [int(pid) for pid in args[1:]])))
    elif command == "wait-states":
        return 0 if wait_states(args[0], float(args[1])) else 1
    elif command == "report":
        return report(args[0], args[1])
    else:
        sys.exit("fleet.py: unknown step " + command)
    return 0


if __name__ == "__main__":
    sys.exit(main())
