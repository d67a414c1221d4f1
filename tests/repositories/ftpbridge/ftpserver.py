"""A pyftpdlib server for the FTP tests, run by Debian's /usr/bin/python3.

Prints the port it listens on as the first line of its output, then serves until killed.
--drop-after N closes the data connection of the first download after N bytes;
--full-paths makes NLST answer with absolute paths instead of bare names;
--announce-less N makes the first SIZE of each file answer N bytes fewer than it holds;
--rate N sends downloads at N bytes a second.
"""
import argparse
import logging
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--user", default="")
    parser.add_argument("--password", default="")
    parser.add_argument("--anonymous", action="store_true")
    parser.add_argument("--drop-after", type=int, default=-1)
    parser.add_argument("--full-paths", action="store_true")
    parser.add_argument("--announce-less", type=int, default=0)
    parser.add_argument("--rate", type=int, default=0)
    args = parser.parse_args()

    authorizer = DummyAuthorizer()
    if args.user:
        authorizer.add_user(args.user, args.password, args.root, perm="elr")
    if args.anonymous:
        authorizer.add_anonymous(args.root, perm="elr")

    state = {"dropped": args.drop_after < 0, "sized": set()}

    class DroppingDTP(ThrottledDTPHandler):
        sent = 0
        write_limit = args.rate

        def send(self, data):
            if state["dropped"] or self.receive:
                return super().send(data)
            room = args.drop_after - self.sent
            if room <= 0:
                state["dropped"] = True
                self.close()
                return 0
            sent = super().send(data[:room])
            self.sent += sent
            return sent

    class Handler(FTPHandler):
        use_sendfile = False
        auth_failed_timeout = 0
        dtp_handler = DroppingDTP

        def ftp_SIZE(self, path):
            if args.announce_less <= 0 or path in state["sized"]:
                return super().ftp_SIZE(path)
            state["sized"].add(path)
            try:
                size = self.run_as_current_user(self.fs.getsize, path)
            except OSError as err:
                self.respond("550 %s." % err.strerror)
                return
            self.respond("213 %s" % max(size - args.announce_less, 0))

        def ftp_NLST(self, path):
            if not args.full_paths:
                return super().ftp_NLST(path)
            try:
                names = sorted(self.run_as_current_user(self.fs.listdir, path))
            except OSError as err:
                self.respond("550 %s." % err.strerror)
                return
            base = self.fs.fs2ftp(path).rstrip("/")
            data = "".join("%s/%s\r\n" % (base, name) for name in names)
            self.push_dtp_data(data.encode("utf8", self.unicode_errors), cmd="NLST")
            return path

    Handler.authorizer = authorizer
    Handler.passive_ports = None
    logging.basicConfig(level=logging.ERROR)
    server = FTPServer((args.host, 0), Handler)
    print(server.address[1], flush=True)
    sys.stdout.close()
    server.serve_forever()


if __name__ == "__main__":
    main()
