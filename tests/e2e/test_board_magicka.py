#!/usr/bin/python3
"""Magicka: a door's command gets the node number and the caller's socket as
its two arguments, through the wrapper script of the board guide; with
`stdio = true` the door is on a pseudo-terminal. Its drop files sit in the
node's folder with lower-case names."""
import os
import stat

from boardlib import (Node, PtyDoor, SocketDoor, door32_lines, door_sys_lines, drop_file_text, open_record,
                      reach_menu, socket_caller_hangs_up_on_a_record)
from doorlib import arguments, check, run_cases

BINARY, DATA = arguments()

# The board guide's script, with this run's folders.
SCRIPT = """#!/bin/sh
# Magicka starts this as: vinylorn.sh NODE SOCKET
cd {door_dir} || exit 1
exec {binary} --socket "$2" "node$1.cfg"
"""

STDIO_SCRIPT = """#!/bin/sh
# Magicka starts this (stdio = true) as: vinylorn.sh NODE SOCKET
cd {door_dir} || exit 1
exec {binary} --stdio "node$1.cfg"
"""


def write_script(node, template):
    path = os.path.join(node.door_dir, "vinylorn.sh")
    with open(path, "w") as out:
        out.write(template.format(door_dir=node.door_dir, binary=BINARY))
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)
    return path


def socket_door_caller_drops_mid_session():
    with SocketDoor() as door:
        handle = door.accept_caller()
        with Node(DATA, "door32.sys", drop_file_text(door32_lines(2, handle, "Magicka BBS", 1), "\r\n"),
                  board="Magicka Test") as node:
            door.start(write_script(node, SCRIPT), ["1", "{handle}"], node.root)
            caller = door.caller
            reach_menu(caller)
            socket_caller_hangs_up_on_a_record(door, node)


def stdio_door_caller_drops_mid_session():
    with (Node(DATA, "door.sys", drop_file_text(door_sys_lines(), "\r\n"), board="Magicka Test") as node,
          PtyDoor(write_script(node, STDIO_SCRIPT), ["1", "-1"], node.root) as door):
        reach_menu(door)
        open_record(door)
        door.hang_up_line()
        status = door.wait_status()
        check(status == 0, f"exit status {status} after the hang-up, not 0", door.terminal)
        node.check_written_back(door.terminal)
        node.check_no_failure()


run_cases([socket_door_caller_drops_mid_session, stdio_door_caller_drops_mid_session])
