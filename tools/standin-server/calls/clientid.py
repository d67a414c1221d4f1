"""The client-ID call: the agent asks for a client ID with the computer's SID, name and MAC.

Settings ("calls": {"clientid": {...}}):
    "answers": [answer, ...]   one per call in order, the last one repeats; an answer is
                               {"id": "{...}"} (code 0 with that text) or {"code": 16}
    "id": "{...}"              the ID handed out when there are no "answers"
Without settings a new braced GUID is handed out for every call.
"""

import uuid

FAMILY = "clientid"
FUNCTION_CODE = "{17661379-CE8A-4445-B8C8-15A022E0748E}"


def match(request, call):
    return (bool(request.records) and bool(request.records[0])
            and request.records[0][0].get("text") == FUNCTION_CODE)


def answer(request, call, settings, state):
    count = state.get("calls", 0)
    state["calls"] = count + 1
    answers = settings.get("answers")
    if answers:
        chosen = answers[min(count, len(answers) - 1)]
    else:
        chosen = {"id": settings.get("id", "{%s}" % str(uuid.uuid4()).upper())}
    code = int(chosen.get("code", 0))
    records = [[{"text": "0"}]]
    if code == 0:
        records.append([{"text": chosen.get("id", "")}])
    return {"code": code, "records": records}
