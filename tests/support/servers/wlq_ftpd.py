#!/usr/bin/python3
"""FTP/FTPS test server for the grade-server tests (pyftpdlib with pyOpenSSL).

Started by tests/support/servers.cpp on 127.0.0.1 with port 0; it writes the port it got
into --port-file once it listens, and every command line it receives (the password of PASS
replaced by "***") into --log, so a test can see what reached the server.

  --tls none|explicit     plain FTP, or AUTH TLS (pyftpdlib has no implicit TLS)
  --tls-min/--tls-max     1.1, 1.2 or 1.3: the TLS versions the server accepts
  --no-mfmt, --no-mlsd    leave MFMT or MLST/MLSD out of the commands (and of FEAT)
  --hostile               listings also carry names that must never become local paths
  --no-rename-over        RNTO refuses a target that exists (as servers on Windows do)
  --perm                  pyftpdlib's permission letters of the user (default: all)
  --perm-dir DIR=LETTERS  other letters inside the folder DIR below the root (made when
                          missing); may be given more than once

Hostile behaviour (each may be given more than once where it names a path):
  --pasv-decoy            PASV answers with the address 127.0.0.9 (EPSV is refused, so a
                          client must use PASV); a listener on 127.0.0.9 at the passive port
                          writes "DECOY-VERBINDUNG" into the log for every connection it gets
  --fake PATH=SIZE        a file PATH below the root that is listed with SIZE bytes and sends
                          SIZE bytes of "x" (its name may be longer than a file system allows)
  --endless PATH=SIZE     as --fake, but RETR sends data without end
  --big-listing DIR=N     MLSD and LIST of the folder DIR give N files (-1: without end)
  --no-size               leave SIZE out of the commands (a client learns a size from the
                          listing only)
  --stall-quit            QUIT is never answered, and the connection stays open (a client
                          that waits for the goodbye waits for ever)
  --slow-mdtm SECONDS     every MDTM is answered only after SECONDS
  --reply-delay SECONDS   every reply goes out SECONDS late (a server farther away)
  --stall-retr PATH       RETR of the file PATH below the root sends its first 64 KiB, then
                          nothing more, with the connections held open
  --stall-stor DIR        STOR into the folder DIR below the root takes nothing: the data
                          connection is held open and never read, no reply follows
With a --stall option each session runs on a thread of its own (a stalled one holds only its
own session).
"""
import argparse
import errno
import os
import socket
import stat as stat_mod
import sys
import threading
import time

from OpenSSL import SSL
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import FTPHandler, TLS_FTPHandler, TLS_DTPHandler
from pyftpdlib.servers import FTPServer, ThreadedFTPServer

HOSTILE_NAMES = ["../escape.dat", "sub/inner.dat", "back\\slash.dat", "..", "ctl\x01name.dat"]
# Grade-file names of the sample's section with a folder part: listed as plain files.
HOSTILE_FILE_NAMES = ["../mue_2025_1_flucht.rzt", "unter/mue_2025_1_tief.rzt"]


class HostileFS(AbstractedFS):
    """Adds names to every listing that a client must refuse; they stat as the folder (the
    grade-file names as a file)."""

    def listdir(self, path):
        return list(super().listdir(path)) + HOSTILE_NAMES + HOSTILE_FILE_NAMES

    def lstat(self, path):
        for name in HOSTILE_FILE_NAMES:
            if path.endswith(name):
                return os.lstat(__file__)
        for name in HOSTILE_NAMES:
            if path.endswith(name):
                return os.lstat(self.root)
        return super().lstat(path)

    stat = lstat


class EarlyTlsDTPHandler(TLS_DTPHandler):
    """pyftpdlib 1.5.7 drops a protected data connection whose TLS handshake arrives before
    the transfer command (the data channel is neither receiving nor initialised yet, so the
    first readable event closes it). libcurl starts TLS on the data connection right after
    connecting it, so run the handshake at once instead."""

    def __init__(self, sock, cmd_channel):
        super().__init__(sock, cmd_channel)
        if self._ssl_accepting and self.connected:
            self._wanted_io_events = self.ioloop.READ
            self.modify_ioloop_events(self.ioloop.READ)

    def readable(self):
        if self._ssl_accepting:
            return True
        return super().readable()


