#!/usr/bin/python3
"""A caller whose terminal speaks UTF-8 (--utf8): the screens arrive as
UTF-8 with the PC glyphs, sysop screen files included, and typed UTF-8
comes back as code page 437; the data files stay code page 437."""
import os

from boardlib import Node, PtyDoor, door_sys_lines, drop_file_text, reach_menu
from doorlib import arguments, check, run_cases

BINARY, DATA = arguments()

# A sysop's brief screen with control-code cells that are pictures on a PC:
# the arrow keys of the status line, triangles, a heart, the house (127).
BRIEF = (b"\x1b[2J\x1b[1;1H\xc9\xcd\xcd\xbb Keys: \x18 up  \x19 down  \x1a right  \x10 \x11 \x03 \x7f\r\n"
         b"\xc8\xcd\xcd\xbc \xdb\xdc\xdf\xb0\xb1\xb2\r\n")


def utf8_caller_sees_pc_glyphs_and_types_back():
    node = Node(DATA, "DOOR.SYS", drop_file_text(door_sys_lines(), "\r\n"))
    with open(os.path.join(node.door_dir, "brief.ans"), "wb") as out:
        out.write(BRIEF)
    door = PtyDoor(BINARY, ["--stdio", "--utf8", "node1.cfg"], node.door_dir, encoding="utf-8")
    try:
        door.wait_for(r"Vinylorn.*1\.0", timeout=25)
        door.wait_for(r"Press \(ENTER\) to Continue")
        door.send("\r")
        door.wait_for("╔══╗ Keys: ↑ up  ↓ down  → right  ► ◄ ♥ ⌂", row=1)
        door.wait_for("╚══╝ █▄▀░▒▓", row=2)
        door.wait_for(r"Press \(ENTER\) to Continue")
        door.send("\r")
        door.wait_for(r"\[Q\]uit to BBS or \[A\]dd to Database :")
        door.wait_for("╔══ ■ Vinylorn ∙ Main Menu ═", row=1)
        door.wait_for("┌── ■ Choose a command ─", row=9)
        check("█" in door.terminal.row(3), "the menu's block letters are missing", door.terminal)

        # A search screen: the banner's three bands of blocks.
        door.send("3")
        door.wait_for("▄" * 80, row=1)
        door.wait_for("█" * 20, row=2)
        door.wait_for("▀" * 80, row=3)
        door.wait_for(r"Enter Name to Search For")
        door.send("Miles Dav".encode("utf-8") + b"\r")
        door.wait_for(r"Miles Davis")

        try:
            door.terminal.received.decode("utf-8")
        except UnicodeDecodeError as error:
            check(False, f"the caller got bytes that are not UTF-8: {error}")
    finally:
        door.close()
        node.close()


def typed_utf8_becomes_code_page_437_in_the_database():
    node = Node(DATA, "DOOR.SYS", drop_file_text(door_sys_lines(), "\r\n"))
    door = PtyDoor(BINARY, ["--stdio", "--utf8", "node1.cfg"], node.door_dir, encoding="utf-8")
    try:
        reach_menu(door)
        door.send("A")
        door.wait_for(r"Enter Album/Single/Media Title :")
        # The house is code 127, which the line input takes; the o with
        # diaeresis is 148, which it refuses, as for every caller: one
        # character dropped, its neighbours whole.
        door.send("Live ⌂ Home\r".encode("utf-8"))
        door.wait_for(r"Enter Artist/Group :")
        check("Live ⌂ Home" in door.terminal.row(8), "the typed house was not echoed as ⌂", door.terminal)
        door.send("Motörhead\r".encode("utf-8"))
        door.wait_for(r"Enter Year this Media was Released :")
        check("Motrhead" in door.terminal.row(9), "a refused character left debris", door.terminal)
        for answer in ("1981", "Metal", "45:00", "", ""):
            door.send(answer + "\r")
        door.wait_for(r"ave or \[T\]rash this listing")
        door.send("S")
        door.wait_for(r"\[Q\]uit to BBS or \[A\]dd to Database :")
        database = open(os.path.join(node.door_dir, "music.dat"), "rb").read()
        check(b"Live \x7f Home" in database, "the title was not stored as code page 437")
        check(b"Motrhead" in database, "the artist was not stored as typed")
        door.send("Q")
        check(door.wait_exit() == 0, "the run did not end with status 0", door.terminal)
    finally:
        door.close()
        node.close()


run_cases([utf8_caller_sees_pc_glyphs_and_types_back, typed_utf8_becomes_code_page_437_in_the_database])
