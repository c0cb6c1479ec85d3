#!/usr/bin/python3
"""The time from a listing added on a member board (1/101) until it is in
the other member's music.dat (1/102), through the coordinator (1/100) and
three binkd on loopback: net send, binkd's call, net toss and forwarding,
binkd's call, net toss. Beside it, in the same run, a plain file of the same
size carried the same way by the same binkd (flow files written by hand,
moved on by hand), which holds the same waits for binkd's rescan of its
outbound; the difference is what the league adds.

    python3 bench/league_latency.py [build/vinylorn] [rounds]"""
import os
import shutil
import statistics
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
ROUNDS = int(sys.argv[2]) if len(sys.argv) > 2 else 5
sys.argv[1:] = [sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "vinylorn"),
                os.path.join(ROOT, "data")]
from leaguelib import make_league  # noqa: E402
from test_concurrent_deletion import album  # noqa: E402


def wait_inbound(board, name):
    path = os.path.join(board.folder, "inbound", name)
    while not os.path.exists(path):
        time.sleep(0.01)
    return path


def attach(board, to, path):
    flow = os.path.join(board.folder, "outb", f"{1:04x}{to.node:04x}.flo")
    with open(flow, "a") as out:
        out.write(f"^{path}\n")


def league_round(a, b, c, number):
    with open(os.path.join(b.folder, "music.dat"), "ab") as out:
        out.write(album(f"Latency {number}"))
    start = time.monotonic()
    b.tool("net", "send")
    while not [n for n in os.listdir(os.path.join(a.folder, "inbound")) if n.endswith(".vlp")]:
        time.sleep(0.01)
    a.tool("net", "toss")
    while not [n for n in os.listdir(os.path.join(c.folder, "inbound")) if n.endswith(".vlp")]:
        time.sleep(0.01)
    c.tool("net", "toss")
    elapsed = time.monotonic() - start
    assert f"Latency {number}" in c.albums(), "the listing did not reach 1/102"
    return elapsed


def plain_round(a, b, c, number, size):
    name = f"plain{number}.dat"
    path = os.path.join(b.folder, name)
    with open(path, "wb") as out:
        out.write(b"x" * size)
    start = time.monotonic()
    attach(b, a, path)
    arrived = wait_inbound(a, name)
    moved = os.path.join(a.folder, name)
    shutil.move(arrived, moved)
    attach(a, c, moved)
    os.remove(wait_inbound(c, name))
    return time.monotonic() - start


def main():
    a, b, c = make_league(sys.argv[1], sys.argv[2], [100, 101, 102])
    try:
        a.start_binkd([b, c])
        b.start_binkd([a])
        c.start_binkd([a])
        league_times, plain_times = [], []
        for number in range(ROUNDS):
            league_times.append(league_round(a, b, c, number))
            plain_times.append(plain_round(a, b, c, number, len(album(""))))
        league_median, plain_median = statistics.median(league_times), statistics.median(plain_times)
        print(f"listing on 1/101 to 1/102's music.dat through three binkd: median {league_median:.2f} s "
              f"over {ROUNDS} rounds ({min(league_times):.2f} to {max(league_times):.2f})")
        print(f"a plain file carried the same way: median {plain_median:.2f} s "
              f"({min(plain_times):.2f} to {max(plain_times):.2f})")
        print(f"ratio {league_median / plain_median:.2f}x; the league adds {league_median - plain_median:+.2f} s")
    finally:
        for board in (a, b, c):
            board.close()


main()
