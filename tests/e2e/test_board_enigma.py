#!/usr/bin/python3
"""ENiGMA½: `io: stdio` runs the door in a pseudo-terminal of the caller's
size and ends it with SIGHUP when the caller drops; `io: socket` waits on
{srvPort} for the door to connect back (--connect), plain bytes, and closes
that connection. In both it relays the door's line to the caller and turns
every LF into CR LF, both ways. Its door32.sys has CR LF line ends, a
lower-case name and always 546 minutes left. It passes a UTF-8 caller's
keys on untranslated, so "é" reaches the door as C3 A9, without --utf8."""
import os
import signal

from boardlib import (Node, PtyDoor, SocketDoor, door32_lines, drop_file_text, open_record, reach_menu,
                      socket_caller_hangs_up_on_a_record)
from doorlib import arguments, check, run_cases
from transfer_caller import download_arrives_intact, escape_zmodem

BINARY, DATA = arguments()
RECORD_SIZE = 1018


def enigma_node():
    lines = door32_lines(2, 0, "ENiGMA 1/2 BBS", 1)
    lines[8] = "546"  # whatever the caller has left
    return Node(DATA, "door32.sys", drop_file_text(lines, "\r\n"), board="ENiGMA Test")


def stdio_caller_drops_mid_session():
    with enigma_node() as node, PtyDoor(BINARY, ["--stdio", "node1.cfg"], node.door_dir, rows=25, columns=80,
                                             relay=True) as door:
        reach_menu(door)
        open_record(door)
        door.signal(signal.SIGHUP)
        status = door.wait_exit()
        check(status == 0, f"exit status {status} after SIGHUP, not 0", door.terminal)
        node.check_untouched(door.terminal)
        node.check_no_failure()


def utf8_keys_reach_the_database_as_code_page_437():
    with enigma_node() as node, PtyDoor(BINARY, ["--stdio", "node1.cfg"], node.door_dir, rows=25, columns=80) as door:
        music = os.path.join(node.door_dir, "music.dat")
        new_record = os.path.getsize(music) // RECORD_SIZE + 1
        reach_menu(door)
        door.send("A")
        door.wait_for(r"Enter Album/Single/Media Title :")
        door.send("Café\r".encode("utf-8"))
        for prompt, answer in (("Artist/Group", "Les Cafetiers"), ("Released", "1999"), ("Genre", "Chanson"),
                               ("Running Time", "31:00"), ("Performers", ""), ("Songs", "")):
            door.wait_for(prompt)
            door.send(answer + "\r")
        door.wait_for(r"ave or \[T\]rash this listing")
        door.send("S")
        door.wait_for(r"\[Q\]uit to BBS or \[A\]dd to Database :")
        with open(music, "rb") as source:
            source.seek((new_record - 1) * RECORD_SIZE)
            title = source.read(4)
        check(title == b"Caf\x82", f"music.dat holds the title as {title.hex(' ')}, not 43 61 66 82", door.terminal)


def socket_door_connects_back_and_is_dropped():
    with enigma_node() as node, SocketDoor() as door:
        door.connect(BINARY, ["--connect", "127.0.0.1:{srvPort}", "node1.cfg"], node.door_dir, relay=True)
        caller = door.caller
        reach_menu(caller)
        check(b"\xff\xfb" not in caller.terminal.received, "telnet commands on a plain connection")
        socket_caller_hangs_up_on_a_record(door, node)


def zmodem_arrives_through_the_relay_in_both_io_modes():
    with enigma_node() as node:
        escape_zmodem(node.door_dir)
        with PtyDoor(BINARY, ["--stdio", "node1.cfg"], node.door_dir, rows=25, columns=80,
                     relay=True) as door:
            reach_menu(door)
            print(f"io: stdio, {download_arrives_intact(door, node.door_dir)} intact")
    with enigma_node() as node, SocketDoor() as door:
        escape_zmodem(node.door_dir)
        door.connect(BINARY, ["--connect", "127.0.0.1:{srvPort}", "node1.cfg"], node.door_dir, relay=True)
        reach_menu(door.caller)
        print(f"io: socket, {download_arrives_intact(door.caller, node.door_dir)} intact")


run_cases([stdio_caller_drops_mid_session, socket_door_connects_back_and_is_dropped,
           utf8_keys_reach_the_database_as_code_page_437, zmodem_arrives_through_the_relay_in_both_io_modes])
