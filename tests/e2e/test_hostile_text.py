#!/usr/bin/python3
"""Texts that would take over a terminal: a caller name from the drop file, a
comment line and a listing typed by that caller, and titles imported with
vinylorn-db from CSV, JSON and a Discogs export, each holding a window-title
(OSC) sequence, a bell and a screen clear (CSI). A second caller who reads
them, and the sysop's console of both calls (a tmux pane), get them as plain
text: no control byte among them, no title set, no screen cleared. The data
files hold none of them."""
import contextlib
import json
import os
import shutil
import subprocess

from boardlib import browse_to, rate_shown_record, reach_menu, show_record_pages
from doorlib import Door, SysopPane, arguments, check, crlf_lines, run_cases, temporary_folder

BINARY, DATA = arguments()
VINYLORN_DB = os.path.join(os.path.dirname(BINARY), "dbtool", "vinylorn-db")
SEQUENCES = "\x1b]2;OWNED\x07\x1b[2J"
CONTROL = set(range(32)) | {127}


def import_titles(folder):
    """Three titles with the sequences into the folder's music.dat, one by each import."""
    with temporary_folder("vinylorn-import-") as files:
        imports = {
            "titles.csv": (["--format", "csv"], f"title,artist\r\nCSV{SEQUENCES},Band{SEQUENCES}\r\n"),
            "titles.json": (["--format", "json"], json.dumps([{"title": "JSON" + SEQUENCES, "artist": "Band"}])),
            "collection.csv": (["--discogs"], f"Artist,Title,Released\nBand,Discogs{SEQUENCES},1991\n"),
        }
        for name, (options, content) in imports.items():
            path = os.path.join(files, name)
            with open(path, "w", encoding="utf-8") as out:
                out.write(content)
            done = subprocess.run([VINYLORN_DB, "--folder", folder, "import", *options, path],
                                  capture_output=True, text=True)
            check(done.returncode == 0, f"import {name}: {done.stderr}")
            check("control characters became blanks" in done.stderr, f"import {name} said nothing: {done.stderr!r}")


def hostile_door_sys():
    lines = crlf_lines(open(os.path.join(DATA, "DOOR.SYS"), "rb").read())
    lines[9] = "EVIL" + SEQUENCES + " CALLER"
    return "".join(line + "\r\n" for line in lines).encode("cp437")


def first_caller(door):
    """Rates and comments record 1, adds a listing and plays trivia, typing
    the sequences into the comment and the listing's title."""
    reach_menu(door)
    browse_to(door, 1)
    rate_shown_record(door)
    door.send("C")
    door.wait_for(r"Enter On Blank Line Quits")
    door.send(SEQUENCES + "comment\x7f\r\r")
    door.wait_for(r"ave message or")
    door.send("S")
    show_record_pages(door)
    door.send("Q")
    door.wait_for(r"\[Q\]uit to BBS or \[A\]dd to Database :")
    door.send("A")
    for prompt, answer in [("Enter Album/Single/Media Title", SEQUENCES + "Listing"), ("Enter Artist/Group", "Band"),
                           ("Enter Year this Media", "1999"), ("Enter Genre Type", "Rock"),
                           ("Enter Running Time", "3:00"), ("Enter up to 10 Performers", ""),
                           ("Enter up to 20 Songs", "")]:
        door.wait_for(prompt)
        door.send(answer + "\r")
    door.wait_for(r"rash this listing")
    door.send("S")
    door.wait_for(r"\[Q\]uit to BBS or \[A\]dd to Database :")
    door.send("7")
    door.wait_for(r"Want to Play\?")
    door.send("Y")
    door.wait_for(r"ANSWER :")
    door.send("nobody\r")
    door.wait_for(r"Want to Try Again")
    door.send("N")
    door.wait_for(r"Want to try another one")
    door.send("N")
    door.wait_for(r"Press \(ENTER\) to Continue")
    door.send("\r")
    door.wait_for(r"\[Q\]uit to BBS or \[A\]dd to Database :")
    door.send("Q")


def second_caller(door, console):
    """Reads the comment on record 1, finds the four titles by an album
    search and opens the trivia; what the console showed meanwhile."""
    shown = []
    reach_menu(door)
    browse_to(door, 1)
    door.send("*")
    door.wait_for(r"Comments by")
    shown.append(console.wait_for(lambda rows: any("Comments by" in row for row in rows), "the comment"))
    door.send("\r")
    door.wait_for(r"End of Comments\.")
    door.send("\r")
    show_record_pages(door)
    door.send("Q")
    door.wait_for(r"\[Q\]uit to BBS or \[A\]dd to Database :")
    door.send("2")
    door.wait_for(r"Enter Album Name to Search For")
    door.send("OWNED\r")
    # The sample's 154 records, the three imported titles, the new listing.
    for k in range(155, 159):
        door.wait_for(rf"(?s)Record Page 1 of 2.*Album/Title .*OWNED.*#\s+{k}\b")
        shown.append(console.wait_for(lambda rows: "OWNED" in rows[2], "a title with the sequences"))
        door.send(" ")
        door.wait_for(rf"(?s)Record Page 2 of 2.*#\s+{k}\b.*\[Q\]uit :")
        door.send("N")
    door.wait_for(r"End of Records\.")
    door.send("\r")
    door.wait_for(r"\[Q\]uit to BBS or \[A\]dd to Database :")
    door.send("7")
    door.wait_for(r"The current High Score is")
    shown.append(console.wait_for(lambda rows: any("High Score" in row for row in rows), "the high score"))
    door.send("N")
    door.wait_for(r"\[Q\]uit to BBS or \[A\]dd to Database :")
    door.send("Q")
    return shown


