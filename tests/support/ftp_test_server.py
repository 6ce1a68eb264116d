"""An FTP server for tests, on loopback, that can misbehave on purpose.

Started by tests/support/ftp_test_server.cpp with Debian's /usr/bin/python3.
It prints one line per event on stdout, flushed at once:

    listening PORT
    command VERB [ARG]                  every command the client sends
    received NAME SIZE sha256 HEX       an upload ended in order (no digest
                                        with --no-digest)
    incomplete NAME SIZE                an upload ended in an abort
    fault NAME                          the injected fault has happened
    read N                              slow-reading: image bytes read so far
"""

import argparse
import os
import signal
import socket
import stat
import struct
import sys
import threading
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import DTPHandler, FTPHandler
from pyftpdlib.servers import FTPServer

# A reset data connection is an aborted upload, as for the simulated printer.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from simulated_printer import PrinterDTPHandler, digest_of  # noqa: E402

FAULTS = (
    "none",
    "nothing-listening",  # holds the port but never listens: connections are refused
    "no-greeting",      # accepts connections, never says a word
    "stor-refused",     # the login directory is read-only: 550 to STOR
    "drop-data",        # resets the data connection after --after bytes
    "drop-control",     # resets the control connection after --after bytes
    "reply-451",        # answers the end of the data with 451 instead of 226
    "reply-452",        # the same with 452
    "no-final-reply",   # never answers the end of the data
    "stop-reading",     # stops reading the data connection after --after bytes
    "early-226",        # after --after bytes answers 226 and closes the data
                        # connection with the rest still unread in its buffers
    "slow-reading",     # after --after bytes reads only --rate bytes a second,
                        # with a small receive buffer, like a slow printer
    "size-wrong",       # answers SIZE with one byte less than it stored
    "no-size",          # does not know SIZE (500)
)

# The faults that strike in the middle of the data, at --after bytes.
READ_FAULTS = ("drop-data", "drop-control", "stop-reading", "early-226", "slow-reading")

SLOW_TICK = 0.1  # seconds between two reads of a slow reader


def say(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


def quiet(*args):
    pass


def reset(sock):
    """Closes with RST instead of FIN, as a crashing peer would."""
    try:
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    except OSError:
        pass


def make_handlers(args):
    class TestDTPHandler(PrinterDTPHandler):
        timeout = 0  # the client's time limits are under test, not ours
        fault_done = False

        def __init__(self, sock, cmd_channel):
            PrinterDTPHandler.__init__(self, sock, cmd_channel)
            if args.fault == "slow-reading":
                # What the kernel acknowledges on our behalf stays small.
                self.socket.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 16384)

        def read_slowly(self):
            if self._closed:
                return
            try:
                data = self.socket.recv(max(1, int(args.rate * SLOW_TICK)))
            except ConnectionResetError:
                self._resp = ("426 Connection reset; transfer aborted.", quiet)
                self.close()
                return
            except BlockingIOError:
                data = None
            if data == b"":
                self.handle_close()
                return
            if data:
                self.file_obj.write(data)
                self.tot_bytes_received += len(data)
                say("read %d" % self.tot_bytes_received)
            self.ioloop.call_later(SLOW_TICK, self.read_slowly)

        def __repr__(self):
            # pyftpdlib's own looks into files that may be closed by now.
            return "<TestDTPHandler>"

        def handle_read(self):
            if args.fault in READ_FAULTS and not self.fault_done:
                # Never read past --after, so the fault comes at that byte
                # however the kernel happens to split the stream.
                left = args.after - self.tot_bytes_received
                self.ac_in_buffer_size = max(1, min(65536, left))
            DTPHandler.handle_read(self)
            if self._closed or self.fault_done:
                return
            if self.tot_bytes_received < args.after:
                return
            if args.fault == "drop-data":
                self.fault_done = True
                say("fault drop-data")
                reset(self.socket)
                self._resp = ("426 Connection closed; transfer aborted.", quiet)
                self.close()
            elif args.fault == "drop-control":
                self.fault_done = True
                say("fault drop-control")
                reset(self.cmd_channel.socket)
                self.cmd_channel.close()
            elif args.fault == "stop-reading":
                self.fault_done = True
                say("fault stop-reading")
                self.del_channel()
            elif args.fault == "early-226":
                self.fault_done = True
                say("fault early-226")
                # Taken for a whole file; the unread rest makes the close a reset.
                self.transfer_finished = True
                self._resp = ("226 Transfer complete.", quiet)
                self.close()
            elif args.fault == "slow-reading":
                self.fault_done = True
                say("fault slow-reading")
                self.del_channel()
                self.ioloop.call_later(SLOW_TICK, self.read_slowly)

        handle_read_event = handle_read

        def close(self):
            if not self._closed and self.cmd_channel._closed:
                self._resp = ()  # nobody left to answer
            if not self._closed and self.receive and self.transfer_finished:
                if args.fault in ("reply-451", "reply-452"):
                    code = args.fault[-3:]
                    self._resp = ("%s Requested action aborted." % code, quiet)
                    say("fault " + args.fault)
                elif args.fault == "no-final-reply":
                    self._resp = ()
                    say("fault no-final-reply")
            DTPHandler.close(self)

    class TestFTPHandler(FTPHandler):
        dtp_handler = TestDTPHandler
        auth_failed_timeout = 0.1
        timeout = 0
        banner = "test server ready."
        permit_foreign_addresses = False

        def __repr__(self):
            return "<TestFTPHandler>"

        def pre_process_command(self, line, cmd, arg):
            say(("command %s %s" % (cmd, arg)).rstrip() if arg else "command " + cmd)
            FTPHandler.pre_process_command(self, line, cmd, arg)

        def ftp_STOR(self, file, mode="w"):
            if args.truncate:
                path, size = args.truncate.rsplit(":", 1)
                os.truncate(path, int(size))
                say("fault truncate")
            return FTPHandler.ftp_STOR(self, file, mode)

        def close(self):
            if args.keep_data and not self._closed and self.data_channel is not None:
                # Like a printer that takes the data connection's end for the
                # end of the file, whatever became of the control connection.
                self.data_channel = None
            FTPHandler.close(self)

        def ftp_SIZE(self, path):
            if args.fault == "size-wrong":
                say("fault size-wrong")
                self.respond("213 %d" % max(0, os.path.getsize(path) - 1))
                return path
            if args.fault == "no-size":
                self.respond('500 Command "SIZE" not understood.')
                return None
            return FTPHandler.ftp_SIZE(self, path)

        def on_file_received(self, file):
            if args.no_digest:  # benchmarks: no hashing in the server's reply path
                say("received %s %d" % (os.path.basename(file), os.path.getsize(file)))
                return
            size, hexdigest = digest_of(file)
            say("received %s %d sha256 %s" % (os.path.basename(file), size, hexdigest))

        def on_incomplete_file_received(self, file):
            size = os.path.getsize(file) if os.path.exists(file) else 0
            say("incomplete %s %d" % (os.path.basename(file), size))

    return TestFTPHandler


