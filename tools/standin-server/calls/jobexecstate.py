"""The job-log commands: "CreateJobExecLog", "ChangeJobExecState", "ChangeSubJobExecState".

They are data-transfer commands: header field 6 is "1", record 2 holds the command name and the
request document as a stream. The request's values are added to that stream field's log entry
as "document": {"root": ..., "values": {...}}.

Settings ("calls": {"jobexecstate": {...}}):
    "code": 0                        the result code of every answer
    "job_start_result": "srAllowed"  what a state change answers ("srAborted" stops the job)
    "no_response": false             answer code 0 without the response record
    "hold_first_state_ms": 0         the answer to the first "ChangeJobExecState" waits this long
                                     (or until the client goes): a job caught while it runs
    "hold_state": null               with hold_first_state_ms: the first one of this state
                                     ("esFinished") is held instead
    "delay_ms": 0                    every other "ChangeJobExecState" answer waits this long: a
                                     slow server
A final state ("esFinished", "esAborted") counts as taken once it is received, whatever then
happens to the connection; the job list can name a manual job until then ("calcjobs",
"until_final").
"""

from xml.sax.saxutils import escape

from _callsupport import command_name, log_document, request_document
from _jobledger import took_state

FAMILY = "jobexecstate"
COMMANDS = ("CreateJobExecLog", "ChangeJobExecState", "ChangeSubJobExecState")
MAX_DOCUMENT = 1024 * 1024


def command_of(request):
    name = command_name(request)
    return name if name in COMMANDS else None


def match(request, call):
    return command_of(request) is not None


def decode(request):
    """The request's values, also put into the log entry; {} when unreadable."""
    root = request_document(request, MAX_DOCUMENT)
    if root is None:
        return {}
    values = {child.tag: child.text or "" for child in root}
    log_document(request, root, values)
    return values


def answer(request, call, settings, state):
    command = command_of(request)
    values = decode(request)
    if command == "ChangeJobExecState":
        took_state(values.get("ExecId", ""), values.get("NewState", ""))
    code = int(settings.get("code", 0))
    records = [[{"text": "0"}]]
    if code == 0 and not settings.get("no_response", False):
        root = "T%sResponse" % command
        text = '<?xml version="1.0" encoding="utf-8"?><%s>' % root
        if command != "CreateJobExecLog":
            text += "<JobStartResult>%s</JobStartResult>" % escape(settings.get("job_start_result", "srAllowed"))
        text += "</%s>" % root
        records.append([{"blob_text": text}])
    result = {"code": code, "records": records}
    if command != "ChangeJobExecState":
        return result
    hold = int(settings.get("hold_first_state_ms", 0))
    wanted = settings.get("hold_state")
    if hold > 0 and not state.get("held") and wanted in (None, values.get("NewState")):
        state["held"] = True
        result.update({"fault": "delay", "delay_ms": hold})
    elif int(settings.get("delay_ms", 0)) > 0:
        result.update({"fault": "delay", "delay_ms": int(settings["delay_ms"])})
    return result
