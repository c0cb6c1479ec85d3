#!/usr/bin/python3
"""Mystic on Linux: the door on standard input and output (a pseudo-terminal
the board relays), door32.sys in the node's folder saying telnet on handle
0; the board closes its side when the caller drops."""
from boardlib import Node, PtyDoor, door32_lines, drop_file_text, open_record, reach_menu
from doorlib import arguments, check, run_cases

BINARY, DATA = arguments()


def stdio_caller_drops_mid_session():
    with (Node(DATA, "door32.sys", drop_file_text(door32_lines(2, 0, "Mystic BBS 1.12 A48", 1), "\r\n"),
               board="Mystic Test") as node,
          PtyDoor(BINARY, ["--stdio", "node1.cfg"], node.door_dir) as door):
        reach_menu(door)
        check(b"\x1b[23;" in door.terminal.received, "the ANSI caller got no positioned prompt")
        open_record(door)
        door.hang_up_line()
        status = door.wait_status()
        check(status == 0, f"exit status {status} after the hang-up, not 0", door.terminal)
        node.check_untouched(door.terminal)
        node.check_no_failure()


def caller_quits_back_to_the_board():
    with (Node(DATA, "door32.sys", drop_file_text(door32_lines(2, 0, "Mystic BBS 1.12 A48", 1), "\r\n"),
               board="Mystic Test") as node,
          PtyDoor(BINARY, ["--stdio", "node1.cfg"], node.door_dir) as door):
        reach_menu(door)
        door.send("Q")
        door.wait_for(r"Please wait while Mystic Test reloads\.")
        status = door.wait_exit()
        check(status == 0, f"exit status {status}, not 0", door.terminal)
        node.check_untouched(door.terminal)


run_cases([stdio_caller_drops_mid_session, caller_quits_back_to_the_board])
