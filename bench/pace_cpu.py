#!/usr/bin/python3
"""An active node's CPU at a caller's pace, beside a plain server.

Usage: pace_cpu.py [--seconds N] [VINYLORN]

A telnet caller at the main menu presses a key that brings the menu back,
57 times a minute (a person reading it) and 2,800 times a minute (keys as
fast as a script sends them), for --seconds (default 30) at each pace. The
door's CPU time over that while (from /proc/PID/schedstat) is printed per
node-minute, beside that of a plain server in the same run that answers
each key with as many bytes as the door's redraw (a Python process: its
interpreter's own cost is part of its figure).

It prints figures and never fails: run it from a release build.
"""
import argparse
import os
import socket
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
from system_python import SYSTEM_PYTHON, run_under_system_python  # noqa: E402
run_under_system_python()

from boardlib import reach_menu  # noqa: E402
from doorlib import Door, TelnetCaller, listening_address  # noqa: E402

KEY = b"9"  # no choice of the main menu's: the menu again
PACES = (57, 2800)
PLAIN = "import socket, sys\n" \
        "listener = socket.socket(fileno=int(sys.argv[1]))\n" \
        "answer = b'x' * int(sys.argv[2])\n" \
        "peer, _ = listener.accept()\n" \
        "while peer.recv(1):\n" \
        "    peer.sendall(answer)\n"


def cpu_seconds(pid):
    with open(f"/proc/{pid}/schedstat") as stat:
        return int(stat.read().split()[0]) / 1e9


def read_quiet(sock, quiet=0.3):
    """Everything that comes until the line is quiet."""
    got = b""
    sock.settimeout(quiet)
    try:
        while data := sock.recv(65536):
            got += data
    except socket.timeout:
        pass
    return got


def read_count(sock, count):
    sock.settimeout(10)
    got = 0
    while got < count:
        data = sock.recv(65536)
        if not data:
            raise RuntimeError("the line closed before the redraw's last byte")
        got += len(data)


def at_pace(sock, pid, answer_bytes, per_minute, seconds):
    """CPU seconds per minute of pid while sock's keys come at per_minute."""
    start = cpu_seconds(pid)
    began = time.monotonic()
    keys = 0
    while time.monotonic() - began < seconds:
        sock.sendall(KEY)
        read_count(sock, answer_bytes)
        keys += 1
        pause = began + keys * 60.0 / per_minute - time.monotonic()
        if pause > 0:
            time.sleep(pause)
    used = cpu_seconds(pid) - start
    return used * 60.0 / (time.monotonic() - began), keys


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--seconds", type=float, default=30)
    parser.add_argument("binary", nargs="?", default=os.path.join(ROOT, "build", "vinylorn"))
    options = parser.parse_args()
    binary = os.path.abspath(options.binary)
    data = os.path.join(ROOT, "data")

    with Door(binary, data, ["--listen", "127.0.0.1:0", "--headless", "door.cfg"]) as door:
        with TelnetCaller(listening_address(door)) as caller:
            reach_menu(caller)
            line = caller.socket
            read_quiet(line)
            line.sendall(KEY)
            redraw = len(read_quiet(line))
            listener = socket.create_server(("127.0.0.1", 0))
            plain = subprocess.Popen([SYSTEM_PYTHON, "-c", PLAIN, str(listener.fileno()), str(redraw)],
                                     pass_fds=[listener.fileno()])
            try:
                with socket.create_connection(listener.getsockname()) as plain_line:
                    print(f"A key at the main menu that brings it back ({redraw} bytes over telnet), "
                          f"{options.seconds:.0f} s at each pace; CPU seconds per node-minute:")
                    for per_minute in PACES:
                        door_cpu, keys = at_pace(line, door.child.pid, redraw, per_minute, options.seconds)
                        plain_cpu, _ = at_pace(plain_line, plain.pid, redraw, per_minute, options.seconds)
                        print(f"  {per_minute:5d} keys a minute ({keys} keys): door {door_cpu:.4f} s, "
                              f"plain server {plain_cpu:.4f} s, {door_cpu / plain_cpu:.2f}x")
            finally:
                plain.kill()
                plain.wait()
                listener.close()


if __name__ == "__main__":
    main()