class EndlessFile:
    """What RETR of an --endless file reads: never an end, at about 20 MB/s (a test that
    fails to stop it must not fill the disk in seconds)."""

    def __init__(self, name):
        self.name = name
        self.closed = False
        self._block = b"wlq-endlos-" * 6000

    def read(self, n=65536):
        time.sleep(0.003)
        return self._block[:n] if n <= len(self._block) else self._block

    def close(self):
        self.closed = True


class FakeFile(EndlessFile):
    """What RETR of a --fake file reads: SIZE bytes of "x"."""

    def __init__(self, name, size):
        super().__init__(name)
        self._left = size

    def read(self, n=65536):
        n = min(n, self._left)
        self._left -= n
        return b"x" * n


class FakeFilesMixin:
    """Files that exist only in listings and transfers: {absolute path: (size, endless)}."""

    fakes = {}

    def _fake(self, path):
        return self.fakes.get(os.path.normpath(path))

    def listdir(self, path):
        names = list(super().listdir(path))
        base = os.path.normpath(path)
        for p in self.fakes:
            if os.path.dirname(p) == base and os.path.basename(p) not in names:
                names.append(os.path.basename(p))
        return names

    def lstat(self, path):
        f = self._fake(path)
        if f is None:
            return super().lstat(path)
        now = time.time()
        return os.stat_result((stat_mod.S_IFREG | 0o644, 1, 1, 1, os.getuid(), os.getgid(), f[0], now, now, now))

    def stat(self, path):
        return self.lstat(path) if self._fake(path) is not None else super().stat(path)

    def isfile(self, path):
        return self._fake(path) is not None or super().isfile(path)

    def isdir(self, path):
        return self._fake(path) is None and super().isdir(path)

    def lexists(self, path):
        return self._fake(path) is not None or super().lexists(path)

    def getsize(self, path):
        f = self._fake(path)
        return f[0] if f is not None else super().getsize(path)

    def getmtime(self, path):
        return time.time() if self._fake(path) is not None else super().getmtime(path)

    def open(self, filename, mode):
        f = self._fake(filename)
        if f is None:
            return super().open(filename, mode)
        return EndlessFile(filename) if f[1] else FakeFile(filename, f[0])


class StallReader:
    """What RETR of a --stall-retr file reads: its first 64 KiB, then a wait without end (on
    the session's own thread). No fileno(): the transfer cannot go around it by sendfile."""

    def __init__(self, f):
        self._f = f
        self.name = f.name
        self.closed = False
        self._left = 65536

    def read(self, n=65536):
        if self._left <= 0:
            threading.Event().wait()
        data = self._f.read(min(n, self._left))
        self._left -= len(data)
        return data

    def close(self):
        self.closed = True
        self._f.close()


class StallWriter:
    """What STOR into a --stall-stor folder writes to: the first block already waits without
    end, so the data connection is never read again and no reply follows."""

    def __init__(self, name):
        self.name = name
        self.closed = False

    def write(self, data):
        threading.Event().wait()

    def close(self):
        self.closed = True


class StallMixin:
    """RETR of the files in `stall_files` and STOR into the folders in `stall_dirs` (absolute
    paths) stall."""

    stall_files = set()
    stall_dirs = set()

    def open(self, filename, mode):
        path = os.path.normpath(filename)
        if "r" in mode and path in self.stall_files:
            return StallReader(super().open(filename, mode))
        if "w" in mode and os.path.dirname(path) in self.stall_dirs:
            return StallWriter(filename)
        return super().open(filename, mode)


class BigListing:
    """A producer of N synthetic listing lines (-1: without end), fast."""

    def __init__(self, count, mlsd):
        self.count = count
        self.mlsd = mlsd
        self.i = 0

    def more(self):
        left = 5000 if self.count < 0 else min(5000, self.count - self.i)
        if left <= 0:
            return b""
        if self.mlsd:
            fmt = "type=file;size=%d;modify=20250101120000; eintrag_%07d.dat\r\n"
        else:
            fmt = "-rw-r--r--   1 owner    group    %12d Jan 01 12:00 eintrag_%07d.dat\r\n"
        lines = [fmt % (i, i) for i in range(self.i, self.i + left)]
        self.i += left
        return "".join(lines).encode()


