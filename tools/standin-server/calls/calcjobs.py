"""The job-list command "CalcJobsForClient": the jobs assigned to a client.

A data-transfer command: header field 6 is "1", record 2 holds the command name and the request
document as a stream. The request's values are added to that stream field's log entry as
"document": {"root": ..., "values": {"ClientId": "...", "ManualJobIds": [...],
"QuilItemKinds": [...]}}.

Settings ("calls": {"calcjobs": {...}}), or a list "answers" of such settings, one per call in
order, the last one repeating:
    "code": 0                         the result code
    "jobs": [job, ...]                the answer's job list
    "existing_manual_job_ids": null   the manual jobs the server still has; null answers the
                                      request's own ManualJobIds (none aborted)
    "until_final": false              a manual job with an execution ID is listed in every answer
                                      until the server took a final state of that execution
                                      ("jobexecstate"), whatever the request's ManualJobIds say
    "delay_ms": 0                     the answer waits this long (or until the client goes)
A job:
    {"id": "{...}", "name": "...", "content_id": "{...}", "manual": false, "priority": 0,
     "can_run_parallel": false,
     "conditions": ["coNow"], "enabled": true, "exec_id": ""}
(a scanner action; conditions of the kinds coNow, coStartUp, coLogIn and coShutDown)
"""

import itertools
from xml.sax.saxutils import escape

from _callsupport import command_name, log_document, request_document
from _jobledger import has_ended

FAMILY = "calcjobs"
COMMAND = "CalcJobsForClient"
MAX_DOCUMENT = 1024 * 1024
CONDITION_CLASSES = {
    "coStartUp": "TStartConditionOnStartUp",
    "coLogIn": "TStartConditionOnLogin",
    "coShutDown": "TStartConditionOnShutDown",
    "coNow": "TStartConditionOnNow",
}
LIST_FIELDS = ("ManualJobIds", "QuilItemKinds")


def match(request, call):
    return command_name(request) == COMMAND


def decode(request):
    """The request's values, also put into the log entry; None when unreadable."""
    root = request_document(request, MAX_DOCUMENT)
    if root is None:
        return None
    values = {}
    for child in root:
        if child.tag in LIST_FIELDS:
            values[child.tag] = [item.text or "" for item in child]
        else:
            values[child.tag] = child.text or ""
    log_document(request, root, values)
    return values


def text(name, value):
    return "<%s>%s</%s>" % (name, escape(str(value)), name)


def boolean(value):
    return "True" if value else "False"


WAKE_UP = ("<WakeUpConfig><TStartConditionWakeUpConfig><WakeUpOffsetMinutes>0</WakeUpOffsetMinutes>"
           "<WakeUpOffsetHours>0</WakeUpOffsetHours><IsWakeUpActive>False</IsWakeUpActive><WOLPort>7</WOLPort>"
           "<Action>eaNone</Action></TStartConditionWakeUpConfig></WakeUpConfig>")
NO_DATE = "1899-12-29T00:00:00.000Z"


def condition_xml(kind, number, enabled):
    """One condition in the element order the agent's reader expects."""
    cls = CONDITION_CLASSES.get(kind)
    if cls is None:
        raise ValueError("condition kind %s is not known here" % kind)
    return "<%s>%s%s%s%s%s%s%s</%s>" % (
        cls, WAKE_UP if kind == "coNow" else "", text("Id", "{00000000-0000-4000-8000-%012d}" % number),
        text("Enabled", boolean(enabled)), text("ConditionType", kind),
        text("ReEvaluateConditionBeforeRun", boolean(kind == "coShutDown")), text("RunOnce", boolean(kind == "coNow")),
        text("Action", "eaNone"), cls)


def job_xml(job, numbers):
    """One job as the object mapper writes it: every element, in order."""
    content_id = job.get("content_id", "")
    enabled = job.get("enabled", True)
    conditions = "".join(condition_xml(kind, next(numbers), enabled) for kind in job.get("conditions", ["coNow"]))
    return "".join([
        "<TJob>", text("Id", job["id"]), text("ContainerId", ""),
        "<Conditions><TStartConditionFacade><TStartConditionList>", conditions,
        "</TStartConditionList><ConditionText></ConditionText><Action>eaNone</Action>"
        "</TStartConditionFacade></Conditions>", text("ConditionCheckSum", ""),
        "<JobAction><TScannerJobAction>", text("JobExecId", job.get("exec_id", "")),
        text("CanRunParallel", boolean(job.get("can_run_parallel", False))), text("ContentId", content_id),
        text("Action", "eaNone"), "</TScannerJobAction></JobAction>",
        text("ContentId", content_id), text("NextExecution", NO_DATE),
        text("IsManualJob", boolean(job.get("manual", False))),
        text("CanRunParallel", boolean(job.get("can_run_parallel", False))), text("Name", job.get("name", "")),
        text("Description", ""), text("Priority", int(job.get("priority", 0))), text("ContainerPriority", 0),
        text("Origin", "joPushed"), text("JobKind", "aiAgentTask"), text("ServerId", ""),
        text("CreationDate", "1899-12-30T00:00:00.000Z"), text("QueuePosition", -1), text("Action", "eaNone"),
        "</TJob>"])


def answer(request, call, settings, state):
    values = decode(request) or {}
    calls = state.setdefault("calls", 0)
    state["calls"] = calls + 1
    answers = settings.get("answers")
    if answers:
        settings = answers[min(calls, len(answers) - 1)]
    code = int(settings.get("code", 0))
    records = [[{"text": "0"}]]
    if code == 0:
        numbers = itertools.count(1)
        existing = settings.get("existing_manual_job_ids")
        if existing is None:
            existing = values.get("ManualJobIds", [])
        jobs = settings.get("jobs", [])
        if settings.get("until_final", False):
            jobs = [job for job in jobs if not (job.get("manual") and has_ended(job.get("exec_id", "")))]
        body = "".join(job_xml(job, numbers) for job in jobs)
        ids = "".join(text("string", item) for item in existing)
        document = ('<?xml version="1.0" encoding="utf-8"?><TCalcJobsForClientResponse>'
                    "<JobList><TJobList>%s</TJobList></JobList>"
                    "<ExistingManualJobIds>%s</ExistingManualJobIds></TCalcJobsForClientResponse>" % (body, ids))
        records.append([{"blob_text": document}])
    result = {"code": code, "records": records}
    if int(settings.get("delay_ms", 0)) > 0:
        result.update({"fault": "delay", "delay_ms": int(settings["delay_ms"])})
    return result
