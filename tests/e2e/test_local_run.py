#!/usr/bin/python3
"""A local sysop run on the sample data, read from the sysop's terminal:
a pseudo-terminal read by pyte, and a tmux pane as tools/local-run has it."""
import os
import shutil
import subprocess
import time

from doorlib import Door, arguments, check, fail, run_cases, temporary_folder

BINARY, DATA = arguments()


def local_run_reaches_the_menu_and_returns_to_dos():
    with Door(BINARY, DATA, ["LOCAL"]) as door:
        door.wait_for(r"Vinylorn.*1\.0")
        door.wait_for(r"The Artists, Songs and Names listed in this database are copyrighted")
        door.wait_for(r"PD files\.")
        door.wait_for(r"Press \(ENTER\) to Continue", row=23)
        door.wait_for(r"SysOp", row=24)
        door.send("\r")
        door.wait_gone(r"The Artists, Songs")
        door.wait_for(r"Press \(ENTER\) to Continue", row=23)
        door.send("\r")
        door.wait_for(r"Other Commands -.*\[Q\]uit to BBS or \[A\]dd to Database :", row=23)
        door.send("Q")
        door.wait_for(r"Returning you to DOS")
        status = door.wait_exit()
        check(status == 0, f"exit status {status}, not 0", door.terminal)
        check(not door.exists("HNGWAY.ERR"), "a local run logged a failure")


class LocalPane:
    """The door's local run in an 80x25 tmux pane on a server of its own."""

    def __init__(self, folder):
        self.server = f"vinylorn-local-{os.getpid()}"
        self.tmux("new-session", "-d", "-s", "local", "-x", "80", "-y", "25", "-c", folder,
                  f"env TERM=xterm-256color {BINARY} LOCAL")

    def tmux(self, *args):
        return subprocess.run(["tmux", "-L", self.server, *args], check=True, capture_output=True, text=True).stdout

    def keys(self, *keys):
        self.tmux("send-keys", "-t", "local", *keys)

    def rows(self):
        return (self.tmux("capture-pane", "-p", "-t", "local").split("\n") + [""] * 25)[:25]

    def wait_for(self, text, row=None, timeout=15):
        deadline = time.monotonic() + timeout
        while True:
            rows = self.rows()
            if any(text in shown for shown in ([rows[row - 1]] if row else rows)):
                return rows
            if time.monotonic() > deadline:
                fail(f"the local screen never showed {text!r}" + (f" on row {row}" if row else "") + ":\n" +
                     "\n".join(rows))
            time.sleep(0.05)

    def close(self):
        subprocess.run(["tmux", "-L", self.server, "kill-server"], capture_output=True)


def a_rating_typed_with_enter_redraws_the_record_whole():
    """4 and Enter typed together at "Enter Rating :": the Enter is no key
    that stops the record's screen file, so the page comes back framed."""
    with temporary_folder("vinylorn-local-") as folder:
        shutil.copytree(DATA, folder, dirs_exist_ok=True)
        pane = LocalPane(folder)
        try:
            pane.wait_for("Press (ENTER) to Continue", row=23, timeout=25)
            pane.keys("Enter")
            pane.wait_for("Welcome")
            pane.wait_for("Press (ENTER) to Continue", row=23)
            pane.keys("Enter")
            pane.wait_for("[Q]uit to BBS", row=23)
            pane.keys("1")
            pane.wait_for("Enter Record Number to Start:")
            pane.keys("1", "Enter")
            for number in range(1, 51):
                pane.wait_for("Record Page 1 of 2", row=1)
                pane.wait_for("Press any key for the track list")
                pane.keys("Space")
                pane.wait_for("Record Page 2 of 2", row=1)
                pane.wait_for("[Q]uit :")
                pane.keys("R")
                pane.wait_for("Enter Rating :")
                pane.keys("4", "Enter")
                rows = pane.wait_for("Record Page", row=1)
                time.sleep(0.1)
                rows = pane.rows()
                check("Record Page" in rows[0] and "Pick a number" not in "\n".join(rows),
                      f"record {number}: the page after the rating is not drawn whole:\n" + "\n".join(rows))
                if "Page 1 of 2" in rows[0]:
                    pane.wait_for("Press any key for the track list")
                    pane.keys("Space")
                pane.wait_for("[Q]uit :")
                pane.keys("N")
        finally:
            pane.close()


run_cases([local_run_reaches_the_menu_and_returns_to_dos, a_rating_typed_with_enter_redraws_the_record_whole])
