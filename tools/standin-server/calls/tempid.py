"""The setup's temporary ID of a client ("UpdateTempId"): a data-transfer command (header field 6
is "1", record 2 holds the command name and the request document). The request's values are
added to that stream field's log entry as "document": {"root": ..., "values": {...}}.

Settings ("calls": {"tempid": {...}}):
    "code": 0    the result code of the answer (the agent removes the setup's folder on 0)
"""

import xml.etree.ElementTree as ElementTree

FAMILY = "tempid"
COMMAND = "UpdateTempId"
MAX_DOCUMENT = 64 * 1024


def match(request, call):
    if len(request.records) < 3 or not request.records[0] or len(request.records[0]) < 7:
        return False
    if request.records[0][6].get("text") != "1" or not request.records[2]:
        return False
    return request.records[2][0].get("text") == COMMAND


def decode(request):
    fields = request.records[2]
    if len(fields) < 2 or fields[1].get("kind") != 1 or fields[1].get("size", 0) > MAX_DOCUMENT:
        return
    path, _ = request.blobs[(2, 1)]
    with open(path, "rb") as source:
        data = source.read()
    if b"<!" in data:
        return
    try:
        root = ElementTree.fromstring(data)
    except ElementTree.ParseError:
        return
    fields[1]["document"] = {"root": root.tag, "values": {child.tag: child.text or "" for child in root}}


def answer(request, call, settings, state):
    decode(request)
    code = int(settings.get("code", 0))
    records = [[{"text": "0"}]]
    if code == 0:
        records.append([{"blob_text": '<?xml version="1.0" encoding="utf-8"?><TUpdateTempIdResponse></TUpdateTempIdResponse>'}])
    return {"code": code, "records": records}
