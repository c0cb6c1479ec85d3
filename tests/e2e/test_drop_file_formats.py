#!/usr/bin/python3
"""A remote call started with each drop-file format: the caller reaches the
main menu, rates a record as the caller the drop file names, and quits; the
drop file is written back, or left as it was for the formats the door only
reads (GTUSER.BBS, DOOR32.SYS). The drop files that boards arrange their own
way reach the menu as their caller too, with the minutes, security level and
port they give, and come back in their own arrangement."""
import os
import struct
import time

from boardlib import browse_to, rate_shown_record, reach_menu, show_record_pages
from doorlib import Door, SysopPane, arguments, check, crlf_lines, run_cases
from transfer_caller import at_once

BINARY, DATA = arguments()
FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "dropfiles", "fixtures")
OLD = 946684800  # a drop file dated 2000 shows whether the door wrote it


def fixture(relative):
    with open(os.path.join(FIXTURES, relative), "rb") as source:
        return source.read()


def config(drop_file, extra=()):
    lines = [drop_file, "Vinyl Haven BBS", "Ada", "Marrowick", *extra]
    return ("\r\n".join(lines) + "\r\n").encode("cp437")


def text_field(text, width):
    return text.encode("cp437").ljust(width)[:width]


def pcboard_sys(name="JANE DOE", port=b"1", speed="14400"):
    record = bytearray(b" " * 128)
    record[0:8] = b"-1 0 0 0"
    record[9:11] = b" 0"
    record[11:12] = b"Y"
    record[18:23] = text_field(speed, 5)
    record[23:25] = struct.pack("<h", 1)
    record[25:40] = text_field(name.split()[0], 15)
    now = time.localtime()
    record[52:54] = struct.pack("<h", now.tm_hour * 60 + now.tm_min)
    record[56:61] = text_field(f"{now.tm_hour:02d}:{now.tm_min:02d}", 5)
    record[63:65] = struct.pack("<h", 250)
    record[84:109] = text_field(name, 25)
    record[109:111] = struct.pack("<h", 45)
    record[111] = 1
    record[125:126] = port
    return bytes(record)


def pcboard_dat():
    lines = [f"line {n}" for n in range(1, 120)]
    lines[28] = "users"
    lines[77] = "0"
    return ("\r\n".join(lines) + "\r\n").encode()


def user_file():
    record = bytearray(b" " * 400)
    record[25:49] = text_field("SPRINGFIELD", 24)
    record[87:93] = b"950314"
    record[107] = 20
    record[108:110] = struct.pack("<h", 7)
    record[110] = 24
    return bytes(record)


def users_sys(name="MARY MAJOR"):
    record = bytearray(b"\0" * 258)
    record[0:2] = struct.pack("<h", 145)
    record[40:66] = text_field(name, 26)
    record[145:147] = struct.pack("<h", 30)
    record[149] = 23
    return bytes(record)


def gtuser_bbs():
    now = time.localtime()
    return f"A JOHN DOE X 19200,2400 ANSI 03-14-95 60 45 {now.tm_hour:02d}:{now.tm_min:02d}\r\n".encode()


# name in the configuration, files of the node, the caller's name, whether the door writes the file back
FORMATS = [
    ("DOOR.SYS", {"DOOR.SYS": fixture("door_sys/DOOR.SYS")}, "JANE DOE", True),
    ("door.sys", {"DOOR.SYS": None, "door.sys": fixture("boards/synchronet_door.sys")}, None, True),
    ("CALLINFO.BBS", {"CALLINFO.BBS": fixture("callinfo_bbs/CALLINFO.BBS")}, "JOHN DOE", True),
    ("DORINFO3.DEF", {"DORINFO3.DEF": fixture("dorinfo_def/DORINFO3.DEF")}, "JOHN DOE", True),
    ("SFDOORS.DAT", {"SFDOORS.DAT": fixture("sfdoors_dat/SFDOORS.DAT")}, "JOHN DOE", True),
    ("USERINFO.DAT", {"USERINFO.DAT": fixture("userinfo_dat/USERINFO.DAT"), "DOOR.SYS": fixture("door_sys/DOOR.SYS")},
     "JOHN Q DOE", True),
    ("TRIBBS.SYS", {"TRIBBS.SYS": fixture("tribbs_sys/TRIBBS.SYS")}, "JOHN DOE", True),
    ("GTUSER.BBS", {"GTUSER.BBS": gtuser_bbs()}, "JOHN DOE", False),
    ("DOOR32.SYS", {"DOOR32.SYS": fixture("door32_sys/DOOR32.SYS")}, "JOHN DOE", False),
    ("PCBOARD.SYS", {"PCBOARD.SYS": pcboard_sys(), "PCBOARD.DAT": pcboard_dat(), "users": user_file()},
     "JANE DOE", True),
    ("USERS.SYS", {"USERS.SYS": users_sys(), "PCBOARD.SYS": pcboard_sys(), "PCBOARD.DAT": pcboard_dat(),
                   "users": user_file()}, "MARY MAJOR", True),
]


