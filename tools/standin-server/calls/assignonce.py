"""Jobs handed to each client once, as a server hands out a manual job: a client's
"CalcJobsForClient" is answered with the jobs until one such answer reached it whole, later ones
with none. The clients served are kept in a file, so a server started again on it hands
nothing out twice.

Settings ("calls": {"assignonce": {...}}); without them the call goes to the next family:
    "jobs": [job, ...]       the jobs, as "calcjobs" describes them
    "served_file": "PATH"    where the clients served are kept, one client ID a line
"""

import os

import calcjobs

FAMILY = "assignonce"


def match(request, call):
    return calcjobs.match(request, call)


def served(settings, state):
    """The clients served; read from the file at first."""
    if "served" not in state:
        state["served"] = set()
        path = settings.get("served_file")
        if path and os.path.exists(path):
            with open(path, encoding="utf-8") as source:
                state["served"].update(line.strip() for line in source if line.strip())
    return state["served"]


def answer(request, call, settings, state):
    if "jobs" not in settings:
        return None
    client = (calcjobs.decode(request) or {}).get("ClientId", "")
    jobs = [] if client in served(settings, state) else settings["jobs"]
    # the request lives as long as its exchange: it carries whom the answer hands the jobs to
    request.assignonce_client = client if jobs else None
    return calcjobs.answer(request, call, {"jobs": jobs}, {})


def answered(request, call, settings, state):
    client = getattr(request, "assignonce_client", None)
    if client is None or client in served(settings, state):
        return
    served(settings, state).add(client)
    if settings.get("served_file"):
        with open(settings["served_file"], "a", encoding="utf-8") as target:
            target.write(client + "\n")
