"""The container-membership check: a data-transfer command "CheckIfClientIsInContainer" whose
request document names the client, the container IDs and whether the network state counts.

Settings: {"members": {"<client ID>": ["<container ID>", ...]}, "code": 0}. The answer says
whether the client is a member of any of the containers asked for (IDs compared ignoring
case)."""

from _callsupport import read_document

FAMILY = "containermembership"
COMMAND = "CheckIfClientIsInContainer"
MAX_DOCUMENT = 1024 * 1024


def match(request, call):
    records = request.records
    return (len(records) >= 3 and len(records[0]) >= 7 and records[0][6].get("text") == "1"
            and len(records[2]) >= 2 and records[2][0].get("text") == COMMAND and records[2][1]["kind"] == 1)


def read_request(request):
    path, size = request.blobs[(2, 1)]
    if size > MAX_DOCUMENT:
        return None
    root = read_document(path)
    if root is None:
        return None
    ids = [item.text or "" for item in root.findall("ContainerIds/string")]
    return {"client": root.findtext("ClientId") or "", "containers": ids,
            "network": (root.findtext("CheckNetworkState") or "").lower() == "true"}


def answer(request, call, settings, state):
    asked = read_request(request)
    if asked is None:
        return {"code": -1}
    state.setdefault("checks", []).append(asked)
    members = {c.lower() for c in settings.get("members", {}).get(asked["client"], [])}
    member = any(c.lower() in members for c in asked["containers"])
    document = ('<?xml version="1.0" encoding="utf-8"?><TCheckIfClientIsInContainerResponse>'
                "<ClientIsInContainer>%s</ClientIsInContainer></TCheckIfClientIsInContainerResponse>"
                % ("True" if member else "False"))
    return {"code": int(settings.get("code", 0)), "records": [[{"text": ""}], [{"blob_text": document}]]}
