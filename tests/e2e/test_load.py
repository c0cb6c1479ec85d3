#!/usr/bin/python3
"""Many callers at once: a door process per call, each over its own socket,
against one shared data folder, every caller walking the menus at random
for a bounded time (downloads with rz among it, each checked to carry the
record on the caller's screen); then every data file is checked against
what the callers did. VINYLORN_LOAD_SECONDS (default 30) and
VINYLORN_LOAD_CALLERS (default 32) size the run; VINYLORN_LOAD_SEED
(default 1, printed) picks the callers' walks, so a run that found a
problem can be walked again."""
import concurrent.futures
import os
import time

from doorlib import arguments, check, run_cases
from scripted_caller import Board, Integrity, node_caller

BINARY, DATA = arguments()
SECONDS = float(os.environ.get("VINYLORN_LOAD_SECONDS", "30"))
CALLERS = int(os.environ.get("VINYLORN_LOAD_CALLERS", "32"))


def callers_keep_every_record_whole():
    with Board(BINARY, DATA) as board:
        for node in range(1, CALLERS + 1):
            board.add_node(node)
        initial = board.file("music.dat")
        seed = int(os.environ.get("VINYLORN_LOAD_SEED", "1"))
        started = time.monotonic()
        deadline = started + SECONDS
        with concurrent.futures.ProcessPoolExecutor(max_workers=CALLERS) as pool:
            futures = [pool.submit(node_caller, BINARY, DATA, board.folder, node, deadline, seed)
                       for node in range(1, CALLERS + 1)]
            ledgers = [future.result(timeout=SECONDS + 300) for future in futures]
        elapsed = time.monotonic() - started

        integrity = Integrity(board, initial, ledgers)
        problems = integrity.check()
        actions = {}
        for ledger in ledgers:
            for action, count in ledger["actions"].items():
                actions[action] = actions.get(action, 0) + count
        sessions = sum(ledger["sessions"] for ledger in ledgers)
        print(f"load: {CALLERS} callers for {elapsed:.0f} s (seed {seed}): {sessions} calls, "
              f"{sum(actions.values())} menu actions")
        print("  actions: " + ", ".join(f"{name} {count}" for name, count in sorted(actions.items())))
        print("  data files: " + ", ".join(f"{name} {value}" for name, value in integrity.figures.items()))
        caller_problems = [f"node {ledger['node']}: {problem}" for ledger in ledgers for problem in ledger["problems"]]
        print(f"  lost or doubled: {len(problems)} integrity problems, {len(caller_problems)} caller problems")
        for problem in (problems + caller_problems)[:20]:
            print("   - " + problem)
        left = [entry for entry in os.listdir(board.folder) if entry.startswith("download-") or entry.endswith(".rec")]
        check(not left, f"downloads left {left} in the data folder")
        check(not problems and not caller_problems, "the load run found problems")
        check(sessions >= CALLERS, f"only {sessions} calls for {CALLERS} callers")


run_cases([callers_keep_every_record_whole])
