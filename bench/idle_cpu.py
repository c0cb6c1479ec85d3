#!/usr/bin/python3
"""CPU time an idle door uses while a remote caller sits at the main menu.

Usage: idle_cpu.py VINYLORN DATA_DIR [SECONDS] [--monitor]

Starts the door on a loopback listener with a copy of the sample data,
connects as a telnet caller, answers the terminal probe, presses Enter
through the opening screens, then waits at the main menu and prints the
CPU time the door process used meanwhile. A door that waits in poll()
uses well under 1% of one core; a spinning input loop uses 100%.

With --monitor, vinylorn-monitor (beside VINYLORN) is attached to the node
on a pseudo-terminal of 80x25 for the wait, and its CPU time is printed too.
"""
import os
import select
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


def attach_monitor(binary, work):
    """vinylorn-monitor on node 1, on a pseudo-terminal that is read as a terminal would."""
    import pexpect
    monitor = pexpect.spawn(os.path.join(os.path.dirname(binary), "vinylorn-monitor"), ["1"], cwd=work,
                            env=dict(os.environ, TERM="xterm-256color", LANG="C.UTF-8"),
                            dimensions=(25, 80), encoding=None)
    deadline = time.monotonic() + 10
    seen = b""
    while b"Other Commands" not in seen:
        if time.monotonic() > deadline:
            raise SystemExit("the monitor never showed the main menu")
        try:
            seen += monitor.read_nonblocking(65536, timeout=0.5)
        except pexpect.TIMEOUT:
            pass
    return monitor


def drain(monitor, seconds):
    """Reads what the monitor draws for seconds, as its terminal would."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        ready, _, _ = select.select([monitor.child_fd], [], [], max(0.0, deadline - time.monotonic()))
        if ready:
            os.read(monitor.child_fd, 65536)


def main():
    arguments = [argument for argument in sys.argv[1:] if argument != "--monitor"]
    with_monitor = len(arguments) != len(sys.argv) - 1
    if len(arguments) < 2:
        raise SystemExit(__doc__)
    binary, data = os.path.abspath(arguments[0]), arguments[1]
    seconds = float(arguments[2]) if len(arguments) > 2 else 20.0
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
            monitor = attach_monitor(binary, work) if with_monitor else None
            time.sleep(1)  # let the menu settle into its wait
            if monitor:
                drain(monitor, 6)  # past the monitor's notice of its detach key
            before, started = cpu_seconds(door.pid), time.monotonic()
            watched_before = cpu_seconds(monitor.pid) if monitor else 0.0
            if monitor:
                drain(monitor, seconds)
            else:
                time.sleep(seconds)
            used, elapsed = cpu_seconds(door.pid) - before, time.monotonic() - started
            print(f"idle at the main menu{' with a monitor attached' if monitor else ''}: {elapsed:.1f} s wall, "
                  f"{used:.3f} s CPU, {100.0 * used / elapsed:.2f}% of one core")
            if monitor:
                watched = cpu_seconds(monitor.pid) - watched_before
                print(f"the idle monitor: {watched:.3f} s CPU, {100.0 * watched / elapsed:.2f}% of one core")
                monitor.terminate(force=True)
            caller.close()
            status = door.wait(timeout=10)
            print(f"door exit status after the caller hung up: {status}")
        finally:
            if door.poll() is None:
                door.kill()
                door.wait()


if __name__ == "__main__":
    main()
