"""Status reports of the agent: a buffer request whose one record carries the reporter's
class name, the client ID and the status text. The server keeps the reports in its state and
answers 0 (or the scenario's "code")."""

FAMILY = "clientstatus"
FUNCTION_CODE = "{2F3F868C-8824-4B4E-A4A8-49DA115A484D}"


def match(request, call):
    return (call is None and len(request.records) >= 1 and len(request.records[0]) >= 1
            and request.records[0][0].get("text", "").upper() == FUNCTION_CODE)


def answer(request, call, settings, state):
    texts = [field.get("text") for field in request.records[2]] if len(request.records) > 2 else []
    state.setdefault("reports", []).append(texts)
    return {"code": int(settings.get("code", 0)), "records": [[{"text": ""}]]}
