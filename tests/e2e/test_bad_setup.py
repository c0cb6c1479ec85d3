#!/usr/bin/python3
"""Set-up errors end the run before anything reaches the caller, with the
right line in HNGWAY.ERR and a non-zero status."""
import re

from doorlib import Door, arguments, check, run_cases

BINARY, DATA = arguments()

CONFIG = "DOOR.SYS\r\nVinyl Haven BBS\r\nAda\r\nMarrowick\r\n"


def logged(code, location):
    return re.compile(rf"^Hingeway: ERROR # {code:>3}  in Line {location:>2}  ON \d\d-\d\d-\d{{4}} AT \d\d:\d\d:\d\d\r\n$")


CASES = [
    # (name, files in the node folder (None removes), command line, log line or None)
    ("missing configuration", {"door.cfg": None}, ["door.cfg"], logged(53, 10)),
    ("three-line configuration", {"door.cfg": b"DOOR.SYS\r\nVinyl Haven BBS\r\nAda\r\n"}, ["door.cfg"],
     logged(62, 10)),
    ("unknown drop-file name", {"door.cfg": CONFIG.replace("DOOR.SYS", "EXITINFO.BBS").encode()}, ["door.cfg"],
     None),
    ("missing DOOR.SYS", {"DOOR.SYS": None}, ["door.cfg"], logged(53, 30)),
    ("no configuration named", {}, [], None),
]


def each_set_up_error_ends_as_specified():
    for name, files, words, log in CASES:
        door = Door(BINARY, DATA, ["--stdio", *words], encoding="cp437", node_files=files)
        try:
            status = door.wait_exit(timeout=30)
            check(status != 0, f"{name}: exit status 0")
            check(door.terminal.received == b"", f"{name}: sent to the caller: {door.terminal.received[:200]!r}")
            if log is None:
                check(not door.exists("HNGWAY.ERR"), f"{name}: logged a failure")
            else:
                text = door.file("HNGWAY.ERR").decode("cp437")
                check(log.match(text), f"{name}: logged {text!r}")
        finally:
            door.close()


run_cases([each_set_up_error_ends_as_specified])
