#!/usr/bin/python3
"""Synchronet: a "Standard" I/O door on a pseudo-terminal, ended with SIGHUP
and then SIGTERM when the caller drops; a "Socket" I/O door on the inherited
telnet socket (%H) with DOOR32.SYS or DOOR.SYS in the node folder."""
import signal
import time

from boardlib import (Node, PtyDoor, SocketDoor, door32_lines, door_sys_lines, drop_file_text, offer_window_size,
                      open_record, reach_menu, socket_caller_hangs_up_on_a_record)
from doorlib import arguments, check, run_cases

BINARY, DATA = arguments()


def standard_io_caller_drops_mid_session():
    with (Node(DATA, "DOOR.SYS", drop_file_text(door_sys_lines(), "\r\n"), board="Synchronet Test") as node,
          PtyDoor(BINARY, ["--stdio", "node1.cfg"], node.door_dir, rows=24, columns=80) as door):
        reach_menu(door)
        open_record(door)
        door.signal(signal.SIGHUP)
        time.sleep(1)
        if door.child.isalive():
            door.signal(signal.SIGTERM)
        status = door.wait_exit()
        check(status == 0, f"exit status {status} after the hang-up, not 0", door.terminal)
        node.check_written_back(door.terminal)
        node.check_no_failure()


def socket_io_caller_drops_mid_session():
    for drop_name, written_back in (("DOOR32.SYS", False), ("DOOR.SYS", True)):
        with SocketDoor() as door:
            handle = door.accept_caller()
            if drop_name == "DOOR32.SYS":
                content = drop_file_text(door32_lines(2, handle, "Synchronet BBS for Linux v3.20", 1), "\r\n")
            else:
                content = drop_file_text(door_sys_lines(), "\r\n")
            with Node(DATA, drop_name, content, board="Synchronet Test") as node:
                door.start(BINARY, ["--socket", "{handle}", "node1.cfg"], node.door_dir)
                caller = door.caller
                offer_window_size(caller)
                reach_menu(caller)
                check((caller.DO, 31) in caller.negotiated, f"{drop_name}: the door did not take the window size")
                socket_caller_hangs_up_on_a_record(door, node, f"{drop_name}: ", written_back)


run_cases([standard_io_caller_drops_mid_session, socket_io_caller_drops_mid_session])
