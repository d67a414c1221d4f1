"""The repository connection reports of the repository-management XML call: actions
"ReportClientConnectionError" and "ReportClientConnectionSuccess". The server keeps the
reports in its state (action and values) and answers an empty answer document.

Settings ("calls": {"repositoryreports": {...}}): "code" (default 0), the result the server answers.
"""

FAMILY = "repositoryreports"
ACTIONS = ("ReportClientConnectionError", "ReportClientConnectionSuccess")


def match(request, call):
    return call is not None and call.get("action") in ACTIONS


def answer(request, call, settings, state):
    state.setdefault("reports", []).append({"action": call["action"], "values": call["values"]})
    code = int(settings.get("code", 0))
    if code != 0:
        return {"code": code, "records": [[{"text": "0"}]]}
    return {"code": 0, "records": [[{"xml": {"values": []}}]]}
