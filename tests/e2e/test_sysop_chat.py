#!/usr/bin/python3
"""Sysop chat and shell between the sysop's terminal (tmux) and a telnet caller.

Usage: test_sysop_chat.py VINYLORN DATA_DIR
"""
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest

from doorlib import TelnetCaller

BINARY = DATA = None


# A tmux server of the test's own, so no other tmux user is touched.
TMUX_SERVER = f"vinylorn-test-{os.getpid()}"


def tmux(*args, check=True):
    return subprocess.run(["tmux", "-L", TMUX_SERVER, *args], check=check, capture_output=True,
                          text=True).stdout


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def connect(port):
    """A telnet caller on the door once it listens on port."""
    deadline = time.monotonic() + 10
    while True:
        try:
            connection = socket.create_connection(("127.0.0.1", port), timeout=1)
            break
        except OSError:
            if time.monotonic() > deadline:
                raise
            time.sleep(0.1)
    connection.settimeout(None)
    return TelnetCaller(None, connection=connection)


class SysopChatAndShell(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp()
        shutil.copytree(DATA, self.work, dirs_exist_ok=True)
        self.drop_file = os.path.join(self.work, "DOOR.SYS")
        os.utime(self.drop_file, (0, 0))
        self.session = f"vinylorn-chat-{os.getpid()}"
        port = free_port()
        # The pane shows a line of its own before the door starts, and its
        # shell reports the door's exit status once it ends.
        tmux("new-session", "-d", "-s", self.session, "-x", "80", "-y", "25", "-c", self.work,
             "sh", "-c", 'echo "the pane before the door"; "$@"; echo "door exit status $?"; sleep 60', "sh",
             "env", "TERM=tmux-256color", "SHELL=/bin/sh", BINARY, "--listen", f"127.0.0.1:{port}",
             "door.cfg")
        self.caller = connect(port)

    def tearDown(self):
        self.caller.close()
        tmux("kill-server", check=False)
        shutil.rmtree(self.work, ignore_errors=True)

    def sysop_screen(self):
        return tmux("capture-pane", "-p", "-t", self.session)

    def keys(self, *keys, literal=False):
        tmux("send-keys", "-t", self.session, *(["-l"] if literal else []), *keys)

    def caller_screen(self):
        return self.caller.terminal.text()

    def read_caller(self, seconds):
        """What the door sends the caller for that long (the caller's screen
        is drawn as it comes, while the test looks at the sysop's)."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if not self.caller.pump(max(0.0, deadline - time.monotonic())):
                time.sleep(max(0.0, deadline - time.monotonic()))

    def wait_for(self, test, what, timeout=15.0):
        deadline = time.monotonic() + timeout
        while not test():
            if time.monotonic() > deadline:
                self.fail(f"never saw {what}\ncaller:\n{self.caller_screen()}\nsysop:\n{self.sysop_screen()}")
            self.read_caller(0.1)

    def reach_menu(self):
        deadline = time.monotonic() + 20
        while "Other Commands" not in self.caller_screen():
            self.assertLess(time.monotonic(), deadline, self.caller_screen())
            before = len(self.caller.terminal.received)
            self.read_caller(0.7)
            if len(self.caller.terminal.received) == before and "Other Commands" not in self.caller_screen():
                self.caller.send(b"\r")

    def test_chat_both_ways_then_shell_keeps_the_entry(self):
        self.reach_menu()
        # The sysop's rows of a remote, error-correcting call.
        def status_rows():
            rows = self.sysop_screen().split("\n")
            return len(rows) > 24 and rows[23].startswith("1 (38400E) JOHN DOE") and rows[24][59:68] == "HOME=Help"
        # A screen file that clears the screen also clears them until the
        # next half-minute refresh.
        self.wait_for(status_rows, "the status rows of the remote call", timeout=35)

        self.keys("F10")
        self.wait_for(lambda: "Sysop CHAT active at" in self.caller_screen(), "the chat open for the caller")
        self.caller.send(b"hello sysop")
        self.wait_for(lambda: "hello sysop" in self.sysop_screen(), "the caller's words on the sysop's side")
        self.keys(" - hi caller", literal=True)
        self.wait_for(lambda: "hi caller" in self.caller_screen(), "the sysop's words on the caller's side")
        self.keys("Escape")
        self.wait_for(lambda: "Other Commands" in self.caller_screen() and "CHAT" not in self.caller_screen(),
                      "the menu repainted for the caller")
        self.wait_for(lambda: "Other Commands" in self.sysop_screen(), "the menu repainted for the sysop")

        self.caller.send(b"3")  # artist search
        self.wait_for(lambda: "Enter Name to Search For" in self.caller_screen(), "the search prompt")
        self.caller.send(b"MONK")
        self.wait_for(lambda: "MONK" in self.sysop_screen(), "the entry echoed")
        self.keys("F5")
        self.wait_for(lambda: "Sysop has exited to DOS ..." in self.caller_screen(), "the shell notice")
        self.read_caller(1)
        # The shell starts on a cleared screen: neither the door's screen nor
        # what the terminal showed before the door.
        shell_screen = self.sysop_screen()
        self.assertNotIn("the pane before the door", shell_screen)
        self.assertNotIn("MONK", shell_screen)
        self.keys("echo shell-was-here", "Enter")
        self.wait_for(lambda: "shell-was-here" in self.sysop_screen(), "the shell on the sysop's terminal")
        self.keys("exit", "Enter")
        self.wait_for(lambda: "I'm back. Thanks for waiting!" in self.caller_screen(), "the return notice")
        self.caller.send(b"\r")
        self.wait_for(lambda: "MONK" in self.caller_screen() and "Enter Name" in self.caller_screen(),
                      "the prompt repainted with the entry")
        # Enter alone finishes the entry typed before the shell.
        self.caller.send(b"\r")
        self.wait_for(lambda: "Thelonious Monk" in self.caller_screen(), "the search for the whole entry")

        # Hanging up at a prompt ends the run in order.
        self.caller.socket.shutdown(socket.SHUT_RDWR)
        self.wait_for(lambda: "door exit status" in self.sysop_screen(), "the door to end")
        self.assertIn("door exit status 0", self.sysop_screen())
        self.assertGreater(os.stat(self.drop_file).st_mtime, 0, "the drop file was not written back")


if __name__ == "__main__":
    if len(sys.argv) < 3:
        raise SystemExit(__doc__)
    BINARY, DATA = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    unittest.main(argv=sys.argv[:1])
