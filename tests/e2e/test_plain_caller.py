#!/usr/bin/python3
"""A caller without ANSI over telnet: DOOR.SYS says "NG" and the terminal
never answers the cursor-position request. The sample .asc screens, plain
text without escape sequences, the plain pause prompt, the menu prompt on
a line of its own, each screen file from the start of a line, and the
record pages as lines of text, each field on its own with its label."""
import re
import time

from doorlib import Door, TelnetCaller, arguments, listening_address, check, fail, run_cases

BINARY, DATA = arguments()

PLAIN_PAUSE = b" " * 27 + b" Press (ENTER) to Continue "
# The terminal probe: the device attributes, then the cursor position in the far corner.
PROBE = b"\x1b[c\x1b[255;255H\x1b[6n"


def plain_door_sys():
    with open(f"{DATA}/DOOR.SYS", "rb") as source:
        lines = source.read().split(b"\r\n")
    lines[19] = b"NG"
    return b"\r\n".join(lines)


def wait_received(caller, text, count=1, timeout=15):
    deadline = time.monotonic() + timeout
    while caller.terminal.received.count(text) < count:
        if time.monotonic() > deadline or not caller.pump(0.2):
            fail(f"{text!r} x{count} did not arrive", caller.terminal)


def lines_stand_alone(caller, lines, what):
    """Each of the lines is a row of the caller's screen by itself."""
    rows = [row.rstrip() for row in caller.terminal.rows()]
    for line in lines:
        check(line in rows, f"{what}: {line!r} is no line of its own", caller.terminal)


def plain_caller_reads_the_screens_as_text():
    with (Door(BINARY, DATA, ["--listen", "127.0.0.1:0", "--headless", "door.cfg"],
               node_files={"DOOR.SYS": plain_door_sys()}) as door,
          TelnetCaller(listening_address(door), answer_probe=False) as caller):
        wait_received(caller, PLAIN_PAUSE, timeout=25)
        caller.send("\r")
        wait_received(caller, PLAIN_PAUSE, count=2)
        caller.send("\r")
        caller.wait_for(r"\[Q\]uit to BBS or \[A\]dd to Database :")
        rows = caller.terminal.rows()
        prompt = next(n for n, row in enumerate(rows) if "[Q]uit to BBS" in row)
        check(rows[prompt].startswith("\u25a0 Other Commands") and rows[prompt].rstrip().endswith("Database :"),
              "the menu prompt shares its line with the menu screen", caller.terminal)
        check(re.fullmatch(r"\+=+\+ *", rows[prompt - 1]), "the menu's bottom border is not intact",
              caller.terminal)
        check(any(row.startswith("+== * Vinylorn . Main Menu ===") for row in rows),
              "the menu screen does not start on a line of its own", caller.terminal)

        caller.send("1")
        caller.wait_for(r"Enter Record Number to Start:")
        caller.send("1\r")
        wait_received(caller, b"TEO MACERO \\ PRODUCER")
        caller.wait_for(r"Press any key for the track list")
        page_1 = ["Vinylorn Music Database - Record Page 1 of 2", "Record #     : 1", "Album/Title  : Kind of Blue",
                  "Artist/Group : Miles Davis", "Released     : 1959", "Genre        : Jazz",
                  "Running Time : 45:44", "Performers - and what they do", "1  MILES DAVIS \\ TRUMPET"]
        lines_stand_alone(caller, page_1, "page 1")
        caller.send(" ")
        wait_received(caller, b"[Q]uit : ")
        page_2 = ["Vinylorn Music Database - Record Page 2 of 2", "Album/Title  : Kind of Blue", "Tracks",
                  "1  SO WHAT", "2  FREDDIE FREELOADER", "5  FLAMENCO SKETCHES"]
        lines_stand_alone(caller, page_2, "page 2")
        menu = next(row for row in caller.terminal.rows() if "[Q]uit :" in row)
        check(menu.startswith("[P]revious [N]ext"), "the record menu shares its line", caller.terminal)
        caller.send("Q")
        caller.wait_for(r"\[Q\]uit to BBS")
        wait_received(caller, b"Database : ", count=2)
        caller.send("Q")
        caller.wait_for(r"Thank you for using Marrowick's Vinylorn")
        caller.wait_closed()
        received = caller.terminal.received
        check(re.findall(rb"\x1b\[[0-9;]*.", received) == [b"\x1b[c", b"\x1b[255;255H", b"\x1b[6n"] * 2,
              "a plain caller received escape sequences other than the two probes")
        check(b"\x1b" not in received.replace(PROBE, b""), "a stray escape character reached the caller")
        check(b"\x1a" not in received, "a screen file's end-of-file mark reached the caller")
        status = door.wait_exit()
        check(status == 0, f"exit status {status}, not 0", door.terminal)


run_cases([plain_caller_reads_the_screens_as_text])
