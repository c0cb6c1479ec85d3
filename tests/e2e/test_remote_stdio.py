#!/usr/bin/python3
"""A remote caller on standard input and output (a pseudo-terminal), with
the sample DOOR.SYS: the caller's own screen, the farewell and the drop file
written back."""
from doorlib import Door, arguments, check, crlf_lines, run_cases

BINARY, DATA = arguments()


def door_sys(line_count):
    with open(f"{DATA}/DOOR.SYS", "rb") as source:
        lines = source.read().decode("cp437").split("\r\n")[:52]
    return ("\r\n".join(lines[:line_count]) + "\r\n").encode("cp437")


def visit(door, ansi=True):
    """Start-up to the menu and Q, as every caller sees it."""
    door.wait_for(r"Vinylorn.*1\.0", timeout=20)
    door.wait_for(r"The Artists, Songs and Names listed in this database are copyrighted")
    door.wait_for(r"Press \(ENTER\) to Continue")
    door.send("\r")
    if ansi:
        door.wait_gone(r"The Artists, Songs")
    else:
        # A plain terminal's screen only scrolls: wait for the second pause.
        door.wait_received(" Press (ENTER) to Continue ", count=2)
    door.wait_for(r"Press \(ENTER\) to Continue")
    door.send("\r")
    door.wait_for(r"\[Q\]uit to BBS or \[A\]dd to Database :")
    door.send("Q")
    door.wait_for(r"Thank you for using Marrowick's Vinylorn")
    door.wait_for(r"Please wait while Vinyl Haven BBS reloads\.")
    status = door.wait_exit()
    check(status == 0, f"exit status {status}, not 0", door.terminal)


def ansi_caller_gets_positioned_colour_screens():
    with Door(BINARY, DATA, ["--stdio", "door.cfg"], encoding="cp437", answer_probe=True) as door:
        visit(door)
        received = door.terminal.received
        check(b"\x1b[6n" in received, "the terminal was not probed")
        check(b"\x1b[1;33;40m" in received, "no colour sequences for an ANSI caller")
        check(b"\x1b[23;" in received, "the menu prompt was not positioned on row 23")
        prompt_row = [n for n in range(1, 26) if "[Q]uit to BBS" in door.terminal.row(n)]
        check(not prompt_row or prompt_row == [23], f"menu prompt on rows {prompt_row}", door.terminal)
        lines = crlf_lines(door.file("DOOR.SYS"))
        check(len(lines) == 52, f"DOOR.SYS written back with {len(lines)} lines, not 52")
        check(lines[18] in ("59", "60"), f"minutes left {lines[18]!r}, not about 60")
        check(lines[9] == "JOHN DOE", f"caller name {lines[9]!r}")
        check(not door.exists("HNGWAY.ERR"), "an orderly run logged a failure")


def plain_caller_gets_text_without_escape_sequences():
    with Door(BINARY, DATA, ["--stdio", "door.cfg"], encoding="cp437", answer_probe=False) as door:
        visit(door, ansi=False)
        check(b"\x1b[6n" in door.terminal.received, "the terminal was not probed")
        after_probe = door.terminal.received.split(b"\x1b[6n")[-1]
        check(b"\x1b" not in after_probe, "a plain caller received escape sequences")


def drop_file_keeps_its_long_or_short_form():
    for given, written in ((31, 32), (33, 33), (52, 52)):
        with Door(BINARY, DATA, ["--stdio", "door.cfg"], encoding="cp437", answer_probe=True,
                  node_files={"DOOR.SYS": door_sys(given)}) as door:
            visit(door)
            lines = crlf_lines(door.file("DOOR.SYS"))
            check(len(lines) == written, f"{given} lines read, {len(lines)} written, not {written}")


run_cases([ansi_caller_gets_positioned_colour_screens, plain_caller_gets_text_without_escape_sequences,
           drop_file_keeps_its_long_or_short_form])
