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
import threading
import time
import unittest

import pyte

BINARY = DATA = None
IAC, SB, SE = 255, 250, 240


# A tmux server of the test's own, so no other tmux user is touched.
TMUX_SERVER = f"vinylorn-test-{os.getpid()}"


def tmux(*args, check=True):
    return subprocess.run(["tmux", "-L", TMUX_SERVER, *args], check=check, capture_output=True,
                          text=True).stdout


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class TelnetCaller:
    """A caller's terminal: telnet commands dropped, the rest drawn by pyte."""

    def __init__(self, port):
        deadline = time.monotonic() + 10
        while True:
            try:
                self.sock = socket.create_connection(("127.0.0.1", port), timeout=1)
                break
            except OSError:
                if time.monotonic() > deadline:
                    raise
                time.sleep(0.1)
        self.sock.settimeout(None)
        self.screen = pyte.Screen(80, 25)
        self.stream = pyte.Stream(self.screen)
        self.lock = threading.Lock()
        self.received = b""
        self.closed = False
        self.state = "data"
        threading.Thread(target=self._read, daemon=True).start()

    def _strip_telnet(self, chunk):
        out = bytearray()
        for byte in chunk:
            if self.state == "data":
                if byte == IAC:
                    self.state = "iac"
                else:
                    out.append(byte)
            elif self.state == "iac":
                if byte == IAC:
                    out.append(byte)
                    self.state = "data"
                elif byte == SB:
                    self.state = "sb"
                elif 251 <= byte <= 254:
                    self.state = "option"
                else:
                    self.state = "data"
            elif self.state == "option":
                self.state = "data"
            elif self.state == "sb":
                if byte == IAC:
                    self.state = "sb-iac"
            elif self.state == "sb-iac":
                self.state = "data" if byte == SE else "sb"
        return bytes(out)

    def _read(self):
        while True:
            try:
                chunk = self.sock.recv(65536)
            except OSError:
                chunk = b""
            if not chunk:
                self.closed = True
                return
            data = self._strip_telnet(chunk)
            with self.lock:
                self.received += data
                self.stream.feed(data.decode("cp437"))
            if b"\x1b[6n" in data:
                self.send(b"\x1b[24;80R")

    def send(self, data):
        self.sock.sendall(data)

    def text(self):
        with self.lock:
            return "\n".join(self.screen.display)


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
        self.caller = TelnetCaller(port)

    def tearDown(self):
        self.caller.sock.close()
        tmux("kill-server", check=False)
        shutil.rmtree(self.work, ignore_errors=True)

    def sysop_screen(self):
        return tmux("capture-pane", "-p", "-t", self.session)

    def keys(self, *keys, literal=False):
        tmux("send-keys", "-t", self.session, *(["-l"] if literal else []), *keys)

    def wait_for(self, test, what, timeout=15.0):
        deadline = time.monotonic() + timeout
        while not test():
            if time.monotonic() > deadline:
                self.fail(f"never saw {what}\ncaller:\n{self.caller.text()}\nsysop:\n{self.sysop_screen()}")
            time.sleep(0.1)

    def reach_menu(self):
        deadline = time.monotonic() + 20
        while "Other Commands" not in self.caller.text():
            self.assertLess(time.monotonic(), deadline, self.caller.text())
            before = len(self.caller.received)
            time.sleep(0.7)
            if len(self.caller.received) == before and "Other Commands" not in self.caller.text():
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
        self.wait_for(lambda: "Sysop CHAT active at" in self.caller.text(), "the chat open for the caller")
        self.caller.send(b"hello sysop")
        self.wait_for(lambda: "hello sysop" in self.sysop_screen(), "the caller's words on the sysop's side")
        self.keys(" - hi caller", literal=True)
        self.wait_for(lambda: "hi caller" in self.caller.text(), "the sysop's words on the caller's side")
        self.keys("Escape")
        self.wait_for(lambda: "Other Commands" in self.caller.text() and "CHAT" not in self.caller.text(),
                      "the menu repainted for the caller")
        self.wait_for(lambda: "Other Commands" in self.sysop_screen(), "the menu repainted for the sysop")

        self.caller.send(b"3")  # artist search
        self.wait_for(lambda: "Enter Name to Search For" in self.caller.text(), "the search prompt")
        self.caller.send(b"MONK")
        self.wait_for(lambda: "MONK" in self.sysop_screen(), "the entry echoed")
        self.keys("F5")
        self.wait_for(lambda: "Sysop has exited to DOS ..." in self.caller.text(), "the shell notice")
        time.sleep(1)
        # The shell starts on a cleared screen: neither the door's screen nor
        # what the terminal showed before the door.
        shell_screen = self.sysop_screen()
        self.assertNotIn("the pane before the door", shell_screen)
        self.assertNotIn("MONK", shell_screen)
        self.keys("echo shell-was-here", "Enter")
        self.wait_for(lambda: "shell-was-here" in self.sysop_screen(), "the shell on the sysop's terminal")
        self.keys("exit", "Enter")
        self.wait_for(lambda: "I'm back. Thanks for waiting!" in self.caller.text(), "the return notice")
        self.caller.send(b"\r")
        self.wait_for(lambda: "MONK" in self.caller.text() and "Enter Name" in self.caller.text(),
                      "the prompt repainted with the entry")
        # Enter alone finishes the entry typed before the shell.
        self.caller.send(b"\r")
        self.wait_for(lambda: "Thelonious Monk" in self.caller.text(), "the search for the whole entry")

        # Hanging up at a prompt ends the run in order.
        self.caller.sock.shutdown(socket.SHUT_RDWR)
        self.wait_for(lambda: "door exit status" in self.sysop_screen(), "the door to end")
        self.assertIn("door exit status 0", self.sysop_screen())
        self.assertGreater(os.stat(self.drop_file).st_mtime, 0, "the drop file was not written back")


if __name__ == "__main__":
    if len(sys.argv) < 3:
        raise SystemExit(__doc__)
    BINARY, DATA = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    unittest.main(argv=sys.argv[:1])