def voters(door):
    if not door.exists("rating.dat"):
        return []
    data = door.file("rating.dat")
    return [data[i:i + 30].decode("cp437").rstrip() for i in range(0, len(data), 38)]


def rate_record_one(door, download=False):
    """From the main menu: rates record 1, downloads it by Xmodem when asked,
    and quits."""
    browse_to(door, 1)
    rate_shown_record(door)
    if download:
        door.send("D")
        door.wait_for(r"\[A\]bort")
        door.send("X\r")
        show_record_pages(door)
    door.send("Q")
    door.wait_for(r"\[Q\]uit to BBS or \[A\]dd to Database :")
    door.send("Q")
    door.wait_for(r"Thank you for using Marrowick's Vinylorn")


def format_reaches_the_menu_as_its_caller_and_quits(name, files, caller, written):
    node_files = dict(files)
    node_files["door.cfg"] = config(name, ("1", "1") if name == "GTUSER.BBS" else ())
    with Door(BINARY, DATA, ["--stdio", "door.cfg"], encoding="cp437", answer_probe=True,
              node_files=node_files) as door:
        drop = next(n for n, content in files.items() if content is not None and n.upper() == name.upper())
        os.utime(os.path.join(door.node, drop), (OLD, OLD))
        before = door.file(drop)
        reach_menu(door)
        rate_record_one(door)
        status = door.wait_exit()
        check(status == 0, f"{name}: exit status {status}", door.terminal)
        check(not door.exists("HNGWAY.ERR"), f"{name}: a failure was logged: {door.file('HNGWAY.ERR') if door.exists('HNGWAY.ERR') else b''!r}")
        if caller:
            check(voters(door) == [caller], f"{name}: votes by {voters(door)}, not {caller}")
        else:
            check(len(voters(door)) == 1, f"{name}: votes by {voters(door)}")
        changed = os.stat(os.path.join(door.node, drop)).st_mtime != OLD
        check(changed == written, f"{name}: written back {changed}, expected {written}")
        if not written:
            check(door.file(drop) == before, f"{name}: a read-only drop file changed")


def each_format_reaches_the_menu_as_its_caller_and_quits():
    at_once([(row[0], lambda row=row: format_reaches_the_menu_as_its_caller_and_quits(*row)) for row in FORMATS])


def icyboard_pcboard_files():
    """IcyBoard's PCBOARD.SYS: the port as a binary byte, "Local" for a remote
    caller too (the connection option makes the call remote)."""
    return {"PCBOARD.SYS": pcboard_sys(port=b"\x01", speed="Local"), "PCBOARD.DAT": pcboard_dat(), "users": user_file()}


def text_lines_except(data, changing):
    lines = crlf_lines(data)
    return [line for number, line in enumerate(lines, 1) if number not in changing]


def pcboard_bytes_except(data, changing=(54, 55, 109, 110)):
    return bytes(b for offset, b in enumerate(data) if offset not in changing)


# name in the configuration, files of the node, the caller's name, node, minutes and security the status rows
# show, the port the transfer script gets, the file lines (or PCBOARD.SYS bytes) that change with the call
SHAPES = [
    ("DOOR.SYS", {"DOOR.SYS": None, "door.sys": fixture("boards/icyboard_door.sys")}, "ANNA ICE", 1, 60, 100, 1,
     "boards/icyboard_door.sys.expected", {18}),
    ("DORINFO1.DEF", {"dorinfo1.def": fixture("boards/icyboard_dorinfo1.def")}, "ANNA ICE", 1, 60, 100, 1,
     "boards/icyboard_dorinfo1.def.expected", {15}),
    ("TRIBBS.SYS", {"tribbs.sys": fixture("boards/icyboard_tribbs.sys")}, "Anna Ice", 1, 60, 100, 1,
     "boards/icyboard_tribbs.sys.expected", {7}),
    ("CALLINFO.BBS", {"callinfo.bbs": fixture("boards/wwiv_callinfo_2400.bbs")}, "ANNA ICE", 1, 60, 100, 1,
     "boards/wwiv_callinfo_2400.bbs.expected", {7, 11}),
    ("PCBOARD.SYS", icyboard_pcboard_files(), "JANE DOE", 1, 45, 20, 1, None, None),
]

