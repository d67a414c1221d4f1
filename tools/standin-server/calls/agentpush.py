"""The launcher's request that the server push the agent to computers ("AgentPush"): a
data-transfer command (header field 6 is "1", record 2 holds the command name and the request
document). The request's values are added to that stream field's log entry as
"document": {"root": ..., "values": {...}}, a list of texts for "Targets" and
"GlobalAccountIds".

Settings ("calls": {"agentpush": {...}}):
    "codes": [0]    the result codes of the answers in turn, the last one repeating (16: busy)
The server keeps each request's values in its state ("requests").
"""

import xml.etree.ElementTree as ElementTree

FAMILY = "agentpush"
COMMAND = "AgentPush"
MAX_DOCUMENT = 64 * 1024
LISTS = ("Targets", "GlobalAccountIds")


def match(request, call):
    if len(request.records) < 3 or not request.records[0] or len(request.records[0]) < 7:
        return False
    if request.records[0][6].get("text") != "1" or not request.records[2]:
        return False
    return request.records[2][0].get("text") == COMMAND


def decode(request):
    fields = request.records[2]
    if len(fields) < 2 or fields[1].get("kind") != 1 or fields[1].get("size", 0) > MAX_DOCUMENT:
        return {}
    path, _ = request.blobs[(2, 1)]
    with open(path, "rb") as source:
        data = source.read()
    if b"<!" in data:
        return {}
    try:
        root = ElementTree.fromstring(data)
    except ElementTree.ParseError:
        return {}
    values = {}
    for child in root:
        if child.tag in LISTS:
            values[child.tag] = [item.text or "" for item in child.iter() if item is not child and len(item) == 0]
        else:
            values[child.tag] = child.text or ""
    fields[1]["document"] = {"root": root.tag, "values": values}
    return values


def answer(request, call, settings, state):
    values = decode(request)
    requests = state.setdefault("requests", [])
    requests.append(values)
    codes = settings.get("codes", [0]) or [0]
    code = int(codes[min(len(requests) - 1, len(codes) - 1)])
    records = [[{"text": "0"}]]
    if code == 0:
        records.append([{"blob_text": '<?xml version="1.0" encoding="utf-8"?><TAgentPushResponse></TAgentPushResponse>'}])
    return {"code": code, "records": records}
