#!/usr/bin/python3
"""WWIV: a chain with the STDIO flag runs the door on a pseudo-terminal with
door.sys in the node's folder, relayed to the caller with every LF turned
into CR LF both ways; a socket chain passes the caller's socket
(%H), and its door32.sys may say comm type 0 beside the live socket."""
from boardlib import (Node, PtyDoor, RelayDoor, SocketDoor, door32_lines, door_sys_lines, drop_file_text,
                      open_record, reach_menu, socket_caller_hangs_up_on_a_record)
from doorlib import arguments, check, run_cases
from transfer_caller import download_arrives_intact, escape_zmodem

BINARY, DATA = arguments()


def stdio_chain_caller_drops_mid_session():
    with (Node(DATA, "door.sys", drop_file_text(door_sys_lines(), "\r\n"), board="WWIV Test") as node,
          PtyDoor(BINARY, ["--stdio", "node1.cfg"], node.door_dir, relay=True) as door):
        reach_menu(door)
        open_record(door)
        door.hang_up_line()
        status = door.wait_status()
        check(status == 0, f"exit status {status} after the hang-up, not 0", door.terminal)
        node.check_written_back(door.terminal)
        node.check_no_failure()


def zmodem_arrives_through_the_stdio_chain():
    with Node(DATA, "door.sys", drop_file_text(door_sys_lines(), "\r\n"), board="WWIV Test") as node:
        escape_zmodem(node.door_dir)
        with PtyDoor(BINARY, ["--stdio", "node1.cfg"], node.door_dir, relay=True) as door:
            reach_menu(door)
            print(f"STDIO chain: {download_arrives_intact(door, node.door_dir)} intact")


def socket_chain_with_comm_type_zero():
    # With %H on the command line, and with only the drop file's handle.
    for args in (["--socket", "{handle}", "node1.cfg"], ["node1.cfg"]):
        with SocketDoor() as door:
            handle = door.accept_caller()
            with Node(DATA, "door32.sys", drop_file_text(door32_lines(0, handle, "WWIV 5.9", 1), "\r\n"),
                      board="WWIV Test") as node:
                door.start(BINARY, args, node.door_dir)
                caller = door.caller
                reach_menu(caller)
                socket_caller_hangs_up_on_a_record(door, node, f"{args}: ")


def wwiv_door_sys():
    """WWIV's DOOR.SYS: LF line ends, "Never." as the last call on a first call."""
    lines = door_sys_lines()
    lines[16] = "Never."
    return drop_file_text(lines, "\n")


def stdio_chain_relay_keeps_the_goodbye_and_the_boards_file():
    """WWIV stops reading the door's output when the door exits: the caller
    still gets the whole farewell, and door.sys comes back with its LF line
    ends and its "Never." as WWIV wrote them."""
    with (Node(DATA, "door.sys", wwiv_door_sys(), board="WWIV Test") as node,
          RelayDoor(BINARY, ["--stdio", "node1.cfg"], node.door_dir) as door):
        reach_menu(door)
        door.send("Q")
        status = door.wait_exit()
        check(status == 0, f"exit status {status}, not 0", door.terminal)
        check("Please wait while WWIV Test reloads." in door.terminal.text(), "the farewell was cut", door.terminal)
        written = node.drop_file()
        check(b"\r" not in written, "door.sys came back with CR LF line ends")
        lines = written.decode("cp437").split("\n")
        check(lines[16] == "Never." and lines[9] == "Ann Example", f"door.sys came back as {lines[:20]!r}")
        node.check_no_failure()


def door32_time_in_seconds_is_warned_of():
    """WWIV writes 60 times the minutes into DOOR32.SYS line 9."""
    lines = door32_lines(2, 0, "WWIV 5.9", 1)
    lines[8] = str(252 * 60)
    with (Node(DATA, "door32.sys", drop_file_text(lines, "\r\n"), board="WWIV Test") as node,
          RelayDoor(BINARY, ["--stdio", "node1.cfg"], node.door_dir) as door):
        reach_menu(door)
        door.send("Q")
        door.wait_exit()
        check("15120 minutes left, more than a day" in door.stderr(), f"stderr: {door.stderr()!r}")
        with open(f"{node.door_dir}/HNGWAY.ERR", "rb") as log:
            check(b"Hingeway: WARNING " in log.read(), "no warning in HNGWAY.ERR")


run_cases([stdio_chain_caller_drops_mid_session, zmodem_arrives_through_the_stdio_chain,
           socket_chain_with_comm_type_zero, stdio_chain_relay_keeps_the_goodbye_and_the_boards_file,
           door32_time_in_seconds_is_warned_of])