def big_listing_handler(base, folders):
    """MLSD and LIST of the folders in `folders` ({absolute path: count}) give the synthetic
    listing."""
    class Handler(base):
        def _big(self, path, mlsd):
            count = folders.get(os.path.normpath(path))
            if count is None:
                return False
            self.push_dtp_data(BigListing(count, mlsd), isproducer=True, cmd="MLSD" if mlsd else "LIST")
            return True

        def ftp_MLSD(self, path):
            if not self._big(path, True):
                return super().ftp_MLSD(path)
            return path

        def ftp_LIST(self, path):
            if not self._big(path, False):
                return super().ftp_LIST(path)
            return path
    return Handler


def start_decoy(log_path):
    """A listener on 127.0.0.9 at a free port: every connection it gets is logged."""
    decoy = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    decoy.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    decoy.bind(("127.0.0.9", 0))
    decoy.listen(8)

    def run():
        while True:
            conn, _ = decoy.accept()
            with open(log_path, "a", encoding="utf-8") as f:
                f.write("DECOY-VERBINDUNG\n")
            conn.close()
    threading.Thread(target=run, daemon=True).start()
    return decoy.getsockname()[1]


def rename_not_over(self, src, dst):
    if os.path.exists(dst):
        raise OSError(errno.EEXIST, "File exists")
    return AbstractedFS.rename(self, src, dst)


def stall_quit_handler(base):
    class Handler(base):
        def ftp_QUIT(self, line):
            pass
    return Handler


def slow_mdtm_handler(base, delay):
    class Handler(base):
        def ftp_MDTM(self, path):
            def answer():
                if self.connected:
                    base.ftp_MDTM(self, path)
            self.ioloop.call_later(delay, answer)
            return path
    return Handler


def reply_delay_handler(base, delay):
    """Every reply goes out `delay` seconds late (the server's one loop waits meanwhile, as
    one far away would: for the one client of a benchmark)."""
    class Handler(base):
        def respond(self, resp, *args, **kwargs):
            time.sleep(delay)
            return super().respond(resp, *args, **kwargs)
    return Handler


def logging_handler(base, log_path):
    class Handler(base):
        def pre_process_command(self, line, cmd, arg):
            shown = "PASS ***" if cmd == "PASS" else line
            with open(log_path, "a", encoding="utf-8", errors="backslashreplace") as f:
                f.write(shown + "\n")
            return super().pre_process_command(line, cmd, arg)
    return Handler


