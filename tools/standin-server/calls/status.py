"""The status report: a buffer request whose first field is the status function's code; its
third record carries the class name "TClientStatusReporter", the client ID and the status text.
The server keeps the reports in its state.

Settings ("calls": {"status": {...}}): "code" (default 0), the result the server answers.
"""

FAMILY = "status"
FUNCTION_CODE = "{2F3F868C-8824-4B4E-A4A8-49DA115A484D}"


def match(request, call):
    return (bool(request.records) and bool(request.records[0])
            and request.records[0][0].get("text", "").upper() == FUNCTION_CODE)


def answer(request, call, settings, state):
    texts = [field.get("text") for field in request.records[2]] if len(request.records) > 2 else []
    state.setdefault("reports", []).append(texts)
    return {"code": int(settings.get("code", 0)), "records": [[{"text": "0"}]]}
