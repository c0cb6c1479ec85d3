#!/usr/bin/python3
"""A data folder whose files the door's user may not write (music.dat of
mode 0444, the door run as nobody through runuser): browsing and searching
work; a vote, a comment and a listing are refused with one line to the
caller, who goes on; the start-up says so on stderr and in HNGWAY.ERR;
music.dat is left as it was and no other data file appears."""
import os
import shlex

from boardlib import browse_to, reach_menu, show_record_pages
from doorlib import Door, arguments, check, run_cases

BINARY, DATA = arguments()
READ_ONLY = r"The database is read-only just now\."


def door_as_nobody():
    """The door on --stdio as nobody, in a node folder nobody owns, beside
    data files root owns without write permission; stderr to a file."""
    setup = ("chmod 0755 . && chown nobody . DOOR.SYS && chown root music.dat && chmod 0444 music.dat && "
             f"exec runuser -u nobody -- {shlex.quote(BINARY)} --stdio door.cfg 2>stderr.txt")
    return Door("/bin/sh", DATA, ["-c", setup], encoding="cp437", answer_probe=True,
                node_files={"rating.dat": None, "comments.dat": None})


def refused(door):
    door.wait_for(READ_ONLY)
    door.send("\r")
    door.wait_gone(READ_ONLY)


def add_a_listing(door):
    door.send("A")
    for prompt, reply in [("Media Title :", "Read Only"), ("Artist/Group :", "Nobody"), ("Released :", "1999"),
                          ("Genre Type of this Media :", "Noise"), ("Running Time of this Media :", "1:01")]:
        door.wait_for(prompt)
        door.send(reply + "\r")
    door.wait_for(r"Enter up to 10 Performers")
    door.send("\r")
    door.wait_for(r"Enter up to 20 Songs")
    door.send("\r")
    door.wait_for(r"rash this listing")
    door.send("S")
    refused(door)


def browsing_and_searching_work_and_changes_are_refused():
    with open(os.path.join(DATA, "music.dat"), "rb") as sample:
        music = sample.read()
    with door_as_nobody() as door:
        reach_menu(door)
        browse_to(door, 1)
        check("Kind of Blue" in door.terminal.text(), "record 1 is not shown", door.terminal)
        for key in "RC":
            door.send(key)
            refused(door)
            show_record_pages(door)
        door.send("Q")
        door.wait_for(r"\[Q\]uit to BBS or \[A\]dd to Database :")
        door.send("3")
        door.wait_for(r"Enter Name to Search For :")
        door.send("Miles\r")
        door.wait_for(r"Record Page 1 of 2")
        door.wait_for(r"Miles Davis")
        door.send(" ")
        door.wait_for(r"Record Page 2 of 2")
        door.send("Q")
        door.wait_for(r"\[Q\]uit to BBS or \[A\]dd to Database :")
        add_a_listing(door)
        door.wait_for(r"\[Q\]uit to BBS or \[A\]dd to Database :")
        door.send("Q")
        status = door.wait_exit()
        check(status == 0, f"exit status {status}", door.terminal)
        stderr = door.file("stderr.txt").decode(errors="replace")
        log = door.file("HNGWAY.ERR").decode("cp437")
        for where, text in (("stderr", stderr), ("HNGWAY.ERR", log)):
            check("music.dat (Permission denied)" in text and "cannot be written" in text,
                  f"{where} does not say the data files cannot be written: {text!r}")
        check(door.file("music.dat") == music, "music.dat changed")
        for name in ("rating.dat", "comments.dat"):
            check(not door.exists(name), f"{name} appeared")


run_cases([browsing_and_searching_work_and_changes_are_refused])