TLS_VERSIONS = {"1.1": SSL.TLS1_1_VERSION, "1.2": SSL.TLS1_2_VERSION, "1.3": SSL.TLS1_3_VERSION}


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--root", required=True)
    p.add_argument("--port-file", required=True)
    p.add_argument("--log", required=True)
    p.add_argument("--user", required=True)
    p.add_argument("--password-file", required=True, help="a file that holds the password (not the command line)")
    p.add_argument("--tls", choices=["none", "explicit"], default="none")
    p.add_argument("--cert")
    p.add_argument("--key")
    p.add_argument("--tls-min", choices=list(TLS_VERSIONS), default="1.2")
    p.add_argument("--tls-max", choices=list(TLS_VERSIONS), default="1.3")
    p.add_argument("--no-mfmt", action="store_true")
    p.add_argument("--no-mlsd", action="store_true")
    p.add_argument("--hostile", action="store_true")
    p.add_argument("--no-rename-over", action="store_true")
    p.add_argument("--perm", default="elradfmwMT")
    p.add_argument("--perm-dir", action="append", default=[])
    p.add_argument("--pasv-decoy", action="store_true")
    p.add_argument("--fake", action="append", default=[])
    p.add_argument("--endless", action="append", default=[])
    p.add_argument("--big-listing", action="append", default=[])
    p.add_argument("--no-size", action="store_true")
    p.add_argument("--stall-quit", action="store_true")
    p.add_argument("--slow-mdtm", type=float, default=0)
    p.add_argument("--reply-delay", type=float, default=0)
    p.add_argument("--stall-retr", action="append", default=[])
    p.add_argument("--stall-stor", action="append", default=[])
    a = p.parse_args()
    root = os.path.realpath(a.root)

    authorizer = DummyAuthorizer()
    with open(a.password_file, encoding="utf-8") as f:
        password = f.read()
    authorizer.add_user(a.user, password, a.root, perm=a.perm)
    for entry in a.perm_dir:
        folder, letters = entry.split("=", 1)
        path = os.path.join(os.path.realpath(a.root), folder)
        os.makedirs(path, exist_ok=True)
        authorizer.override_perm(a.user, path, letters, recursive=True)

    if a.tls == "explicit":
        ctx = SSL.Context(SSL.TLS_METHOD)
        ctx.use_certificate_chain_file(a.cert)
        ctx.use_privatekey_file(a.key or a.cert)
        ctx.set_min_proto_version(TLS_VERSIONS[a.tls_min])
        ctx.set_max_proto_version(TLS_VERSIONS[a.tls_max])
        if a.tls_min == "1.1":
            # Debian's OpenSSL refuses TLS 1.1 at its default security level.
            ctx.set_cipher_list(b"DEFAULT:@SECLEVEL=0")
        ctx.set_options(SSL.OP_NO_COMPRESSION)
        base = logging_handler(TLS_FTPHandler, a.log)
        base.ssl_context = ctx
        base.dtp_handler = EarlyTlsDTPHandler
    else:
        base = logging_handler(FTPHandler, a.log)

    base.authorizer = authorizer
    base.banner = "WLQ-Testserver bereit."
    base.permit_foreign_addresses = False
    cmds = dict(base.proto_cmds)
    if a.no_mfmt:
        cmds.pop("MFMT", None)
    if a.no_mlsd:
        cmds.pop("MLSD", None)
        cmds.pop("MLST", None)
    if a.no_size:
        cmds.pop("SIZE", None)
    base.proto_cmds = cmds
    if a.hostile:
        base.abstracted_fs = HostileFS
    if a.no_rename_over:
        base.abstracted_fs = type("NoRenameOverFS", (base.abstracted_fs,), {"rename": rename_not_over})
    fakes = {}
    for entry, endless in [(e, False) for e in a.fake] + [(e, True) for e in a.endless]:
        path, size = entry.rsplit("=", 1)
        fakes[os.path.normpath(os.path.join(root, path))] = (int(size), endless)
    if fakes:
        base.abstracted_fs = type("FakeFS", (FakeFilesMixin, base.abstracted_fs), {"fakes": fakes})
    if a.stall_retr or a.stall_stor:
        base.abstracted_fs = type("StallFS", (StallMixin, base.abstracted_fs), {
            "stall_files": {os.path.normpath(os.path.join(root, f)) for f in a.stall_retr},
            "stall_dirs": {os.path.normpath(os.path.join(root, d)) for d in a.stall_stor}})
    if a.big_listing:
        folders = {}
        for entry in a.big_listing:
            folder, count = entry.rsplit("=", 1)
            folders[os.path.normpath(os.path.join(root, folder))] = int(count)
        base = big_listing_handler(base, folders)
    if a.stall_quit:
        base = stall_quit_handler(base)
    if a.slow_mdtm > 0:
        base = slow_mdtm_handler(base, a.slow_mdtm)
    if a.reply_delay > 0:
        base = reply_delay_handler(base, a.reply_delay)
    if a.pasv_decoy:
        base.masquerade_address = "127.0.0.9"
        base.passive_ports = [start_decoy(a.log)]
        cmds.pop("EPSV", None)
        base.proto_cmds = cmds

    server_class = ThreadedFTPServer if a.stall_retr or a.stall_stor else FTPServer
    server = server_class(("127.0.0.1", 0), base)
    port = server.socket.getsockname()[1]
    tmp = a.port_file + ".tmp"
    with open(tmp, "w") as f:
        f.write(str(port))
    os.rename(tmp, a.port_file)
    sys.stdout.flush()
    server.serve_forever(handle_exit=True)


if __name__ == "__main__":
    main()
