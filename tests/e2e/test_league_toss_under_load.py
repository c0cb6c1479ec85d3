#!/usr/bin/python3
"""vinylorn-db net toss applies a large packet from another board (thousands
of listings and comments) while 8 callers on the board vote, comment and add
listings: nothing any of them stored is lost, no record is torn, every vote
and comment is on the album it was given for, and the other board's albums
and comments are all there."""
import concurrent.futures
import os
import struct
import threading
import time

from doorlib import arguments, check, run_cases
from leaguelib import make_league
from scripted_caller import COMMENT_SIZE
from test_concurrent_deletion import ALBUMS, NODES, album, check_files, run_node

BINARY, DATA = arguments()
SECONDS = float(os.environ.get("VINYLORN_CONCURRENCY_SECONDS", "15"))
REMOTE = 3000
REMOTE_CALLER = "REMOTE CALLER"


def remote_comment(number, title):
    """The other board's caller's comment on its record number."""
    data = bytearray(b" " * COMMENT_SIZE)
    data[0:len(REMOTE_CALLER)] = REMOTE_CALLER.encode("cp437")
    struct.pack_into("<d", data, 30, float(number))
    line = f"About {title}".encode("cp437")
    data[38:38 + len(line)] = line
    return bytes(data)


class NoSysop:
    """Nobody deletes albums or removes comments in this run."""
    deleted, removed = [], set()


def toss_while_callers_work():
    coordinator, board = make_league(BINARY, DATA, [100, 101])
    try:
        remote_titles = [f"Remote {number:04}" for number in range(1, REMOTE + 1)]
        with open(os.path.join(coordinator.folder, "music.dat"), "wb") as out:
            out.write(b"".join(album(title) for title in remote_titles))
        with open(os.path.join(coordinator.folder, "comments.dat"), "wb") as out:
            out.write(b"".join(remote_comment(number, title) for number, title in enumerate(remote_titles, 1)))
        coordinator.tool("net", "send")
        spool = os.path.join(coordinator.folder, "league.out", "21-1-101")
        for name in os.listdir(spool):
            os.replace(os.path.join(spool, name), os.path.join(board.folder, "inbound", name))

        local_titles = [f"Album {number:03}" for number in range(1, ALBUMS + 1)]
        with open(os.path.join(board.folder, "music.dat"), "wb") as out:
            out.write(b"".join(album(title) for title in local_titles))
        for node in range(1, NODES + 1):
            board.add_node(node)
        seed = int(os.environ.get("VINYLORN_CONCURRENCY_SEED", str(int(time.time()))))
        deadline = time.monotonic() + SECONDS
        tossed = {}

        def toss():
            time.sleep(1)
            tossed["result"] = board.tool("net", "toss", check_status=False)
            tossed["within"] = time.monotonic() < deadline

        tosser = threading.Thread(target=toss)
        tosser.start()
        with concurrent.futures.ProcessPoolExecutor(max_workers=NODES) as pool:
            futures = [pool.submit(run_node, board, node, deadline, seed) for node in range(1, NODES + 1)]
            ledgers = [future.result(timeout=SECONDS + 300) for future in futures]
        tosser.join()
        result = tossed["result"]
        check(result.returncode == 0 and b"1 packets taken" in result.stdout,
              f"net toss: {result.returncode} {result.stdout!r} {result.stderr!r}")

        # The other board's albums count as listings, and its comments as
        # those of a caller named with the board.
        remote = {"name": f"{REMOTE_CALLER} @1/100", "votes": [], "listings": remote_titles, "problems": [],
                  "comments": [(title, f"About {title}") for title in remote_titles]}
        problems = [problem for ledger in ledgers for problem in ledger["problems"]]
        problems += check_files(board, local_titles, ledgers + [remote], NoSysop)
        votes = sum(len(ledger["votes"]) for ledger in ledgers)
        comments = sum(len(ledger["comments"]) for ledger in ledgers)
        listings = sum(len(ledger["listings"]) for ledger in ledgers)
        print(f"{NODES} callers for {SECONDS:g} s (seed {seed}): {votes} votes, {comments} comments, "
              f"{listings} listings; the toss of {REMOTE} listings and comments ended "
              f"{'while they called' if tossed['within'] else 'after them'}")
        for problem in problems[:20]:
            print(problem)
        check(not problems, f"{len(problems)} problems")
        check(not board.file("HNGWAY.ERR"), "HNGWAY.ERR: " + board.file("HNGWAY.ERR").decode("cp437"))
    finally:
        coordinator.close()
        board.close()


run_cases([toss_while_callers_work])
