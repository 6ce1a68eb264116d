#!/usr/bin/python3
"""A simulated printer for the demo: what a real printer offers the updater.

- FTP: accepts the login "username"/"trelvoxa" and stores uploads in --root.
  When an upload of korvane.dat ends in order it prints
      received korvane.dat SIZE bytes sha256 HEX
  and when it was broken off
      incomplete korvane.dat SIZE bytes (not flashed)
- RAW: a listener on a port of its own (the spooler path's socket queue).
  Each connection's bytes are stored as raw-N.bin in --root; when the
  connection closes it prints
      raw job N: SIZE bytes sha256 HEX

Loopback only. Run with Debian's /usr/bin/python3 (python3-pyftpdlib):
    /usr/bin/python3 tools/simulated_printer.py --bind 127.0.0.1 \\
        --ftp-port 21 --raw-port 9100 --root DIR
"""

import argparse
import hashlib
import os
import signal
import socket
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import DTPHandler, FTPHandler
from pyftpdlib.ioloop import RetryError
from pyftpdlib.servers import FTPServer

USER = "username"
PASSWORD = "trelvoxa"


def say(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


def digest_of(path):
    digest = hashlib.sha256()
    size = 0
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
            size += len(block)
    return size, digest.hexdigest()


class PrinterDTPHandler(DTPHandler):
    def recv(self, buffer_size):
        # A reset data connection is a broken-off upload, never a whole image.
        try:
            data = self.socket.recv(buffer_size)
        except ConnectionResetError:
            self._resp = ("426 Connection reset; transfer aborted.", lambda *a: None)
            self.close()
            return b""
        except BlockingIOError:
            raise RetryError
        if not data:
            self.handle_close()
        return data

    def __repr__(self):
        return "<PrinterDTPHandler>"


class PrinterFTPHandler(FTPHandler):
    dtp_handler = PrinterDTPHandler
    banner = "Simulated printer ready."
    permit_foreign_addresses = False

    def __repr__(self):
        return "<PrinterFTPHandler>"

    def on_login(self, username):
        say("login %s from %s" % (username, self.remote_ip))

    def on_login_failed(self, username, password):
        say("login refused for %r" % username)

    def on_file_received(self, file):
        size, hexdigest = digest_of(file)
        say("received %s %d bytes sha256 %s" % (os.path.basename(file), size, hexdigest))

    def on_incomplete_file_received(self, file):
        size = os.path.getsize(file) if os.path.exists(file) else 0
        say("incomplete %s %d bytes (not flashed)" % (os.path.basename(file), size))


def serve_raw(listener, root):
    count = 0
    while True:
        connection, _ = listener.accept()
        count += 1
        path = os.path.join(root, "raw-%d.bin" % count)
        digest = hashlib.sha256()
        size = 0
        with connection, open(path, "wb") as out:
            while True:
                try:
                    block = connection.recv(1 << 20)
                except ConnectionResetError:
                    block = None
                if not block:
                    break
                out.write(block)
                digest.update(block)
                size += len(block)
        if block is None:
            say("raw job %d: broken off after %d bytes" % (count, size))
        else:
            say("raw job %d: %d bytes sha256 %s" % (count, size, digest.hexdigest()))


def main():
    parser = argparse.ArgumentParser(description="A simulated printer on loopback.")
    parser.add_argument("--bind", default="127.0.0.1")
    parser.add_argument("--ftp-port", type=int, default=21)
    parser.add_argument("--raw-port", type=int, default=9100)
    parser.add_argument("--root", required=True, help="where uploads and jobs are stored")
    args = parser.parse_args()
    if not args.bind.startswith("127."):
        parser.error("the simulated printer listens on loopback only")
    os.makedirs(args.root, exist_ok=True)
    signal.signal(signal.SIGTERM, lambda *a: sys.exit(0))

    raw = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    raw.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    raw.bind((args.bind, args.raw_port))
    raw.listen(4)
    threading.Thread(target=serve_raw, args=(raw, args.root), daemon=True).start()

    authorizer = DummyAuthorizer()
    authorizer.add_user(USER, PASSWORD, args.root, perm="elradfmw")
    PrinterFTPHandler.authorizer = authorizer
    server = FTPServer((args.bind, args.ftp_port), PrinterFTPHandler)
    say("simulated printer: ftp %s:%d, raw %s:%d, files in %s" %
        (args.bind, server.socket.getsockname()[1], args.bind, raw.getsockname()[1], args.root))
    server.serve_forever(handle_exit=False)


if __name__ == "__main__":
    import logging

    logging.basicConfig(level=logging.CRITICAL)
    try:
        main()
    except (KeyboardInterrupt, SystemExit):
        pass
