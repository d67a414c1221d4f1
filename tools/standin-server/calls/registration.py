"""Registration of the agent ("ReportAgentStatus"): an XML server call whose request carries
the agent's registration information. The server keeps each registration in its state and
answers from the scenario.

Settings: {
    "fail": false,           answer every registration with a dropped connection
    "fail_times": 0,         ... only the first N
    "fail_from": 0,          ... every one from the Nth on (1: all; 0: none)
    "code": 0,               the call's result code
    "answer": {
        "IsNetworkChanged", "IsUpdateNeeded", "IsNewMajorUpdateInstalled",
        "CanParkNewMajorRelease", "IsRetired", "IsInRollout": booleans (false),
        "NewClientId": "",
        "ClientConfig": {"ConnectionReadTimeout": 60, "PortRangeStart": 12666, ...},
        "files": [{"name": "settings.ini", "text": "..."}]   sent after the answer document
    },
    "answers": {"asStartup": {...}, "asRunning": {...}, "asShutdown": {...}}
                             an answer by status, in place of "answer"
    "update_to": {"major": 7, "minor": 2, "patch": 1}
                             the version the server has installed: while an agent reports an
                             older installed version (at start-up or running), the answer sets
                             "IsUpdateNeeded", and "IsNewMajorUpdateInstalled" when the major or
                             minor version is older too
}"""

from xml.sax.saxutils import escape

from _callsupport import parse_document

FAMILY = "registration"
FUNCTION_CODE = "{8E5915C2-DAF6-4E94-9E26-782A129D82C5}"
ACTION = "ReportAgentStatus"
MAX_DOCUMENT = 1024 * 1024
# The agent's settings record, in its order, with the values of a fresh agent.
CLIENT_CONFIG = [("ConnectionReadTimeout", 3600), ("IsTrayIconVisible", True), ("IsTrayIconAnimated", True),
                 ("ShowHelpLink", True), ("UseCustomHelpLink", False), ("CustomHelpLink", ""),
                 ("DisableAdminAccount", "daAutomatic"), ("SearchOnlineForInstallableWindowsUpdates", True),
                 ("PortRangeStart", 12666), ("PortRangeEnd", 12699), ("UserLoginTimeThresholdInSeconds", 30),
                 ("VesperWaitPeriodInSeconds", 10), ("CanAbortShutdownJobs", True), ("Action", "eaNone")]
FLAGS = ["IsNetworkChanged", "IsUpdateNeeded", "IsNewMajorUpdateInstalled", "CanParkNewMajorRelease",
         "IsRetired", "IsInRollout"]


def match(request, call):
    return call is not None and call.get("action") == ACTION


def read_registration(request):
    for (r, f), (path, size) in sorted(request.blobs.items()):
        if size > MAX_DOCUMENT:
            continue
        with open(path, "rb") as source:
            data = source.read()
        root = parse_document(data) if ACTION.encode() in data else None
        if root is None:
            continue
        info = root.find(ACTION + "_Request/RegistrationInfo")
        if info is not None:
            return {child.tag: child.text or "" for child in info}
    return None


def text(value):
    if isinstance(value, bool):
        return "true" if value else "false"
    return escape(str(value), {'"': "&quot;"})


def element(name, value):
    value = text(value)
    return "<%s>%s</%s>" % (name, value, name) if value else "<%s/>" % name


def answer_document(root, spec):
    parts = ['<?xml version="1.0" encoding="utf-8"?><%s><Action>%s</Action><%s_Answer>' % (root, ACTION, ACTION)]
    parts.append("<ReceivedFiles>")
    for item in spec.get("files", []):
        parts.append("<string>%s</string>" % text(item["name"]))
    parts.append("</ReceivedFiles>")
    for flag in FLAGS:
        parts.append("<%s>%s</%s>" % (flag, text(bool(spec.get(flag, False))), flag))
    config = spec.get("ClientConfig", {})
    parts.append("<ClientConfig><TClientConfig>")
    for name, default in CLIENT_CONFIG:
        parts.append(element(name, config.get(name, default)))
    parts.append("</TClientConfig></ClientConfig>")
    parts.append(element("NewClientId", spec.get("NewClientId", "")))
    parts.append("</%s_Answer></%s>" % (ACTION, root))
    return "".join(parts)


def reported_version(registration):
    def number(name):
        try:
            return int(registration.get(name, "0") or 0)
        except ValueError:
            return 0
    return (number("InstalledMajorVersion"), number("InstalledMinorVersion"), number("InstalledPatchLevel"))


def with_update(spec, target, registration):
    """The answer with the update decision for an agent below the target version."""
    if not target or registration.get("AgentStatus", "") not in ("asStartup", "asRunning"):
        return spec
    wanted = (int(target.get("major", 0)), int(target.get("minor", 0)), int(target.get("patch", 0)))
    installed = reported_version(registration)
    if installed >= wanted:
        return spec
    spec = dict(spec)
    spec["IsUpdateNeeded"] = True
    spec["IsNewMajorUpdateInstalled"] = installed[:2] < wanted[:2]
    return spec


def answer(request, call, settings, state):
    registration = read_registration(request) or {}
    call["registration"] = registration  # logged with the request
    registrations = state.setdefault("registrations", [])
    registrations.append(registration)
    fail_from = int(settings.get("fail_from", 0))
    if (settings.get("fail") or len(registrations) <= int(settings.get("fail_times", 0))
            or (fail_from > 0 and len(registrations) >= fail_from)):
        return {"fault": "drop"}
    status = registration.get("AgentStatus", "")
    spec = settings.get("answers", {}).get(status, settings.get("answer", {}))
    spec = with_update(spec, settings.get("update_to"), registration)
    fields = [{"blob_text": answer_document(call["root"], spec)}]
    fields += [{"blob_text": item.get("text", "")} for item in spec.get("files", [])]
    return {"code": 0, "records": [[{"text": str(int(settings.get("code", 0)))}], fields]}
