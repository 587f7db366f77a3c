#!/usr/bin/env python3
"""Start-up time of the program on the demo folder, measured from outside under X.

Run inside an X server (scripts/measure-startup.sh starts Xvfb). For each run: start
build/bin/wlq with the demo arguments, poll the window list (xwininfo, every 20 ms) until
the login window " Zugangskontrolle" exists, press Enter (XTest), then wait until the
program reports on standard error that the grade grid has drawn its first rows
("wlq.start: erste Notenzeile gezeichnet", switched on through QT_LOGGING_RULES; the
program sends it once the paint that held a grade row is done, after the grade file was
decrypted, opened and filled into the grids). Prints both intervals per run; with --png
the screen at the moment the end was seen is saved there.

Each run works on a fresh copy of the demo folder: the program is ended from outside while
the grade file is open (decrypted in place), which must not touch the demo folder itself.
"""
import argparse
import ctypes
import ctypes.util
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
POLL = 0.02
TIMEOUT = 120.0


def windows():
    out = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True).stdout
    # 0x200006 "title": ("wlq" "WLQ-Zensurwerker")  1029x600+0+0  +0+0
    return re.findall(r'0x[0-9a-f]+ "(.*)": \("wlq" [^)]*\)\s+(\d+)x(\d+)', out)


def wait_for(pred):
    end = time.monotonic() + TIMEOUT
    while time.monotonic() < end:
        if pred(windows()):
            return time.monotonic()
        time.sleep(POLL)
    raise RuntimeError("timed out")


def xtest(action):
    x11 = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11"))
    xtst = ctypes.cdll.LoadLibrary(ctypes.util.find_library("Xtst"))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    dpy = ctypes.c_void_p(x11.XOpenDisplay(None))
    action(x11, xtst, dpy)
    x11.XFlush(dpy)
    x11.XCloseDisplay(dpy)


def press_enter():
    def act(x11, xtst, dpy):
        code = x11.XKeysymToKeycode(dpy, 0xFF0D)  # XK_Return
        xtst.XTestFakeKeyEvent(dpy, code, True, 0)
        xtst.XTestFakeKeyEvent(dpy, code, False, 0)
    xtest(act)


def pointer_to_corner():
    # Off the program's windows: a hovered button would put its hint into the title.
    xtest(lambda x11, xtst, dpy: xtst.XTestFakeMotionEvent(dpy, -1, 1279, 799, 0))


def login(ws):
    return any(t == " Zugangskontrolle" for t, _, _ in ws)


FIRST_ROW = "wlq.start: erste Notenzeile gezeichnet"


class Messages:
    """The program's standard error, each line with the moment it arrived."""

    def __init__(self, stream):
        self.lines = []
        self.lock = threading.Lock()
        threading.Thread(target=self._read, args=(stream,), daemon=True).start()

    def _read(self, stream):
        for raw in stream:
            now = time.monotonic()
            with self.lock:
                self.lines.append((now, raw.decode("utf-8", "replace").rstrip("\n")))

    def wait_for(self, text, after):
        end = time.monotonic() + TIMEOUT
        while time.monotonic() < end:
            with self.lock:
                for t, line in self.lines:
                    if t >= after and line.strip() == text:
                        return t
            time.sleep(POLL / 4)
        raise RuntimeError(f"timed out waiting for {text!r}")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--demo", default=os.path.join(ROOT, "build", "demo"))
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--png")
    a = ap.parse_args()
    exe = os.path.join(ROOT, "build", "bin", "wlq")
    pointer_to_corner()
    for run in range(a.runs):
        work = tempfile.mkdtemp(prefix="wlq-start-")
        demo = os.path.join(work, "demo")
        shutil.copytree(a.demo, demo)
        env = dict(os.environ, QT_LOGGING_RULES="wlq.start.info=true")
        t0 = time.monotonic()
        p = subprocess.Popen([exe, "SV=" + demo + "/", "BN=MUE", "PW=Demo#2026"],
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env)
        messages = Messages(p.stderr)
        try:
            try:
                t1 = wait_for(login)
            except RuntimeError:
                with messages.lock:
                    said = "\n".join(line for _, line in messages.lines[-10:])
                titles = [t for t, _, _ in windows()]
                raise RuntimeError(f"no login window (exit code {p.poll()}, windows {titles}): {said}")
            time.sleep(0.1)  # the dialog takes the focus once mapped
            t2 = time.monotonic()
            press_enter()
            t3 = messages.wait_for(FIRST_ROW, t2)
            print(f"run {run + 1}: start to login {t1 - t0:.2f} s, Enter to the first grade row drawn {t3 - t2:.2f} s")
            if a.png and run == a.runs - 1:
                # At once: the picture shows what the window held when it was detected.
                subprocess.run(["import", "-window", "root", a.png], check=True)
        finally:
            p.terminate()
            p.wait()
            shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
