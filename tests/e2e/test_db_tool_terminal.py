#!/usr/bin/python3
"""vinylorn-db delete on a terminal (a pseudo-terminal read through a
terminal emulator): it shows what will go and asks before it changes
anything; "n" leaves every file as it was; "y" deletes and keeps copies of
the old files that restore them byte for byte; --yes does not ask, and
neither does a run whose input is no terminal."""
import os
import shutil
import struct
import subprocess

from doorlib import Door, arguments, check, run_cases

BINARY, DATA = arguments()
TOOL = os.path.join(os.path.dirname(BINARY), "dbtool", "vinylorn-db")
FILES = ("music.dat", "rating.dat", "comments.dat")
QUESTION = r"Delete it\? \[y/N\]"


def entries():
    votes = b"".join(f"VOTER {k}".ljust(30).encode() + struct.pack("<d", k) for k in (2, 3, 4))
    comments = b"".join(f"AUTHOR {k}".ljust(30).encode() + struct.pack("<d", k) + f"On {k}".ljust(400).encode()
                        for k in (3, 5))
    return {"rating.dat": votes, "comments.dat": comments}


def contents(door):
    return {name: door.file(name) for name in FILES}


def backups(door):
    return sorted(name for name in os.listdir(door.node) if ".bak-" in name)


def asked(door, answer):
    door.wait_for(r"Record 3 will be deleted: Time Out")
    door.wait_for(r"with its 1 vote and 1 comment\.")
    door.wait_for(QUESTION)
    return door.send(answer + "\r")


def delete_on_a_terminal_asks_first_and_its_copies_restore_the_files():
    with Door(TOOL, DATA, ["delete", "3"], node_files=entries()) as door:
        before = contents(door)
        asked(door, "n")
        check(door.wait_exit() == 1, "a \"no\" is not exit status 1", door.terminal)
        check(contents(door) == before and not backups(door), "a \"no\" changed the files", door.terminal)
    with Door(TOOL, DATA, ["delete", "3"], node_files=entries()) as door:
        before = contents(door)
        asked(door, "y")
        door.wait_for(r"Deleted record 3")
        check(door.wait_exit() == 0, "the deletion failed", door.terminal)
        check(all(contents(door)[name] != before[name] for name in FILES), "a file stayed as it was")
        saved = backups(door)
        check(len(saved) == 3, f"copies kept: {saved}")
        for copy in saved:
            shutil.copyfile(os.path.join(door.node, copy), os.path.join(door.node, copy.split(".bak-")[0]))
        check(contents(door) == before, "the copies do not restore the old files")


def yes_and_scripts_are_not_asked():
    with Door(TOOL, DATA, ["--yes", "delete", "3"], node_files=entries()) as door:
        door.wait_for(r"Deleted record 3")
        check(door.wait_exit() == 0, "--yes failed", door.terminal)
        check("[y/N]" not in door.terminal.text(), "--yes was asked", door.terminal)
    with Door(TOOL, DATA, ["--version"]) as door:
        door.wait_exit()
        node = door.node
        for name, content in entries().items():
            with open(os.path.join(node, name), "wb") as out:
                out.write(content)
        script = subprocess.run([TOOL, "delete", "3"], cwd=node, stdin=subprocess.DEVNULL, capture_output=True,
                                timeout=30)
        check(script.returncode == 0 and b"[y/N]" not in script.stderr, f"a script was asked: {script.stderr!r}")


run_cases([delete_on_a_terminal_asks_first_and_its_copies_restore_the_files, yes_and_scripts_are_not_asked])
