"""The launcher's request that the server push the agent to computers ("AgentPush"): a
data-transfer command (header field 6 is "1", record 2 holds the command name and the request
document). The request's values are added to that stream field's log entry as
"document": {"root": ..., "values": {...}}, a list of texts for "Targets" and
"GlobalAccountIds".

Settings ("calls": {"agentpush": {...}}):
    "codes": [0]    the result codes of the answers in turn, the last one repeating (16: busy)
The server keeps each request's values in its state ("requests").
"""

from _callsupport import code_in_turn, command_name, log_document, request_document

FAMILY = "agentpush"
COMMAND = "AgentPush"
MAX_DOCUMENT = 64 * 1024
LISTS = ("Targets", "GlobalAccountIds")


def match(request, call):
    return command_name(request) == COMMAND


def decode(request):
    root = request_document(request, MAX_DOCUMENT)
    if root is None:
        return {}
    values = {}
    for child in root:
        if child.tag in LISTS:
            values[child.tag] = [item.text or "" for item in child.iter() if item is not child and len(item) == 0]
        else:
            values[child.tag] = child.text or ""
    log_document(request, root, values)
    return values


def answer(request, call, settings, state):
    values = decode(request)
    requests = state.setdefault("requests", [])
    requests.append(values)
    code = code_in_turn(settings, len(requests))
    records = [[{"text": "0"}]]
    if code == 0:
        records.append([{"blob_text": '<?xml version="1.0" encoding="utf-8"?><TAgentPushResponse></TAgentPushResponse>'}])
    return {"code": code, "records": records}
