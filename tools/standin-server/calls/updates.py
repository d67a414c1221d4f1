"""The update call ("GetUpdatesFromQuilServerCall"): the agent sends only "GetUpdateTimeFrame",
whose answer holds the start conditions under which an update may run. The other actions of
the call ("DownloadUpdatesXml", "DownloadPatchFile", "DownloadFullZip") are logged and
answered with an empty answer.

Settings ("calls": {"updates": {...}}):
    "code": 0                                   the result the server answers
    "frame": {"start": "00:00", "end": "23:59"} the daily time frame granting updates (local
                                                time, "hh:mm" or "hh:mm:ss"); null: none, so
                                                no update is allowed
The server keeps each request in its state ("requests": action and values).
"""

from xml.sax.saxutils import escape

FAMILY = "updates"
ROOT = "GetUpdatesFromQuilServerCall"
ACTIONS = ("GetUpdateTimeFrame", "DownloadUpdatesXml", "DownloadPatchFile", "DownloadFullZip")
DEFAULT_FRAME = {"start": "00:00", "end": "23:59:59"}


def match(request, call):
    return call is not None and call.get("root") == ROOT and call.get("action") in ACTIONS


def day_fraction(text):
    parts = [int(p) for p in str(text).split(":")]
    while len(parts) < 3:
        parts.append(0)
    hours, minutes, seconds = parts[:3]
    if not (0 <= hours < 24 and 0 <= minutes < 60 and 0 <= seconds < 60):
        raise ValueError("time out of range: %s" % text)
    return "%.15g" % ((hours * 3600 + minutes * 60 + seconds) / 86400.0)


def facade(frame):
    conditions = ""
    if frame is not None:
        conditions = (
            "<TStartConditionOnTimeFrame><StartTime>%s</StartTime><EndTime>%s</EndTime>"
            "<WakeUpConfig><TStartConditionWakeUpConfig><WakeUpOffsetMinutes>10</WakeUpOffsetMinutes>"
            "<WakeUpOffsetHours>0</WakeUpOffsetHours><IsWakeUpActive>false</IsWakeUpActive>"
            "<WOLPort>7</WOLPort><Action>eaNone</Action></TStartConditionWakeUpConfig></WakeUpConfig>"
            "<Id/><Enabled>true</Enabled><ConditionType>coTimeFrame</ConditionType>"
            "<ReEvaluateConditionBeforeRun>false</ReEvaluateConditionBeforeRun><RunOnce>false</RunOnce>"
            "<Action>eaNone</Action></TStartConditionOnTimeFrame>"
            % (day_fraction(frame.get("start", "00:00")), day_fraction(frame.get("end", "23:59:59"))))
    return ("<TStartConditionFacade><TStartConditionList>%s</TStartConditionList><ConditionText/>"
            "<Action>eaNone</Action></TStartConditionFacade>" % conditions)


def answer(request, call, settings, state):
    action = call["action"]
    state.setdefault("requests", []).append({"action": action, "values": call["values"]})
    code = int(settings.get("code", 0))
    if code != 0:
        return {"code": code, "records": [[{"text": "0"}]]}
    body = ""
    if action == "GetUpdateTimeFrame":
        body = "<TSettings/>" + facade(settings.get("frame", DEFAULT_FRAME))
    document = ('<?xml version="1.0" encoding="utf-8"?><%s><Action>%s</Action><%s_Answer>%s</%s_Answer></%s>'
                % (ROOT, escape(action), action, body, action, ROOT))
    return {"code": 0, "records": [[{"text": "0"}], [{"blob_text": document}]]}