def check_plain(label, data):
    """Bytes a terminal received: the sequences' text arrived as characters,
    never with the controls that make them act."""
    check(b"\x1b]" not in data, f"{label}: an OSC sequence arrived")
    check(b"\x07" not in data and b"\x7f" not in data, f"{label}: a bell or a DEL arrived")
    start = data.find(b"]2;OWNED")
    check(start > 0, f"{label}: the texts never arrived")
    while start > 0:
        around = data[start - 1:start + len("]2;OWNED") + 2]
        check(around[0] not in CONTROL and not CONTROL & set(around[-2:]), f"{label}: {around!r} arrived")
        start = data.find(b"]2;OWNED", start + 1)


def check_console(label, console, screens):
    check("OWNED" not in console.title(), f"{label}: the console's title became {console.title()!r}")
    received = console.received()
    check(received and b"\x1b]" not in received and b"\x07" not in received and b"\x7f" not in received,
          f"{label}: the console received an OSC sequence, a bell or a DEL")
    for rows in screens:
        check(any("]2;OWNED" in row for row in rows), f"{label}: the console lost the text:\n" + "\n".join(rows))


# Each data file's record size and the text fields of a record (from, to).
TEXT_FIELDS = {"music.dat": (1018, [(0, 80), (82, 1002)]), "rating.dat": (38, [(0, 30)]),
               "comments.dat": (438, [(0, 30), (38, 438)])}


def text_fields(name, data):
    if name not in TEXT_FIELDS:
        return [data.replace(b"\r\n", b"")]
    size, fields = TEXT_FIELDS[name]
    return [data[at + start:at + end] for at in range(0, len(data) - size + 1, size) for start, end in fields]


def hostile_texts_reach_others_as_plain_text():
    with contextlib.ExitStack() as stack:
        folder = stack.enter_context(temporary_folder("vinylorn-e2e-"))
        consoles = [stack.enter_context(SysopPane()), stack.enter_context(SysopPane())]
        shutil.copytree(DATA, folder, dirs_exist_ok=True)
        with open(os.path.join(folder, "DOOR.SYS"), "wb") as out:
            out.write(hostile_door_sys())
        import_titles(folder)

        first = stack.enter_context(Door(BINARY, folder, ["--stdio", "--console", consoles[0].tty, "door.cfg"],
                                         encoding="cp437", answer_probe=True, env={"TERM": "tmux-256color"}))
        first_shown = [consoles[0].wait_for(lambda rows: "OWNED" in rows[23], "the caller's name")]
        first_caller(first)
        check(first.wait_exit() == 0, "the first call failed", first.terminal)
        check_console("first call", consoles[0], first_shown)

        with open(os.path.join(first.node, "DOOR.SYS"), "wb") as out:
            out.write(open(os.path.join(DATA, "DOOR.SYS"), "rb").read())
        second = stack.enter_context(Door(BINARY, first.node, ["--stdio", "--console", consoles[1].tty, "door.cfg"],
                                          encoding="cp437", answer_probe=True, env={"TERM": "tmux-256color"}))
        second_shown = second_caller(second, consoles[1])
        check(second.wait_exit() == 0, "the second call failed", second.terminal)

        check_plain("second caller", second.terminal.received)
        check(second.terminal.title != "OWNED", "the second caller's title was set")
        # The caller's name as the drop file gave it; the typed comment as the
        # prompt took it (a prompt takes no control characters).
        for text in ("?]2;OWNED??[2J CALLER", "]2;OWNED", "commen", " ]2;OWNED  [2J"):
            check(text in second.terminal.received.decode("cp437"), f"second caller: {text!r} not shown")
        check_console("second call", consoles[1], second_shown)

        for name in ("music.dat", "rating.dat", "comments.dat", "trivia.dat"):
            for field in text_fields(name, second.file(name)):
                check(not CONTROL & set(field), f"{name} holds {field!r}")
        print(f"  second caller: no OSC, bell or DEL among {len(second.terminal.received)} bytes; the texts "
              f"on {len(first_shown) + len(second_shown)} console screens, whose title stayed as it was")


run_cases([hostile_texts_reach_others_as_plain_text])
