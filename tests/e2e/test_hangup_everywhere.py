#!/usr/bin/python3
"""Hang-ups at every prompt: one scripted call, run again and again, each
time cut off (the caller's socket closed) at the next prompt it reaches.
Every run must end with exit status 0, the drop file written back and every
data file whole, holding exactly what was done before the cut."""
import concurrent.futures
import os

from doorlib import arguments, check, run_cases
from scripted_caller import Board, Integrity, Ledger

BINARY, DATA = arguments()
NODE = 1


def rating(value):
    """The vote and its rating, stored together once the rating is given."""
    def store(ledger, session):
        ledger.votes.append(session.record)
        ledger.ratings.append((session.record, value))
    return store


def comment(lines):
    return lambda ledger, session: ledger.comments.append((session.record, lines + [""] * (5 - len(lines))))


LISTING = {"title": "Cut Short", "artist": "The Hangups", "year": 1979, "genre": "Punk", "time": "31:02",
           "performers": ["Lena Wire \\ Vocals"], "songs": ["No Carrier", "Line Noise"]}

# (the prompt the door waits at, the keys the caller answers with, what
# the answer stores once the door has taken it)
SCRIPT = [
    ("enter", "\r", None),
    ("enter", "\r", None),
    ("main", "1", None),
    ("number", "5\r", None),
    ("page1", " ", None),
    ("record", "R", None),
    ("rating", "4", rating(4)),
    ("page1", " ", None),
    ("record", "C", None),
    ("comment_line", "Cut off mid-comment?\r", None),
    ("comment_line", "Not this time.\r", None),
    ("comment_line", "\r", None),
    ("save_comment", "S", comment(["Cut off mid-comment?", "Not this time."])),
    ("page1", " ", None),
    ("record", "*", None),
    ("enter", "\r", None),
    ("enter", "\r", None),
    ("page1", " ", None),
    ("record", "D", None),
    ("protocol", "\r", None),
    ("page1", " ", None),
    ("record", "Q", None),
    ("main", "A", None),
    ("title", LISTING["title"] + "\r", None),
    ("artist", LISTING["artist"] + "\r", None),
    ("year", "1979\r", None),
    ("genre", LISTING["genre"] + "\r", None),
    ("time", LISTING["time"] + "\r", None),
    ("performer", LISTING["performers"][0] + "\r", None),
    ("performer", "\r", None),
    ("song", LISTING["songs"][0] + "\r", None),
    ("song", LISTING["songs"][1] + "\r", None),
    ("song", "\r", None),
    ("save_listing", "S", lambda ledger, session: ledger.listings.append(LISTING)),
    ("main", "7", None),
    ("play", "Y", None),
    ("answer", "Nobody\r", None),
    ("again", "Y", None),
    ("answer", "Nobody Else\r", None),
    ("final", "Y", None),
    ("answer", "Still Nobody\r", None),
    ("another", "N", None),
    ("enter", "\r", lambda ledger, session: ledger.games.append((0, True))),
    ("main", "6", None),
    ("search", "Jazz\r", None),
    ("page1", " ", None),
    ("record", "Q", None),
    ("main", "Q", None),
]


def cut_at(cut):
    """Runs the script in a board of its own, hanging up at prompt number
    cut (none past the end); the verdict."""
    with Board(BINARY, DATA) as board:
        board.add_node(NODE)
        initial = board.file("music.dat")
        ledger = Ledger(NODE)
        session = board.call(NODE)
        where = "the end"
        problems = []
        try:
            for number, (state, keys, effect) in enumerate(SCRIPT):
                shown = session.wait_prompt()
                if shown != state:
                    problems.append(f"prompt {number}: {state} expected, {shown} came")
                    break
                if number == cut:
                    where = f"{number:2} {state}"
                    session.hang_up()
                    break
                session.send(keys)
                if effect:
                    effect(ledger, session)
        except AssertionError as error:
            problems.append(str(error))
        status = session.finish()
        lines = board.drop_file_lines(NODE)
        if status != 0:
            problems.append(f"exit status {status}")
        if lines is None:
            problems.append("DOOR.SYS was not written back")
        elif len(lines) != 52:
            problems.append(f"DOOR.SYS written back with {len(lines)} lines")
        problems += Integrity(board, initial, [ledger.as_dict()]).check()
        return where, status, "not written back" if lines is None else f"written back, {len(lines)} lines", problems


def every_cut_ends_cleanly():
    cuts = list(range(len(SCRIPT))) + [len(SCRIPT)]
    workers = min(8, os.cpu_count() or 1)
    with concurrent.futures.ProcessPoolExecutor(max_workers=workers) as pool:
        verdicts = list(pool.map(cut_at, cuts))
    print(f"hang-ups at {len(cuts) - 1} prompts and one call to its end:")
    for where, status, lines, problems in verdicts:
        verdict = "whole" if not problems else "; ".join(problems)
        print(f"  cut at {where:<16} exit {status}, DOOR.SYS {lines}, data {verdict}")
    check(all(not problems for *_, problems in verdicts), "a hang-up left a problem")


run_cases([every_cut_ends_cleanly])
