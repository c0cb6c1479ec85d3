#!/usr/bin/python3
"""A caller whose terminal speaks UTF-8 (--utf8): the screens arrive as
UTF-8 with the PC glyphs, sysop screen files included, and typed UTF-8
comes back as the code page 437 letters and signs it names; the data files
stay code page 437."""
import os
import subprocess

from boardlib import Node, PtyDoor, door_sys_lines, drop_file_text, reach_menu
from doorlib import arguments, check, run_cases

BINARY, DATA = arguments()
VINYLORN_DB = os.path.join(os.path.dirname(BINARY), "dbtool", "vinylorn-db")
RECORD_SIZE = 1018
SONGS_OFFSET = 402

# A sysop's brief screen with control-code cells that are pictures on a PC:
# the arrow keys of the status line, triangles, a heart, the house (127).
BRIEF = (b"\x1b[2J\x1b[1;1H\xc9\xcd\xcd\xbb Keys: \x18 up  \x19 down  \x1a right  \x10 \x11 \x03 \x7f\r\n"
         b"\xc8\xcd\xcd\xbc \xdb\xdc\xdf\xb0\xb1\xb2\r\n")


def utf8_caller_sees_pc_glyphs_and_types_back():
    with Node(DATA, "DOOR.SYS", drop_file_text(door_sys_lines(), "\r\n")) as node:
        with open(os.path.join(node.door_dir, "brief.ans"), "wb") as out:
            out.write(BRIEF)
        with PtyDoor(BINARY, ["--stdio", "--utf8", "node1.cfg"], node.door_dir, encoding="utf-8") as door:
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


def typed_utf8_becomes_code_page_437_in_the_database():
    with (Node(DATA, "DOOR.SYS", drop_file_text(door_sys_lines(), "\r\n")) as node,
          PtyDoor(BINARY, ["--stdio", "--utf8", "node1.cfg"], node.door_dir, encoding="utf-8") as door):
        music = os.path.join(node.door_dir, "music.dat")
        new_record = os.path.getsize(music) // RECORD_SIZE + 1
        reach_menu(door)
        door.send("A")
        door.wait_for(r"Enter Album/Single/Media Title :")
        # The quaver is the glyph of Enter (13), the euro has no code page 437
        # form: both are refused with a beep and the title goes on.
        door.send("Café ♪Über€".encode("utf-8"))
        door.wait_for(r"Title : Café Über *$", row=8)
        door.wait_received("\a", count=2)
        # Bytes that are no UTF-8 (an overlong "/", a surrogate) add nothing.
        door.send(b"\xc0\xaf\xed\xa0\x80\r")
        door.wait_for(r"Enter Artist/Group :")
        door.send("Motörhead\r".encode("utf-8"))
        door.wait_for(r"Enter Year this Media was Released :")
        for answer, prompt in (("1980", "Genre"), ("Metal", "Running Time"), ("42:10", "Performers"),
                               ("Lemmy Kilmister", "Performer"), ("", "Songs"), ("Ace of Spades", "Song"),
                               ("", r"ave or \[T\]rash this listing")):
            door.send(answer + "\r")
            door.wait_for(prompt)
        door.send("S")
        door.wait_for(r"\[Q\]uit to BBS or \[A\]dd to Database :")

        with open(music, "rb") as source:
            source.seek((new_record - 1) * RECORD_SIZE)
            record = source.read(RECORD_SIZE)
        fields = [(0, b"Caf\x82 \x9aber".ljust(40)), (40, b"Mot\x94rhead".ljust(40)), (80, (1980).to_bytes(2, "little")),
                  (82, b"Metal".ljust(15)), (97, b"42:10"), (102, b"LEMMY KILMISTER".ljust(30)),
                  (402, b"ACE OF SPADES".ljust(30))]
        for offset, stored in fields:
            check(record[offset:offset + len(stored)] == stored,
                  f"music.dat at {offset}: {record[offset:offset + len(stored)]!r}, not {stored!r}")

        # The record page shows the stored letters back as UTF-8.
        door.send("1")
        door.wait_for(r"Enter Record Number to Start")
        door.send(f"{new_record}\r")
        door.wait_for(r"Record Page 1 of 2")
        door.wait_for(r"Café Über")
        door.wait_for(r"Motörhead")
        door.send(" ")
        door.wait_for(r"ACE OF SPADES")
        door.send("Q")
        door.wait_for(r"\[Q\]uit to BBS or \[A\]dd to Database :")
        door.send("Q")
        check(door.wait_exit() == 0, "the run did not end with status 0", door.terminal)


def song_search(door, key, titles):
    """A song search for key that shows the records of titles, in order."""
    door.send("4")
    door.wait_for(r"Song Name to Search For :")
    door.send(key.encode("utf-8") + b"\r")
    for title in titles:
        door.wait_for(r"Record Page 1 of 2")
        door.wait_for(title)
        door.send(" ")
        door.wait_for(r"\[Q\]uit :", row=23)
        door.send("N")
    door.wait_for(r"End of Records\.")
    door.send("\r")
    door.wait_for(r"\[Q\]uit to BBS or \[A\]dd to Database :")


def letter_case_is_code_page_437s_typed_and_imported():
    with Node(DATA, "DOOR.SYS", drop_file_text(door_sys_lines(), "\r\n")) as node:
        music = os.path.join(node.door_dir, "music.dat")
        imported = os.path.getsize(music) // RECORD_SIZE + 1
        csv = os.path.join(node.root, "import.csv")
        with open(csv, "w", encoding="utf-8") as out:
            out.write("title,artist,songs\r\nImported Dessert,Chef,crème\r\n")
        done = subprocess.run([VINYLORN_DB, "--folder", node.door_dir, "import", "--format", "csv", csv],
                              capture_output=True, text=True)
        check(done.returncode == 0, f"import: {done.stderr}")
        with PtyDoor(BINARY, ["--stdio", "--utf8", "node1.cfg"], node.door_dir, encoding="utf-8") as door:
            reach_menu(door)
            door.send("A")
            for prompt, answer in (("Title :", "Typed Dessert"), ("Artist/Group", "Chef"), ("Released", "2001"),
                                   ("Genre", "Food"), ("Running Time", "1:00"), ("Performers", ""),
                                   ("Songs", "CRÈME"), (r" 2:", "")):
                door.wait_for(prompt)
                door.send(answer.encode("utf-8") + b"\r")
            door.wait_for(r"ave or \[T\]rash this listing")
            door.send("S")
            door.wait_for(r"\[Q\]uit to BBS or \[A\]dd to Database :")
            with open(music, "rb") as source:
                data = source.read()
            songs = [data[(n - 1) * RECORD_SIZE + SONGS_OFFSET:][:30] for n in (imported, imported + 1)]
            check(songs == [b"CR\x8aME".ljust(30)] * 2, f"the songs are stored as {songs}")
            for key in ("crème", "CRÈME"):
                song_search(door, key, ["Imported Dessert", "Typed Dessert"])
            door.send("Q")
            check(door.wait_exit() == 0, "the run did not end with status 0", door.terminal)


run_cases([utf8_caller_sees_pc_glyphs_and_types_back, typed_utf8_becomes_code_page_437_in_the_database,
           letter_case_is_code_page_437s_typed_and_imported])
