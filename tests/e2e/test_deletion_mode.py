#!/usr/bin/python3
"""The sysop's DELETE run on the sample data: on a terminal, read with pyte,
and scripted through a pipe."""
import os
import shutil
import subprocess

from doorlib import Door, arguments, check, run_cases, temporary_folder

BINARY, DATA = arguments()
RECORD = 1018


def deletes_a_record_on_the_sysops_terminal():
    with Door(BINARY, DATA, ["DELETE"]) as door:
        before = door.file("music.dat")
        count = len(before) // RECORD
        door.wait_for(rf"There are Currently  {count} Music Records\.", row=1)
        door.wait_for(r"Enter Record Number to Delete \[Enter  Q  to Abort and Quit\]: ", row=4)
        door.send("3.6\r")
        door.wait_for(r"^ 4 Has Been Deleted\.", row=6)
        check(door.wait_exit() == 0, "DELETE did not end with status 0", door.terminal)
        check(door.file("music.dat") == before[:3 * RECORD] + before[4 * RECORD:], "record 4 was not removed")
        check(not door.exists("music.$$$"), "the scratch file was left")


def a_refused_number_is_told_in_the_prompts_colour():
    with Door(BINARY, DATA, ["DELETE"]) as door:
        before = door.file("music.dat")
        door.wait_for(r"Enter Record Number to Delete", row=4)
        door.send("0\r")
        door.wait_for(r"^No Such Record!\.", row=5)
        check(door.wait_exit() == 0, "DELETE did not end with status 0", door.terminal)
        cell = door.terminal.buffer[4][0]
        check((cell.fg, cell.bold) == ("magenta", True), f"No Such Record!. in {cell.fg}, bold {cell.bold}")
        check(door.file("music.dat") == before, "music.dat changed")


def a_script_can_answer_through_a_pipe():
    with temporary_folder("vinylorn-e2e-") as node:
        shutil.copy(os.path.join(DATA, "music.dat"), node)
        before = open(os.path.join(node, "music.dat"), "rb").read()
        cases = [(b"q\n", before, b""), (b"99999\n", before, b"No Such Record!.\n"),
                 (b"1\n", before[RECORD:], b"\n 1 Has Been Deleted.\n")]
        for reply, left, ending in cases:
            shown = subprocess.run([BINARY, "DELETE"], input=reply, cwd=node, capture_output=True, timeout=20)
            check(shown.returncode == 0, f"{reply!r}: status {shown.returncode}")
            check(b"\x1b" not in shown.stdout, f"{reply!r}: escape sequences sent to a pipe")
            check(shown.stdout.endswith(b"Quit]: " + ending), f"{reply!r}: shown {shown.stdout!r}")
            check(open(os.path.join(node, "music.dat"), "rb").read() == left, f"{reply!r}: music.dat")


run_cases([deletes_a_record_on_the_sysops_terminal, a_refused_number_is_told_in_the_prompts_colour,
           a_script_can_answer_through_a_pipe])
