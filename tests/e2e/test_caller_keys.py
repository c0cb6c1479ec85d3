#!/usr/bin/python3
"""Keys as a telnet caller's terminal sends them: DEL is Backspace, and the
cursor and function keys (xterm's and PuTTY's sequences, one of them split
across two packets) type nothing at the prompts."""
import time

from boardlib import reach_menu
from doorlib import Door, TelnetCaller, arguments, check, listening_address, run_cases

BINARY, DATA = arguments()
RECORD_SIZE = 1018
DEL = "\x7f"
LEFT, DELETE, PAGE_UP = "\x1b[D", "\x1b[3~", "\x1b[5~"
HOMES = ["\x1b[H", "\x1b[1~"]    # xterm, PuTTY
F1S = ["\x1bOP", "\x1b[11~"]     # xterm, PuTTY


def press(caller, *keys):
    """Each key in a packet of its own, as a terminal sends them."""
    for key in keys:
        caller.send(key)
        time.sleep(0.05)
        caller.pump(0)


def telnet_keys_edit_and_move_nothing():
    with Door(BINARY, DATA, ["--listen", "127.0.0.1:0", "--headless", "door.cfg"]) as door:
        records = len(door.file("music.dat")) // RECORD_SIZE
        with TelnetCaller(listening_address(door)) as caller:
            reach_menu(caller)

            caller.send("1")
            caller.wait_for(r"Enter Record Number to Start")
            press(caller, "12", LEFT, "\x1b", "[3~", HOMES[0], "\r")
            caller.wait_for(r"Record Page 1 of 2")
            caller.wait_for(r"What a Wonderful World")
            # Nothing of the keys was left over for the page's own key.
            caller.pump(0.5)
            check("Record Page 1 of 2" in caller.terminal.text(), "the page went on by itself", caller.terminal)
            caller.send(" ")
            caller.wait_for(r"\[Q\]uit :")
            caller.send("Q")
            caller.wait_for(r"\[Q\]uit to BBS or \[A\]dd to Database :")

            caller.send("A")
            caller.wait_for(r"Enter Album/Single/Media Title :")
            press(caller, "Typo", DEL, DEL, "xy")
            caller.wait_for(r"Title : Tyxy *$", row=8)
            caller.send("\r")
            caller.wait_for(r"Enter Artist/Group :")
            press(caller, "The", LEFT, DELETE, *HOMES, *F1S, PAGE_UP, " Band\r")
            caller.wait_for(r"Enter Year this Media was Released :")
            check("Group : The Band " in caller.terminal.row(9), "the cursor keys left text behind", caller.terminal)
            for answer, prompt in (("1968", "Genre"), (PAGE_UP + "Rock", "Running Time"), ("40:00", "Performers"),
                                   ("", "Songs"), ("", r"ave or \[T\]rash this listing")):
                press(caller, answer, "\r")
                caller.wait_for(prompt)
            caller.send("S")
            caller.wait_for(r"\[Q\]uit to BBS or \[A\]dd to Database :")
            record = door.file("music.dat")[records * RECORD_SIZE:(records + 1) * RECORD_SIZE]
            for offset, stored in ((0, b"Tyxy".ljust(40)), (40, b"The Band".ljust(40)), (82, b"Rock".ljust(15))):
                check(record[offset:offset + len(stored)] == stored,
                      f"music.dat at {offset}: {record[offset:offset + len(stored)]!r}, not {stored!r}")

            caller.send("Q")
            caller.wait_closed()
            check(door.wait_exit() == 0, "the run did not end with status 0", door.terminal)


run_cases([telnet_keys_edit_and_move_nothing])
