"""What the job families share: the executions whose final state the server took, so that the
job list can name a manual job until its final state has come. It lives as long as the server."""

import threading

FINAL_STATES = ("esFinished", "esAborted")

_lock = threading.Lock()
_ended = set()


def took_state(exec_id, state):
    """Notes a state the server received for an execution."""
    if exec_id and state in FINAL_STATES:
        with _lock:
            _ended.add(exec_id.upper())


def has_ended(exec_id):
    with _lock:
        return bool(exec_id) and exec_id.upper() in _ended
