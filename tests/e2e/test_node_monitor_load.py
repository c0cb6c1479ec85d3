#!/usr/bin/python3
"""Monitors never slow or change a call: the caller's bytes of a scripted
session are the same with two monitors attached (one killed with SIGKILL
half-way, one that stops reading for VINYLORN_MONITOR_STALL_SECONDS, 30 by
default) as without any. And 32 nodes at once each offer a socket, the
listing shows them all with their callers, a door killed with SIGKILL is
dropped from the listing with its socket, and no socket outlives its door."""
import contextlib
import os
import signal
import time

from doorlib import Closing, arguments, check, fail, run_cases
from monitorlib import Tmux, listing, monitor_binary
from scripted_caller import Board, caller_name

BINARY, DATA = arguments()
MONITOR = monitor_binary(BINARY)
STALL_SECONDS = float(os.environ.get("VINYLORN_MONITOR_STALL_SECONDS", "30"))
RECORDS = 12
NODES = 32


def expect(session, wanted):
    state = session.wait_prompt()
    if state != wanted:
        fail(f"expected the {wanted} prompt, not {state}", session.terminal)


def browse(session, records, halfway=lambda: None):
    """Record 1 and the next ones, both pages each, back to the main menu."""
    session.send("1")
    expect(session, "number")
    session.send("1\r")
    for number in range(records):
        if number == records // 2:
            halfway()
        expect(session, "page1")
        session.send("x")
        expect(session, "record")
        session.send("n" if number < records - 1 else "q")
    expect(session, "main")


def wait_for_socket(board, node):
    path = os.path.join(board.folder, "monitor", f"node{node}.sock")
    deadline = time.monotonic() + 15
    while not os.path.exists(path):
        check(time.monotonic() < deadline, f"no socket {path}")
        time.sleep(0.05)


def caller_rows(session):
    return [row.rstrip() for row in session.terminal.display[:23]]


def pane_shows_caller(tmux, pane, session, timeout=15):
    tmux.wait_for(pane, lambda rows: [row.rstrip() for row in rows[:23]] == caller_rows(session),
                  f"the caller's screen on {pane}", timeout=timeout,
                  show=lambda: "caller:\n" + "\n".join(caller_rows(session)))


def call(board, options, watch=None):
    """A scripted call; its caller's bytes, the seconds the browse took."""
    session = board.call(1, options)
    session.through_opening()
    if watch:
        watch.started(session)
    started = time.monotonic()
    browse(session, RECORDS, halfway=(lambda: watch.halfway(session)) if watch else lambda: None)
    took = time.monotonic() - started
    if watch:
        watch.finished(session)
    session.send("Q")
    check(session.finish() == 0, "the call did not end with status 0", session.terminal)
    return session.terminal.received, took


class TwoMonitors(Closing):
    """One killed half-way, one stopped while the caller browses."""

    def __init__(self, board):
        self.board = board
        self.tmux = Tmux("vinylorn-monitor-load")

    def started(self, session):
        wait_for_socket(self.board, 1)
        for pane in ("killed", "stalled"):
            self.tmux.start(pane, [MONITOR, "1"], self.board.folder)
        for pane in ("killed", "stalled"):
            pane_shows_caller(self.tmux, pane, session)
        self.stopped = self.tmux.command_pid("stalled", self.board.folder)
        os.kill(self.stopped, signal.SIGSTOP)
        self.stopped_at = time.monotonic()

    def halfway(self, session):
        os.kill(self.tmux.command_pid("killed", self.board.folder), signal.SIGKILL)

    def finished(self, session):
        time.sleep(max(0.0, self.stopped_at + STALL_SECONDS - time.monotonic()))
        os.kill(self.stopped, signal.SIGCONT)
        # Caught up: the screen now, not the pages it missed.
        pane_shows_caller(self.tmux, "stalled", session)

    def close(self):
        self.tmux.close()


def monitors_change_nothing_for_the_caller():
    with Board(BINARY, DATA) as board, TwoMonitors(board) as watch:
        board.add_node(1)
        alone, alone_took = call(board, ["--no-monitor"])
        watched, watched_took = call(board, [], watch)
        print(f"     browse of {RECORDS} records: {alone_took:.2f} s without monitors, {watched_took:.2f} s with "
              f"two ({watched_took / alone_took:.2f}x)")
        check(len(alone) > 10000, "the scripted call sent little")
        if alone != watched:
            at = next(i for i, (a, b) in enumerate(zip(alone, watched)) if a != b) if min(len(alone), len(watched)) else 0
            fail(f"the caller's bytes differ at {at}: {alone[at:at + 60]!r} / {watched[at:at + 60]!r}")


def sockets(board):
    folder = os.path.join(board.folder, "monitor")
    return sorted(name for name in os.listdir(folder) if name.endswith((".sock", ".status")))


def thirty_two_nodes_listed_and_cleaned_up():
    with Board(BINARY, DATA) as board, contextlib.ExitStack() as calls:
        sessions = {}
        for node in range(1, NODES + 1):
            board.add_node(node)
            sessions[node] = calls.enter_context(board.call(node))
        folder = os.path.join(board.folder, "monitor")
        deadline = time.monotonic() + 30
        while True:
            nodes = listing(MONITOR, folder)
            if len(nodes) == NODES and all("caller" in node for node in nodes):
                break
            check(time.monotonic() < deadline, f"the listing shows {len(nodes)} of {NODES} nodes")
            time.sleep(0.2)
        check([node["node"] for node in nodes] == list(range(1, NODES + 1)), f"nodes listed: {nodes}")
        for node in nodes:
            check(node["caller"] == caller_name(node["node"]), f"node {node['node']}: {node['caller']}")
            check(node["socket"].endswith(f"node{node['node']}.sock"), f"node {node['node']}: {node['socket']}")
        check(len([name for name in sockets(board) if name.endswith(".sock")]) == NODES, f"{sockets(board)}")

        # A door killed outright leaves its socket; the listing drops it and removes it.
        sessions[7].process.kill()
        sessions[7].process.wait()
        check("node7.sock" in sockets(board), "a killed door left no socket to clean")
        after = listing(MONITOR, folder)
        check([node["node"] for node in after] == [n for n in range(1, NODES + 1) if n != 7], f"after kill: {after}")
        check("node7.sock" not in sockets(board) and "node7.status" not in sockets(board), f"{sockets(board)}")

        for node, session in sessions.items():
            if node != 7:
                session.hang_up()
                check(session.finish() == 0, f"node {node} did not end with status 0")
        check(sockets(board) == [], f"left behind: {sockets(board)}")
        check(listing(MONITOR, folder) == [], "the listing still shows nodes")


run_cases([monitors_change_nothing_for_the_caller, thirty_two_nodes_listed_and_cleaned_up])
