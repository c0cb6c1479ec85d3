#!/usr/bin/python3
"""A caller without ANSI over telnet: DOOR.SYS says "NG" and the terminal
never answers the cursor-position request. The sample .asc screens, plain
text without escape sequences, the plain pause prompt, the menu prompt on
a line of its own and the record pages as fields following one another."""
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

        caller.send("1")
        caller.wait_for(r"Enter Record Number to Start:")
        caller.send("1\r")
        wait_received(caller, b"TEO MACERO \\ PRODUCER")
        caller.send(" ")
        wait_received(caller, b"[Q]uit : ")
        received = caller.terminal.received
        page_1 = b"\r\n 1\r\nKind of Blue\r\nMiles Davis\r\n1959\r\nJazz" + b" " * 11 + b"\r\n45:44\r\n\r\nMILES DAVIS"
        check(page_1 in received, "page 1: the fields do not stand one to a line")
        page_2 = b" 1Kind of BlueMiles Davis1959Jazz" + b" " * 11 + b"45:44SO WHAT" + b" " * 23 + b"FREDDIE"
        check(page_2 in received, "page 2: the fields do not follow one another")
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
