#!/usr/bin/python3
"""The stand-in server's push: connects to an agent's port and sends one command.

    push.py --port N [--host 127.0.0.1] --client-id ID --server-id ID
            [--function-id ID] (--targets KIND,KIND... | --payload FILE) [--timeout 30]

Without --function-id the command goes to the job inbox, with a pull request for the kinds
given (aiAgentTask, aiClient, ...). Prints the agent's answer as hex ("00000000") and exits 0
when the agent answered with four bytes.
"""

import argparse
import socket
import struct
import sys
from xml.sax.saxutils import escape

JOB_INBOX = "{B700D6AD-059A-4047-B040-6472FD9158D0}"


def pull_request(kinds):
    options = "".join("<option>%s</option>" % escape(kind) for kind in kinds)
    return ('<?xml version="1.0" encoding="utf-8"?>\n'
            "<TPullRequest><Targets>%s</Targets></TPullRequest>" % options).encode("utf-8")


def command(function_id, client_id, server_id, payload):
    lines = "%s\r\n%s\r\n%s\r\n" % (function_id, client_id, server_id)
    return lines.encode("ascii") + struct.pack(">Q", len(payload)) + payload


def push(host, port, data, timeout):
    with socket.create_connection((host, port), timeout=timeout) as connection:
        connection.sendall(data)
        answer = b""
        while len(answer) < 16:
            chunk = connection.recv(16)
            if not chunk:
                break
            answer += chunk
    return answer


def main():
    parser = argparse.ArgumentParser(description="push one command to an agent port")
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--client-id", required=True)
    parser.add_argument("--server-id", required=True)
    parser.add_argument("--function-id", default=JOB_INBOX)
    parser.add_argument("--targets", default="")
    parser.add_argument("--payload")
    parser.add_argument("--timeout", type=float, default=30)
    args = parser.parse_args()
    if args.payload:
        with open(args.payload, "rb") as source:
            payload = source.read()
    else:
        payload = pull_request([kind for kind in args.targets.split(",") if kind])
    answer = push(args.host, args.port, command(args.function_id, args.client_id, args.server_id, payload),
                  args.timeout)
    print(answer.hex())
    return 0 if len(answer) == 4 else 1


if __name__ == "__main__":
    sys.exit(main())
