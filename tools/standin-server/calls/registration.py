"""Registration of the agent ("ReportAgentStatus"): an XML server call whose request carries
the agent's registration information. The server keeps each registration in its state and
answers from the scenario.

Settings: {
    "fail": false,           answer every registration with a dropped connection
    "fail_times": 0,         ... only the first N
    "fail_from": 0,          ... every one from the Nth on (1: all; 0: none)
    "code": 0,               the call's result code
    "delay_ms": 0,           every answer comes this long after its request
    "answer": {
        "IsNetworkChanged", "IsUpdateNeeded", "IsNewMajorUpdateInstalled",
        "CanParkNewMajorRelease", "IsRetired", "IsInRollout": booleans (false),
        "NewClientId": "",
        "Configuration": {"ConnectionReadTimeOut": 172800, ...},   the earlier settings record
        "ClientConfig": {"ConnectionReadTimeout": 60, "PortRangeStart": 12666, ...},
        "files": [{"name": "settings.ini", "text": "..."}]   sent after the answer document,
        "form": "alias" | "direct", "omit": [...], "extra": {...},
        "ClientConfigOmit": [...], "ClientConfigExtra": {...}   (see answer_document)
    },
    "answers": {"asStartup": {...}, "asRunning": {...}, "asShutdown": {...}}
                             an answer by status, in place of "answer"
    "update_to": {"major": 7, "minor": 2, "patch": 1}
                             the version the server has installed: while an agent reports an
                             older installed version (at start-up or running), the answer sets
                             "IsUpdateNeeded", and "IsNewMajorUpdateInstalled" when the major or
                             minor version is older too
}"""

from _callsupport import Writer, parse_document

FAMILY = "registration"
FUNCTION_CODE = "{8E5915C2-DAF6-4E94-9E26-782A129D82C5}"
ACTION = "ReportAgentStatus"
ANSWER_CLASS = "TReportAgentStatusData_Answer"
MAX_DOCUMENT = 1024 * 1024
# The earlier settings record, which the answer still carries first, with its defaults.
CONFIGURATION = [("ConnectionReadTimeOut", 172800), ("ShowBusyClientTrayIcon", False), ("PortRangeStart", "12666"),
                 ("PortRangeEnd", "12699"), ("ClientTrayIconEnabled", True)]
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


def element_children(node):
    return [child for child in node if isinstance(child.tag, str)]


def values_of(node):
    """The values of a mapped object's element; the element named by the object's class, when
    the field element holds one, is stepped into."""
    children = element_children(node)
    if len(children) == 1 and element_children(children[0]):
        children = element_children(children[0])
    return {child.tag: (child.text or "").strip() for child in children}


def read_registration(request):
    for (r, f), (path, size) in sorted(request.blobs.items()):
        if size > MAX_DOCUMENT:
            continue
        with open(path, "rb") as source:
            data = source.read()
        root = parse_document(data) if ACTION.encode() in data else None
        if root is None:
            continue
        body = root.find(ACTION + "_Request")
        info = body.find(".//RegistrationInfo") if body is not None else None
        if info is not None:
            return values_of(info)
    return None


def answer_document(root, spec):
    """The answer as the server's mapper writes it: the members in their order, inside an
    element named by the answer's class ("form": "alias", the default) or straight in the
    action's element ("form": "direct"). "omit" leaves members out, "extra" adds elements the
    agent does not know; "ClientConfigOmit" and "ClientConfigExtra" do the same inside the
    settings record."""
    omit = set(spec.get("omit", []))
    out = Writer()
    out.begin(root)
    out.value("Action", ACTION)
    out.begin(ACTION + "_Answer")
    direct = spec.get("form", "alias") == "direct"
    if not direct:
        out.begin(ANSWER_CLASS)
    if "Configuration" not in omit:
        out.record("Configuration", "TClientConfiguration", CONFIGURATION, spec.get("Configuration", {}))
    if "ReceivedFiles" not in omit:
        out.begin("ReceivedFiles")
        for item in spec.get("files", []):
            out.value("string", item["name"])
        out.end("ReceivedFiles")
    for flag in FLAGS:
        if flag not in omit:
            out.value(flag, bool(spec.get(flag, False)))
    if "ClientConfig" not in omit:
        out.record("ClientConfig", "TClientConfig", CLIENT_CONFIG, spec.get("ClientConfig", {}),
                   spec.get("ClientConfigOmit", []), spec.get("ClientConfigExtra"))
    if "NewClientId" not in omit:
        out.value("NewClientId", spec.get("NewClientId", ""))
    for name, value in spec.get("extra", {}).items():
        out.value(name, value)
    if not direct:
        out.end(ANSWER_CLASS)
    out.end(ACTION + "_Answer")
    out.end(root)
    return out.text()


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
    answer = {"code": 0, "records": [[{"text": str(int(settings.get("code", 0)))}], fields]}
    if int(settings.get("delay_ms", 0)) > 0:
        answer.update(fault="delay", delay_ms=int(settings["delay_ms"]))
    return answer