def exit_with_parent():
    """The test keeps a pipe on our stdin open while it lives: end with it."""
    while sys.stdin.buffer.read(4096):
        pass
    os._exit(0)


def hold_port(args):
    holder = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    holder.bind((args.bind, args.port))
    say("listening %d" % holder.getsockname()[1])
    while True:
        time.sleep(3600)


def serve_silence(args):
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind((args.bind, args.port))
    listener.listen(16)
    say("listening %d" % listener.getsockname()[1])
    held = []
    while True:  # the connections stay open and silent until we are stopped
        connection, _ = listener.accept()
        say("command (connected)")
        held.append(connection)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bind", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--root", required=True)
    parser.add_argument("--user", default="username")
    parser.add_argument("--password", default="trelvoxa")
    parser.add_argument("--fault", choices=FAULTS, default="none")
    parser.add_argument("--after", type=int, default=1536 * 1024)
    parser.add_argument("--rate", type=int, default=20000, help="slow-reading: bytes a second")
    parser.add_argument("--no-digest", action="store_true")
    parser.add_argument("--keep-data", action="store_true",
                        help="an upload goes on when the control connection ends")
    parser.add_argument("--truncate", default="", help="PATH:SIZE, cut PATH when STOR arrives")
    args = parser.parse_args()
    if not args.bind.startswith("127."):
        parser.error("loopback only")
    # Nothing to tidy: end at once, also with the stdin watcher blocked in a read.
    signal.signal(signal.SIGTERM, lambda *a: os._exit(0))
    if stat.S_ISFIFO(os.fstat(0).st_mode):
        threading.Thread(target=exit_with_parent, daemon=True).start()

    if args.fault == "nothing-listening":
        hold_port(args)
    if args.fault == "no-greeting":
        serve_silence(args)

    authorizer = DummyAuthorizer()
    perm = "elr" if args.fault == "stor-refused" else "elradfmw"
    authorizer.add_user(args.user, args.password, args.root, perm=perm)
    handler = make_handlers(args)
    handler.authorizer = authorizer
    handler.passive_ports = None
    server = FTPServer((args.bind, args.port), handler)
    say("listening %d" % server.socket.getsockname()[1])
    server.serve_forever(handle_exit=False)


if __name__ == "__main__":
    import logging

    logging.basicConfig(level=logging.CRITICAL)
    main()
