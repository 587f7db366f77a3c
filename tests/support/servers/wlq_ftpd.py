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
"""
import argparse
import errno
import os
import sys

from OpenSSL import SSL
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import FTPHandler, TLS_FTPHandler, TLS_DTPHandler
from pyftpdlib.servers import FTPServer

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


def rename_not_over(self, src, dst):
    if os.path.exists(dst):
        raise OSError(errno.EEXIST, "File exists")
    return AbstractedFS.rename(self, src, dst)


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
    p.add_argument("--password", required=True)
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
    a = p.parse_args()

    authorizer = DummyAuthorizer()
    authorizer.add_user(a.user, a.password, a.root, perm=a.perm)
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
    base.proto_cmds = cmds
    if a.hostile:
        base.abstracted_fs = HostileFS
    if a.no_rename_over:
        base.abstracted_fs = type("NoRenameOverFS", (base.abstracted_fs,), {"rename": rename_not_over})

    server = FTPServer(("127.0.0.1", 0), base)
    port = server.socket.getsockname()[1]
    tmp = a.port_file + ".tmp"
    with open(tmp, "w") as f:
        f.write(str(port))
    os.rename(tmp, a.port_file)
    sys.stdout.flush()
    server.serve_forever(handle_exit=True)


if __name__ == "__main__":
    main()
