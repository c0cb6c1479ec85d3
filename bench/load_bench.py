#!/usr/bin/python3
"""What a node costs under load, and how fast it answers.

Usage: load_bench.py [--seconds N] [--callers N] [--data DIR] [VINYLORN]

Runs the load test's callers (tests/e2e/scripted_caller.py): --callers
(default 32) callers walking the menus at random at once, each call a door
process of its own on its own socket, against one shared data folder, for
--seconds (default 60). Prints the CPU time the door processes used (from
the rusage of their reaped children) per node per minute, and, for a probe
caller on a node of its own with all those callers busy, the time from a
key at the main menu to the first byte of the door's answer, beside the
same time for a plain echo over a socket measured in the same run.

It prints figures and never fails: run it from a release build.
"""
import argparse
import concurrent.futures
import os
import resource
import select
import socket
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
from system_python import run_under_system_python  # noqa: E402
run_under_system_python()

from scripted_caller import WAIT_TAIL, Board, node_caller  # noqa: E402

# The key measured (the album search) and the answer that ends each step.
KEY = b"2"
SEARCH_PROMPT = b"to Search For : "
MAIN_MENU = b"Other Commands"
# Between two samples, so the probe is no load of its own.
PAUSE = 0.02
ECHO = "import socket, sys\n" \
       "peer = socket.socket(fileno=int(sys.argv[1]))\n" \
       "while data := peer.recv(4096):\n" \
       "    peer.sendall(data)\n"


def busy_node(binary, data, folder, node, deadline, seed):
    """One walking caller's node; its door processes' CPU and its own."""
    children = resource.getrusage(resource.RUSAGE_CHILDREN)
    own = resource.getrusage(resource.RUSAGE_SELF)
    started = time.monotonic()
    ledger = node_caller(binary, data, folder, node, deadline, seed)
    wall = time.monotonic() - started
    children_after = resource.getrusage(resource.RUSAGE_CHILDREN)
    own_after = resource.getrusage(resource.RUSAGE_SELF)
    return {
        "door_cpu": children_after.ru_utime + children_after.ru_stime - children.ru_utime - children.ru_stime,
        "caller_cpu": own_after.ru_utime + own_after.ru_stime - own.ru_utime - own.ru_stime,
        "wall": wall,
        "calls": ledger["sessions"],
        "actions": sum(ledger["actions"].values()),
        "problems": len(ledger["problems"]),
    }


def first_byte_seconds(sock, keys):
    """Sends keys and waits for the first byte back; the time between."""
    started = time.perf_counter()
    sock.sendall(keys)
    ready, _, _ = select.select([sock], [], [], 30)
    elapsed = time.perf_counter() - started
    if not ready:
        raise TimeoutError("no answer within 30 s")
    return elapsed


def read_answer(sock, text, received=b""):
    """Reads until the door waits for a reply again on a screen that shows text."""
    while not (text in received and WAIT_TAIL.search(received[-48:])):
        ready, _, _ = select.select([sock], [], [], 30)
        data = sock.recv(65536) if ready else b""
        if not data:
            raise TimeoutError(f"the door stopped before {text!r}")
        received += data


class EchoPeer:
    """A process that sends back what it gets over a socket: the plain
    operation beside the door's answer."""

    def __init__(self):
        self.sock, theirs = socket.socketpair()
        self.process = subprocess.Popen([sys.executable, "-c", ECHO, str(theirs.fileno())],
                                        pass_fds=[theirs.fileno()])
        theirs.close()

    def sample(self):
        elapsed = first_byte_seconds(self.sock, KEY)
        self.sock.recv(4096)
        return elapsed

    def close(self):
        self.sock.close()
        self.process.wait(timeout=10)


def probe(board, node, start, deadline):
    """Key-to-first-byte samples of the door at the main menu and of the
    echo, and what stopped the probe early if anything did."""
    door, echo, problem = [], [], None
    session = board.call(node)
    peer = EchoPeer()
    try:
        session.through_opening()
        sock = session.caller.socket
        time.sleep(max(0.0, start - time.monotonic()))
        while time.monotonic() < deadline:
            door.append(first_byte_seconds(sock, KEY))
            read_answer(sock, SEARCH_PROMPT)
            session.caller.send("\r")  # an empty reply: back to the main menu
            read_answer(sock, MAIN_MENU)
            echo.append(peer.sample())
            time.sleep(PAUSE)
        session.send("Q")
        session.finish()
    except (AssertionError, OSError) as error:
        problem = str(error).split("\n")[0]
    finally:
        session.close()
        peer.close()
    return door, echo, problem


def percentile(samples, fraction):
    ordered = sorted(samples)
    return ordered[min(len(ordered) - 1, int(fraction * len(ordered)))]


def milliseconds(samples):
    return statistics.median(samples) * 1e3, percentile(samples, 0.99) * 1e3


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--seconds", type=float, default=60.0)
    parser.add_argument("--callers", type=int, default=32)
    parser.add_argument("--data", default=os.path.join(ROOT, "data"))
    parser.add_argument("binary", nargs="?", default=os.path.join(ROOT, "build", "vinylorn"))
    options = parser.parse_args()
    binary, data = os.path.abspath(options.binary), os.path.abspath(options.data)
    callers = options.callers
    seed = int(time.time())

    with Board(binary, data) as board:
        for node in range(1, callers + 2):
            board.add_node(node)
        started = time.monotonic()
        deadline = started + options.seconds
        # The probe begins once every walking caller is on its way.
        probe_start = started + min(5.0, options.seconds / 4)
        with concurrent.futures.ProcessPoolExecutor(max_workers=callers) as pool:
            futures = [pool.submit(busy_node, binary, data, board.folder, node, deadline, seed)
                       for node in range(1, callers + 1)]
            door, echo, problem = probe(board, callers + 1, probe_start, deadline)
            nodes = [future.result(timeout=options.seconds + 300) for future in futures]

    minutes = sum(node["wall"] for node in nodes) / 60
    door_cpu = sum(node["door_cpu"] for node in nodes) / minutes
    caller_cpu = sum(node["caller_cpu"] for node in nodes) / minutes
    print(f"load: {callers} callers walking the menus for {options.seconds:.0f} s (seed {seed}): "
          f"{sum(n['calls'] for n in nodes)} calls, {sum(n['actions'] for n in nodes)} menu actions, "
          f"{sum(n['problems'] for n in nodes)} caller problems")
    print(f"door CPU: {door_cpu:.3f} s per node per minute ({100 * door_cpu / 60:.2f}% of a core); "
          f"for scale, the scripted caller's own (pyte): {caller_cpu:.3f} s per node per minute")
    if problem:
        print(f"the probe caller stopped early: {problem}")
    if not door or not echo:
        print("key to first byte: no samples")
        return
    door_median, door_p99 = milliseconds(door)
    echo_median, echo_p99 = milliseconds(echo)
    print(f"key at the main menu to the first byte of the answer, {callers} other callers busy, "
          f"{len(door)} samples:")
    print(f"  door: median {door_median:.3f} ms, 99th percentile {door_p99:.3f} ms")
    print(f"  plain echo over a socket: median {echo_median:.3f} ms, 99th percentile {echo_p99:.3f} ms")
    print(f"  ratio: median {door_median / echo_median:.1f}x, 99th percentile {door_p99 / echo_p99:.1f}x")


if __name__ == "__main__":
    main()
