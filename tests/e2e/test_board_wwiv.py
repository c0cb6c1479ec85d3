#!/usr/bin/python3
"""WWIV: a chain with the STDIO flag runs the door on a pseudo-terminal with
door.sys in the node's folder, relayed to the caller with every LF turned
into CR LF both ways; a socket chain passes the caller's socket
(%H), and its door32.sys may say comm type 0 beside the live socket."""
from boardlib import (Node, PtyDoor, SocketDoor, door32_lines, door_sys_lines, drop_file_text, open_record,
                      reach_menu, socket_caller_hangs_up_on_a_record)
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


run_cases([stdio_chain_caller_drops_mid_session, zmodem_arrives_through_the_stdio_chain,
           socket_chain_with_comm_type_zero])
