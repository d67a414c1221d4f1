"""The repository connection reports of the repository-management XML call: actions
"ReportClientConnectionError" and "ReportClientConnectionSuccess". The server keeps the
reports in its state (action and values) and answers an empty answer document.

Settings ("calls": {"repositoryreports": {...}}): "code" (default 0), the result the server answers.
"""

from _callsupport import Writer

FAMILY = "repositoryreports"
ACTIONS = ("ReportClientConnectionError", "ReportClientConnectionSuccess")


def match(request, call):
    return call is not None and call.get("action") in ACTIONS


def answer(request, call, settings, state):
    state.setdefault("reports", []).append({"action": call["action"], "values": call["values"]})
    code = int(settings.get("code", 0))
    if code != 0:
        return {"code": code, "records": [[{"text": "0"}]]}
    # The answers have no values: the document as the XML serializer saves it.
    out = Writer()
    out.begin(call["root"])
    out.value("Action", call["action"])
    out.begin(call["action"] + "_Answer")
    out.end(call["action"] + "_Answer")
    out.end(call["root"])
    return {"code": 0, "records": [[{"blob_text": out.text()}]]}
