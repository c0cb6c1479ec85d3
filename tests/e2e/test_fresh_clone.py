#!/usr/bin/python3
"""A fresh clone of the repository: tools/local-run builds the three
programs where the README says they are, says so, and runs the door on the
sample data; every run starts from the sample DOOR.SYS."""
import os
import subprocess

from doorlib import Door, arguments, check, run_cases, temporary_folder

BINARY, DATA = arguments()
ROOT = os.path.dirname(os.path.abspath(DATA))
PROGRAMS = ("build/vinylorn", "build/dbtool/vinylorn-db", "build/vinylorn-monitor")


def local_run(clone, empty):
    # Other builds share the machine: the clone builds with a few jobs.
    return Door("/bin/bash", empty, ["-c", f"cd '{clone}' && exec tools/local-run"],
                env={"CMAKE_BUILD_PARALLEL_LEVEL": "4"})


def to_dos(door, timeout):
    door.wait_for(r"Press \(ENTER\) to Continue", row=23, timeout=timeout)
    door.send("\r")
    door.wait_gone(r"The Artists, Songs")
    door.wait_for(r"Press \(ENTER\) to Continue", row=23)
    door.send("\r")
    door.wait_for(r"\[Q\]uit to BBS or \[A\]dd to Database :", row=23)
    door.send("Q")
    door.wait_for(r"Returning you to DOS")
    check(door.wait_exit() == 0, "the local run failed", door.terminal)


def local_run_in_a_fresh_clone_builds_where_the_readme_says():
    with open(os.path.join(ROOT, "README.md")) as readme:
        text = readme.read()
    for program in PROGRAMS:
        check(program in text, f"the README does not name {program}")
    with temporary_folder("vinylorn-clone-") as scratch:
        clone = os.path.join(scratch, "vinylorn")
        subprocess.run(["git", "clone", "--quiet", ROOT, clone], check=True, timeout=120)
        empty = os.path.join(scratch, "empty")
        os.mkdir(empty)
        with local_run(clone, empty) as door:
            to_dos(door, timeout=280)
            check("Built: " in door.terminal.received.decode(errors="replace"), "local-run did not say where")
        for program in PROGRAMS:
            path = os.path.join(clone, program)
            check(os.path.isfile(path) and os.access(path, os.X_OK), f"no {program} after tools/local-run")
        door_sys = os.path.join(clone, "build", "node", "DOOR.SYS")
        with open(door_sys, "wb") as worn:
            worn.write(b"a drop file a trial run changed\r\n")
        with local_run(clone, empty) as door:
            to_dos(door, timeout=120)
        with open(door_sys, "rb") as now, open(os.path.join(DATA, "DOOR.SYS"), "rb") as sample:
            check(now.read() == sample.read(), "the node's DOOR.SYS is not the sample's afresh")


run_cases([local_run_in_a_fresh_clone_builds_where_the_readme_says])
