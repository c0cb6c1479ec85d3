#!/usr/bin/python3
"""The sysop's status rows of a local run, read from a real terminal (tmux).

Usage: test_status_line.py VINYLORN DATA_DIR
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

BINARY = DATA = None


# A tmux server of the test's own, so no other tmux user is touched.
TMUX_SERVER = f"vinylorn-test-{os.getpid()}"


def tmux(*args, check=True):
    return subprocess.run(["tmux", "-L", TMUX_SERVER, *args], check=check, capture_output=True,
                          text=True).stdout


class LocalRunStatusRows(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp()
        shutil.copytree(DATA, self.work, dirs_exist_ok=True)
        self.session = f"vinylorn-status-{os.getpid()}"
        tmux("new-session", "-d", "-s", self.session, "-x", "80", "-y", "25", "-c", self.work,
             "env", "TERM=tmux-256color", BINARY, "LOCAL")
        tmux("set-option", "-t", self.session, "remain-on-exit", "on")

    def tearDown(self):
        tmux("kill-server", check=False)
        shutil.rmtree(self.work, ignore_errors=True)

    def rows(self, colours=False):
        args = ["capture-pane", "-p", "-t", self.session] + (["-e"] if colours else [])
        return tmux(*args).split("\n")

    def wait_for(self, test, what, timeout=10.0):
        deadline = time.monotonic() + timeout
        while True:
            rows = self.rows()
            if len(rows) >= 25 and test(rows):
                return rows
            if time.monotonic() > deadline:
                self.fail(f"never saw {what}; screen:\n" + "\n".join(rows))
            time.sleep(0.1)

    def test_status_rows_reminder_and_toggle(self):
        rows = self.wait_for(lambda r: "HOME=Help" in r[24], "the status rows")
        self.assertTrue(rows[23].startswith("1 (LOCAL) SysOp"), rows[23])
        self.assertIn("Vinylorn", rows[23])
        self.assertEqual(rows[24][0], "G")
        self.assertEqual(rows[24][59:68], "HOME=Help")
        clock = rows[24][74:79]
        self.assertRegex(clock, r"^\d\d:\d\d$")
        now = time.localtime()
        shown = int(clock[:2]) * 60 + int(clock[3:])
        self.assertLessEqual((now.tm_hour * 60 + now.tm_min - shown) % 1440, 1)

        # The node number stands in yellow on red.
        coloured = self.rows(colours=True)[23]
        lead = re.match(r"((?:\x1b\[[0-9;]*m)*)1 ", coloured)
        self.assertIsNotNone(lead, repr(coloured[:60]))
        parameters = set(re.findall(r"\d+", lead.group(1)))
        self.assertIn("41", parameters, repr(coloured[:60]))
        self.assertTrue("93" in parameters or {"1", "33"} <= parameters, repr(coloured[:60]))

        # Wait for a prompt, where the sysop keys are read.
        time.sleep(1.5)
        tmux("send-keys", "-t", self.session, "Home")
        rows = self.wait_for(lambda r: "Add Time" in r[23], "the key reminder")
        self.assertIn("\u2191 = Add Time", rows[23])
        self.assertIn("\u2190 = Subtract Level", rows[23])
        self.assertTrue(rows[24].startswith("  F3=Print[N]  F4=Page[N]  F5=Shell  F7=Alarm[N]"), rows[24])

        tmux("send-keys", "-t", self.session, "F3")
        self.wait_for(lambda r: r[24].startswith("  F3=Print[Y]"), "the printer flag on")
        tmux("send-keys", "-t", self.session, "F3")
        self.wait_for(lambda r: r[24].startswith("  F3=Print[N]"), "the printer flag off")

        tmux("send-keys", "-t", self.session, "Home")
        self.wait_for(lambda r: "HOME=Help" in r[24], "the status rows back")

        # F9 blanks the mirror; F9 again brings the status rows back.
        tmux("send-keys", "-t", self.session, "F9")
        self.wait_for(lambda r: all(not row.strip() for row in r[:25]), "a blank mirror")
        tmux("send-keys", "-t", self.session, "F9")
        self.wait_for(lambda r: "HOME=Help" in r[24], "the status rows after F9")


if __name__ == "__main__":
    if len(sys.argv) < 3:
        raise SystemExit(__doc__)
    BINARY, DATA = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    unittest.main(argv=sys.argv[:1])
