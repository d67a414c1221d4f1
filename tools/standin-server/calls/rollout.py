"""The OS-deployment call ("RolloutTemplatesDataCall"); the launcher sends only
"ChangeRolloutStatus" with the client's ID and its rollout step. The request's values (the
mapped properties below its request object) replace the call's "values" in the log entry:
{"ClientId": ..., "RolloutStep": ...}. Other actions are logged and answered with an empty
answer.

Settings ("calls": {"rollout": {...}}):
    "codes": [0]    the result codes of the answers in turn, the last one repeating (16: busy)
    "answer_values" {name: text} written into the answer element beside what the action answers
                    (values a newer server sends and the agent does not know)
The call's serializer is the document serializer, so the answer has its saved layout: the
declaration, CR LF, one element a line, tabs for nesting, an empty element in the short form.
The server keeps each request in its state ("requests": action and values).
"""

from xml.sax.saxutils import escape

from _callsupport import code_in_turn, read_document

FAMILY = "rollout"
ROOT = "RolloutTemplatesDataCall"
MAX_DOCUMENT = 1024 * 1024
ENTITIES = {"'": "&apos;", '"': "&quot;"}


def match(request, call):
    return call is not None and call.get("root") == ROOT


def request_values(request, action):
    """The values of the request object that the object mapper wrote below "<action>_Request"."""
    for (r, f), (path, size) in request.blobs.items():
        if size > MAX_DOCUMENT:
            continue
        root = read_document(path)
        if root is None or root.tag != ROOT:
            continue
        node = root.find(action + "_Request")
        if node is None:
            return {}
        objects = list(node)
        source_node = objects[0] if len(objects) == 1 and len(objects[0]) > 0 else node
        return {child.tag: child.text or "" for child in source_node if len(child) == 0}
    return {}


def answer(request, call, settings, state):
    action = call["action"]
    call["values"] = request_values(request, action)
    requests = state.setdefault("requests", [])
    requests.append({"action": action, "values": call["values"]})
    code = code_in_turn(settings, len(requests))
    if code != 0:
        return {"code": code, "records": [[{"text": "0"}]]}
    values = settings.get("answer_values", {})
    lines = ['<?xml version="1.0" encoding="utf-8"?>', "<%s>" % ROOT, "\t<Action>%s</Action>" % escape(action)]
    if values:
        lines.append("\t<%s_Answer>" % action)
        lines += ["\t\t<%s>%s</%s>" % (name, escape(str(text), ENTITIES), name) for name, text in values.items()]
        lines.append("\t</%s_Answer>" % action)
    else:
        lines.append("\t<%s_Answer/>" % action)
    lines.append("</%s>" % ROOT)
    document = "\r\n".join(lines) + "\r\n"
    return {"code": 0, "records": [[{"text": "0"}], [{"blob_text": document}]]}
