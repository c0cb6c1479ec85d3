"""The sysop's side of the node monitor in end-to-end runs: vinylorn-monitor
(built beside the door) in panes of a tmux server of the test's own, read
back as the sysop's terminal shows them.
"""
import json
import os
import subprocess
import time

import pyte

from doorlib import Closing, Door, fail


def monitor_binary(door_binary):
    return os.path.join(os.path.dirname(door_binary), "vinylorn-monitor")


def at_main_menu(door):
    """A caller of the sample data from the opening screens to the main menu."""
    door.wait_for(r"Press \(ENTER\) to Continue", timeout=25)
    door.send("\r")
    door.wait_gone(r"The Artists, Songs")
    door.wait_for(r"Press \(ENTER\) to Continue")
    door.send("\r")
    door.wait_for(r"\[Q\]uit to BBS or \[A\]dd to Database :", row=23)


def door_keeping_stderr(binary, data, *options):
    """A --stdio caller's door whose stderr goes to door.stderr in its folder (read it once the door ended)."""
    return Door("/bin/sh", data, ["-c", 'exec "$0" "$@" 2>door.stderr', binary, "--stdio", *options, "door.cfg"],
                encoding="cp437", answer_probe=True)


def listing(monitor, folder, *options, user=None):
    """vinylorn-monitor's listing (--json) of the nodes in folder; the parsed list."""
    command = [monitor, "--monitor-dir", folder, "--json", *options]
    if user:
        command = ["runuser", "-u", user, "--", *command]
    done = subprocess.run(command, capture_output=True, text=True, timeout=30)
    if done.returncode != 0:
        fail(f"the listing failed ({done.returncode}): {done.stderr}")
    return json.loads(done.stdout)


def parent_of(pid):
    """The parent's pid of a process, from /proc; None once it is gone."""
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return int(stat.read().rsplit(")", 1)[1].split()[1])
    except (OSError, IndexError, ValueError):
        return None


class Tmux(Closing):
    """A tmux server of our own: its panes are the sysop's terminals."""

    def __init__(self, name):
        self.server = f"{name}-{os.getpid()}"

    def run(self, *args, check=True):
        return subprocess.run(["tmux", "-L", self.server, *args], check=check, capture_output=True,
                              text=True).stdout

    def start(self, session, command, cwd, columns=80, rows=25, env=None):
        """A pane running command; it stays when the command ends, with the command's exit status."""
        settings = {"TERM": "tmux-256color", "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8", "SHELL": "/bin/sh"}
        settings.update(env or {})
        variables = [f"{name}={value}" for name, value in settings.items()]
        script = 'echo $$ > "$0.pid"; "$@"; echo "exit status $?"; exec sleep 600'
        self.run("new-session", "-d", "-s", session, "-x", str(columns), "-y", str(rows), "-c", cwd,
                 "sh", "-c", script, os.path.join(cwd, session), "env", *variables, *command)
        return session

    def shell_pid(self, session, cwd):
        """The pid of the pane's sh, whose child runs the command."""
        deadline = time.monotonic() + 5
        path = os.path.join(cwd, session + ".pid")
        while not os.path.exists(path) or not open(path).read().strip():
            if time.monotonic() > deadline:
                fail(f"the pane {session} did not start")
            time.sleep(0.05)
        return int(open(path).read())

    def command_pid(self, session, cwd):
        """The pid of the command the pane runs (a child of its sh)."""
        parent = self.shell_pid(session, cwd)
        deadline = time.monotonic() + 5
        while True:
            children = [pid for pid in os.listdir("/proc") if pid.isdigit() and parent_of(pid) == parent]
            if children:
                return int(children[0])
            if time.monotonic() > deadline:
                fail(f"no command runs in {session}")
            time.sleep(0.05)

    def tty(self, session):
        return self.run("display-message", "-p", "-t", session, "#{pane_tty}").strip()

    def rows(self, session):
        """The pane's 25 rows as text, each 80 columns wide."""
        return [row.ljust(80) for row in self.run("capture-pane", "-p", "-t", session).split("\n")[:25]]

    def styled_rows(self, session):
        """The pane's rows with their colours, as tmux draws them."""
        return self.run("capture-pane", "-p", "-e", "-t", session).split("\n")[:25]

    def text(self, session):
        return "\n".join(self.rows(session))

    def keys(self, session, *keys, literal=False):
        self.run("send-keys", "-t", session, *(["-l"] if literal else []), *keys)

    def wait_for(self, session, test, what, timeout=15, show=None):
        """Waits until test(rows of the pane) holds; the rows."""
        deadline = time.monotonic() + timeout
        while True:
            rows = self.rows(session)
            if test(rows):
                return rows
            if time.monotonic() > deadline:
                extra = f"\n{show()}" if show else ""
                fail(f"never saw {what} in {session}:\n" + "\n".join(rows) + extra)
            time.sleep(0.1)

    def cells(self, session):
        """The pane's cells (character, foreground, background, bold) through pyte."""
        screen = pyte.Screen(80, 25)
        stream = pyte.Stream(screen)
        stream.feed("\r\n".join(self.styled_rows(session)))
        return [[(cell.data, cell.fg, cell.bg, cell.bold) for cell in
                 (screen.buffer[row][column] for column in range(80))] for row in range(25)]

    def close(self):
        self.run("kill-server", check=False)
