#!/usr/bin/python3
"""A caller whose screen is smaller than 80x24 is told what size the door
needs before the title screen, and the run goes on: a pseudo-terminal's
size for a stdio caller, the telnet window size for a socket caller."""
from boardlib import Node, PtyDoor, SocketDoor, door_sys_lines, drop_file_text, offer_window_size, reach_menu
from doorlib import arguments, check, run_cases

BINARY, DATA = arguments()


def small_pseudo_terminal_is_told_then_goes_on():
    for rows, columns, told in ((20, 64, True), (24, 80, False), (30, 100, False)):
        with (Node(DATA, "door.sys", drop_file_text(door_sys_lines(), "\r\n")) as node,
              PtyDoor(BINARY, ["--stdio", "node1.cfg"], node.door_dir, rows=rows, columns=columns) as door):
            if told:
                door.wait_for(rf"Your screen is {columns} columns by {rows} rows\.", timeout=20)
                door.wait_for(r"drawn for 80 columns")
                check("Vinylorn" not in door.terminal.text(), "the title came before the size message",
                      door.terminal)
                door.wait_for(r"Press \(ENTER\) to Continue")
                door.send("\r")
            reach_menu(door)
            check(told == (b"Your screen is" in door.terminal.received), f"{columns}x{rows}: message shown "
                  f"{not told}", door.terminal)
            door.send("Q")
            check(door.wait_exit() == 0, "the run did not end with status 0", door.terminal)


def telnet_window_size_counts():
    with SocketDoor() as door:
        door.accept_caller()
        with Node(DATA, "DOOR.SYS", drop_file_text(door_sys_lines(), "\r\n")) as node:
            door.start(BINARY, ["--socket", "{handle}", "node1.cfg"], node.door_dir)
            caller = door.caller
            offer_window_size(caller, columns=40, rows=25)
            caller.wait_for(r"Your screen is 40 columns by 25 rows\.", timeout=20)
            caller.wait_for(r"Press \(ENTER\) to Continue")
            caller.send("\r")
            reach_menu(caller)
            caller.send("Q")
            check(door.wait_exit() == 0, "the run did not end with status 0\n" + door.output())


run_cases([small_pseudo_terminal_is_told_then_goes_on, telnet_window_size_counts])
