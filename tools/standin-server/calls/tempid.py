"""The setup's temporary ID of a client ("UpdateTempId"): a data-transfer command (header field 6
is "1", record 2 holds the command name and the request document). The request's values are
added to that stream field's log entry as "document": {"root": ..., "values": {...}}.

Settings ("calls": {"tempid": {...}}):
    "code": 0    the result code of the answer (the agent removes the setup's folder on 0)
"""

from _callsupport import command_name, log_document, request_document

FAMILY = "tempid"
COMMAND = "UpdateTempId"
MAX_DOCUMENT = 64 * 1024


def match(request, call):
    return command_name(request) == COMMAND


def decode(request):
    root = request_document(request, MAX_DOCUMENT)
    if root is not None:
        log_document(request, root, {child.tag: child.text or "" for child in root})


def answer(request, call, settings, state):
    decode(request)
    code = int(settings.get("code", 0))
    records = [[{"text": "0"}]]
    if code == 0:
        records.append([{"blob_text": '<?xml version="1.0" encoding="utf-8"?><TUpdateTempIdResponse></TUpdateTempIdResponse>'}])
    return {"code": code, "records": records}
