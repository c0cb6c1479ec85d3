#!/usr/bin/python3
"""A full disk: the board's folder on a tmpfs with no page left. Every
append and rewrite the caller starts fails with the failure report, error
61 in HNGWAY.ERR, and leaves every data file and the drop file whole and
what was already stored unchanged.

The failure log already holds one line, as on a board that has run a
while, so its page has room for the new lines. Without mount (not root),
a file-size limit stands in for the full disk in the listing case only."""
import contextlib
import os
import re
import resource
import signal
import subprocess

from doorlib import arguments, check, run_cases, temporary_folder
from scripted_caller import MUSIC_SIZE, Board, CallerGone, Integrity, Ledger

BINARY, DATA = arguments()
NODE = 1
EARLIER_FAILURE = b"Hingeway: ERROR #  53  in Line 30  ON 12-01-2026 AT 09:00:00\r\n"
FAILURE_LINE = re.compile(r"^Hingeway: ERROR #  61  in Line \d+  ON \d\d-\d\d-\d{4} AT \d\d:\d\d:\d\d$")


def mountable():
    with temporary_folder("vinylorn-mount-") as folder:
        if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", folder],
                          capture_output=True).returncode != 0:
            return False
        subprocess.run(["umount", folder], check=True)
        return True


@contextlib.contextmanager
def tmpfs(size):
    """A folder with a tmpfs of size mounted on it, for a with block."""
    with temporary_folder("vinylorn-full-") as folder:
        subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={size}", "tmpfs", folder], check=True)
        try:
            yield folder
        finally:
            subprocess.run(["umount", "-l", folder])


@contextlib.contextmanager
def full_board():
    """A board on a tmpfs just big enough for it, then filled to the last page."""
    with tmpfs("1m") as folder:
        board = Board(BINARY, DATA, folder=folder)
        board.add_node(NODE)
        with open(os.path.join(folder, "HNGWAY.ERR"), "wb") as log:
            log.write(EARLIER_FAILURE)
        with open(os.path.join(folder, "filler"), "wb", buffering=0) as filler:
            for size in (65536, 4096, 1):
                with contextlib.suppress(OSError):
                    while True:
                        filler.write(b"\0" * size)
        yield board


def add_listing(session, title):
    """From the main menu: a listing saved; the prompt that follows."""
    session.send("A")
    for state, reply in [("title", title), ("artist", "Disk Full"), ("year", "1999"), ("genre", "Noise"),
                         ("time", "1:01"), ("performer", "Nobody \\ Nothing"), ("performer", ""), ("song", "ENOSPC"),
                         ("song", "")]:
        shown = session.wait_prompt()
        check(shown == state, f"{state} prompt expected, {shown} came", session.terminal)
        session.send(reply + "\r")
    check(session.wait_prompt() == "save_listing", "no save prompt", session.terminal)
    session.send("S")
    return session.wait_prompt()


def to_record_menu(session):
    session.send("1")
    check(session.wait_prompt() == "number", "no record number prompt", session.terminal)
    session.send("3\r")
    check(session.wait_prompt() == "page1", "no record page", session.terminal)
    session.send(" ")
    check(session.wait_prompt() == "record", "no record menu", session.terminal)


def rate(session, stored):
    to_record_menu(session)
    session.send("R")
    session.wait_prompt()


def comment(session, stored):
    to_record_menu(session)
    session.send("C")
    for reply in ("No room", ""):
        check(session.wait_prompt() == "comment_line", "no comment line prompt", session.terminal)
        session.send(reply + "\r")
    check(session.wait_prompt() == "save_comment", "no save prompt", session.terminal)
    session.send("S")
    session.wait_prompt()


def trivia(session, stored):
    session.send("7")
    session.wait_prompt()


def quit_call(session, stored):
    session.send("Q")
    session.wait_prompt()


def listings_until_full(session, stored):
    """Listings until one does not fit; stored: the titles that did."""
    for number in range(1, 10):
        title = f"Full Disk {number}"
        if add_listing(session, title) != "main":
            break
        stored.append(title)


def run_case(board, action):
    """One call that does action on the full disk; its exit status, the new
    lines of HNGWAY.ERR and the problems found."""
    drop_file_before = open(board.drop_file_path(NODE), "rb").read()
    music_before = board.file("music.dat")
    session = board.call(NODE)
    stored = []
    try:
        session.through_opening()
        action(session, stored)
        failed_quietly = None
    except CallerGone:
        failed_quietly = True
    status = session.finish()
    log = board.file("HNGWAY.ERR").decode("cp437").split("\r\n")
    new_lines = [line for line in log[1:] if line]
    problems = []
    if not failed_quietly:
        problems.append("the call went on on a full disk")
    if status in (0, "hung"):
        problems.append(f"exit status {status}: the failure was not reported")
    if len(new_lines) != 1 or not FAILURE_LINE.match(new_lines[0]):
        problems.append(f"HNGWAY.ERR: {new_lines!r}")
    if open(board.drop_file_path(NODE), "rb").read() != drop_file_before:
        problems.append("DOOR.SYS changed")
    ledger = Ledger(NODE)
    ledger.listings = [{"title": title, "artist": "Disk Full", "year": 1999, "genre": "Noise", "time": "1:01",
                        "performers": ["Nobody \\ Nothing"], "songs": ["ENOSPC"]} for title in stored]
    problems += Integrity(board, music_before, [ledger.as_dict()]).check_without_log()
    stray = [name for name in os.listdir(board.folder) if name.endswith(".tmp")]
    if stray:
        problems.append(f"left behind: {stray}")
    return status, new_lines, problems, stored


CASES = [
    ("add listings", listings_until_full),
    ("rate a record", rate),
    ("save a comment", comment),
    ("play trivia", trivia),
    ("quit (DOOR.SYS rewritten)", quit_call),
]


def failures_on_a_full_disk_are_reported_and_damage_nothing():
    if not mountable():
        print("no tmpfs mount here (not root): the file-size limit stands in")
        return file_size_limit_stands_in()
    failed = False
    for name, action in CASES:
        with full_board() as board:
            status, lines, problems, stored = run_case(board, action)
        fitted = f" ({len(stored)} fitted before the disk was full)" if stored else ""
        print(f"full disk, {name}{fitted}: exit status {status}; HNGWAY.ERR + {lines!r}; "
              f"{'data and drop file whole' if not problems else '; '.join(problems)}")
        failed = failed or bool(problems)
    check(not failed, "a full disk did damage or went unreported")


def file_size_limit_stands_in():
    with Board(BINARY, DATA) as board:
        board.add_node(NODE)
        with open(os.path.join(board.folder, "HNGWAY.ERR"), "wb") as log:
            log.write(EARLIER_FAILURE)
        limit = len(board.file("music.dat")) + MUSIC_SIZE * 5 // 2

        def limited():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))

        original_call = board.call
        board.call = lambda node: original_call(node, preexec_fn=limited)
        status, lines, problems, _ = run_case(board, listings_until_full)
        print(f"file-size limit, add listings: exit status {status}; HNGWAY.ERR + {lines!r}; "
              f"{'data and drop file whole' if not problems else '; '.join(problems)}")
        check(not problems, "the file-size limit did damage or went unreported")


run_cases([failures_on_a_full_disk_are_reported_and_damage_nothing])