PORT_SCRIPT = b"#!/bin/sh\n# The port the door hands its transfer scripts.\necho \"$1\" > port.txt\n"


def check_status_rows(console, name, caller, node, minutes, security):
    rows = console.wait_for(lambda r: "HOME=Help" in r[24] and caller in r[23], f"{name}: the status rows of {caller}")
    check(rows[23].startswith(f"{node} "), f"{name}: node on {rows[23]!r}")
    check(f"Sec(0)={security} " in rows[24], f"{name}: security on {rows[24]!r}")
    left = int(rows[24][70:73])
    check(minutes - 2 <= left <= minutes, f"{name}: {left} minutes left shown, {minutes} given")


def check_own_shape(name, door, drop, before, expected, changing):
    after = door.file(drop)
    if expected is None:
        check(pcboard_bytes_except(after) == pcboard_bytes_except(before), f"{name}: PCBOARD.SYS changed")
        return
    wanted = fixture(expected)
    check(len(crlf_lines(after)) == len(crlf_lines(wanted)), f"{name}: {len(crlf_lines(after))} lines written")
    check(text_lines_except(after, changing) == text_lines_except(wanted, changing),
          f"{name}: written back as {crlf_lines(after)!r}")


def board_shape_reaches_the_menu_as_its_caller_and_comes_back_in_its_shape(name, files, caller, node, minutes,
                                                                           security, port, expected, changing):
    node_files = dict(files, **{"door.cfg": config(name), "xdown.bat": PORT_SCRIPT})
    with (SysopPane() as console,
          Door(BINARY, DATA, ["--stdio", "--console", console.tty, "door.cfg"], encoding="cp437",
               answer_probe=True, node_files=node_files, env={"TERM": "tmux-256color"}) as door):
        os.chmod(os.path.join(door.node, "xdown.bat"), 0o755)
        drop = next(n for n, content in files.items() if content is not None and n.upper() == name)
        before = door.file(drop)
        reach_menu(door)
        check_status_rows(console, name, caller, node, minutes, security)
        rate_record_one(door, download=True)
        status = door.wait_exit()
        check(status == 0, f"{name}: exit status {status}", door.terminal)
        check(voters(door) == [caller.upper()], f"{name}: votes by {voters(door)}, not {caller}")
        check(door.file("port.txt") == f"{port}\n".encode(), f"{name}: port {door.file('port.txt')!r}")
        check_own_shape(name, door, drop, before, expected, changing)


def each_board_shape_reaches_the_menu_as_its_caller_and_comes_back_in_its_shape():
    at_once([(row[0], lambda row=row: board_shape_reaches_the_menu_as_its_caller_and_comes_back_in_its_shape(*row))
             for row in SHAPES])


def a_utf8_caller_name_is_read_as_its_letters():
    """A DOOR32.SYS naming its caller in UTF-8, as today's boards write it:
    the sysop's status rows show the name's letters, the vote is stored under
    its code page 437 letters, and the drop file stays as the board wrote it."""
    lines = ["2", "0", "38400", "ENiGMA", "7", "Jos\u00e9 M\u00fcller", "jm", "50", "546", "1", "1"]
    door32 = ("\r\n".join(lines) + "\r\n").encode("utf-8")
    node_files = {"door.cfg": config("DOOR32.SYS"), "DOOR32.SYS": door32}
    with (SysopPane() as console,
          Door(BINARY, DATA, ["--stdio", "--console", console.tty, "door.cfg"], encoding="cp437",
               answer_probe=True, node_files=node_files, env={"TERM": "tmux-256color"}) as door):
        reach_menu(door)
        check_status_rows(console, "DOOR32.SYS", "Jos\u00e9 M\u00fcller", 1, 546, 50)
        rate_record_one(door)
        status = door.wait_exit()
        check(status == 0, f"exit status {status}", door.terminal)
        check(voters(door) == ["JOS\u00c9 M\u00dcLLER"], f"votes by {voters(door)}")
        check(door.file("DOOR32.SYS") == door32, "the read-only drop file changed")


if __name__ == "__main__":
    run_cases([each_format_reaches_the_menu_as_its_caller_and_quits,
               each_board_shape_reaches_the_menu_as_its_caller_and_comes_back_in_its_shape,
               a_utf8_caller_name_is_read_as_its_letters])
