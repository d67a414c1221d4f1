"""The status report: the class name "TClientStatusReporter", the client ID and the status text.

Settings ("calls": {"status": {...}}): "code" (default 0), the result the server answers.
"""

FAMILY = "status"
FUNCTION_CODE = "{2F3F868C-8824-4B4E-A4A8-49DA115A484D}"


def match(request, call):
    return (bool(request.records) and bool(request.records[0])
            and request.records[0][0].get("text") == FUNCTION_CODE)


def answer(request, call, settings, state):
    return {"code": int(settings.get("code", 0)), "records": [[{"text": "0"}]]}
