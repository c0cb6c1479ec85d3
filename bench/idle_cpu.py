#!/usr/bin/python3
"""CPU time an idle door uses while a remote caller sits at the main menu.

Usage: idle_cpu.py VINYLORN DATA_DIR [SECONDS]

Starts the door on a loopback listener with a copy of the sample data,
connects as a telnet caller, answers the terminal probe, presses Enter
through the opening screens, then waits at the main menu and prints the
CPU time the door process used meanwhile. A door that waits in poll()
uses well under 1% of one core; a spinning input loop uses 100%.
"""
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time

MENU = b"Other Commands"
PROBE = b"\x1b[6n"


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    ticks = os.sysconf("SC_CLK_TCK")
    return (int(fields[11]) + int(fields[12])) / ticks  # utime + stime


def connect(port, deadline):
    while True:
        try:
            return socket.create_connection(("127.0.0.1", port), timeout=1)
        except OSError:
            if time.monotonic() > deadline:
                raise
            time.sleep(0.1)


def reach_menu(caller, deadline):
    seen = b""
    answered = False
    caller.settimeout(0.5)
    while MENU not in seen:
        if time.monotonic() > deadline:
            raise SystemExit("the main menu never came; last bytes: %r" % seen[-300:])
        try:
            chunk = caller.recv(65536)
        except socket.timeout:
            # A pause waits for Enter; pressing it at the menu would be a reply.
            caller.sendall(b"\r")
            continue
        if not chunk:
            raise SystemExit("the door hung up before the main menu")
        seen += chunk
        if PROBE in seen and not answered:
            caller.sendall(b"\x1b[24;80R")
            answered = True


def main():
    if len(sys.argv) < 3:
        raise SystemExit(__doc__)
    binary, data = os.path.abspath(sys.argv[1]), sys.argv[2]
    seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 20.0
    with tempfile.TemporaryDirectory() as work:
        shutil.copytree(data, work, dirs_exist_ok=True)
        port = free_port()
        door = subprocess.Popen(
            [binary, "--headless", "--listen", f"127.0.0.1:{port}", "door.cfg"],
            cwd=work, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        try:
            deadline = time.monotonic() + 30
            caller = connect(port, deadline)
            reach_menu(caller, deadline)
            time.sleep(1)  # let the menu settle into its wait
            before, started = cpu_seconds(door.pid), time.monotonic()
            time.sleep(seconds)
            used, elapsed = cpu_seconds(door.pid) - before, time.monotonic() - started
            print(f"idle at the main menu: {elapsed:.1f} s wall, {used:.3f} s CPU, "
                  f"{100.0 * used / elapsed:.2f}% of one core")
            caller.close()
            status = door.wait(timeout=10)
            print(f"door exit status after the caller hung up: {status}")
        finally:
            if door.poll() is None:
                door.kill()
                door.wait()


if __name__ == "__main__":
    main()
