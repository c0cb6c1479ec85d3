#!/usr/bin/python3
"""The node monitor as a sysop uses it: a caller on --stdio (a pseudo-terminal
read with pyte) browses a record; vinylorn-monitor lists the node and,
attached in tmux, shows the same screen as the caller and as the door's own
console, takes the sysop keys (time, chat, the farewell), detaches without
touching the call. F5 runs the sysop's shell on the monitor in the door's
folder while the caller waits. Another user cannot attach; a small terminal
is told the size it needs; a failure report leaves no socket behind."""
import contextlib
import os
import re
import signal
import subprocess
import tempfile
import time

from doorlib import Door, arguments, check, crlf_lines, fail, run_cases, temporary_folder
from monitorlib import Tmux, at_main_menu, door_keeping_stderr, listing, monitor_binary

BINARY, DATA = arguments()
MONITOR = monitor_binary(BINARY)
RECORD_PAGE = r"Press any key for the track list"


def at_record_page(door):
    """From the opening screens to the first page of record 1."""
    at_main_menu(door)
    door.send("1")
    door.wait_for(r"Enter Record Number to Start")
    door.send("1\r")
    door.wait_for(RECORD_PAGE)


@contextlib.contextmanager
def caller_at_main_menu(name):
    """A --stdio caller at the main menu, and a tmux server for the sysop's terminals."""
    with (Tmux(name) as tmux,
          Door(BINARY, DATA, ["--stdio", "door.cfg"], encoding="cp437", answer_probe=True) as door):
        at_main_menu(door)
        yield tmux, door
        if door.status is None:  # still in the call: the caller quits
            door.send("Q")
            check(door.wait_exit() == 0, "the caller could not quit", door.terminal)


def minutes_left(rows):
    """The minutes left on the status row 25, and the clock beside them."""
    return int(rows[24][69:73]), rows[24][74:79]


def wait_until(test, what, door, timeout=15, show=lambda: ""):
    """Waits for test() while the caller's terminal keeps reading."""
    deadline = time.monotonic() + timeout
    while not test():
        if time.monotonic() > deadline:
            fail(f"never saw {what}\n{show()}", door.terminal)
        door.pump(0.1)


def same_screens(tmux, door):
    """The monitor's pane shows the local console's 25 rows in their colours,
    and the caller's 23 rows hold the same characters."""
    def equal():
        local, watched = tmux.styled_rows("console"), tmux.styled_rows("sysop")
        if local != watched:
            return False
        rows = tmux.rows("sysop")
        return all(rows[n].rstrip() == door.terminal.row(n + 1).rstrip() for n in range(23))
    wait_until(equal, "the same screen for the caller, the console and the monitor", door,
               show=lambda: "console:\n" + tmux.text("console") + "\nmonitor:\n" + tmux.text("sysop"))


def no_sockets_left(folder):
    left = [name for name in os.listdir(folder) if name.endswith((".sock", ".status"))]
    check(not left, f"left in the monitor folder: {left}")


def monitor_watches_and_drives_a_stdio_caller():
    with Tmux("vinylorn-monitor") as tmux, temporary_folder("vinylorn-monitor-") as work:
        tmux.start("console", ["sleep", "600"], work)
        with Door(BINARY, DATA, ["--stdio", "--console", tmux.tty("console"), "door.cfg"], encoding="cp437",
                  answer_probe=True, env={"TERM": "tmux-256color"}) as door:
            at_record_page(door)
            folder = os.path.join(door.node, "monitor")

            # The listing names the node, its caller and where the caller is.
            nodes = listing(MONITOR, folder)
            check(len(nodes) == 1, f"listing: {nodes}")
            check(nodes[0]["node"] == 1 and nodes[0]["caller"] == "JOHN DOE", f"listing: {nodes}")
            check(nodes[0]["where"] == "browsing record 1", f"listing: {nodes}")
            check(55 <= nodes[0]["minutes_left"] <= 60, f"listing: {nodes}")
            table = subprocess.run([MONITOR], cwd=door.node, capture_output=True, text=True, timeout=30)
            check(table.returncode == 0 and "JOHN DOE" in table.stdout and "browsing record 1" in table.stdout,
                  f"the listing in the door's folder: {table.stdout}{table.stderr}")

            # Attached, it shows what the caller and the door's console show.
            tmux.start("sysop", [MONITOR, "1"], door.node)
            tmux.wait_for("sysop", lambda rows: "Ctrl-] detaches" in rows[24], "the detach key on attach")
            same_screens(tmux, door)

            # Up twice: ten more minutes, on the status rows and nothing for the caller.
            sent = len(door.terminal.received)
            before, clock = minutes_left(tmux.rows("console"))
            tmux.keys("sysop", "Up", "Up")
            wait_until(lambda: minutes_left(tmux.rows("console"))[0] >= before + 9, "ten more minutes", door,
                       show=lambda: tmux.text("console"))
            after, clock_after = minutes_left(tmux.rows("console"))
            check(after == before + 10 or (after == before + 9 and clock_after != clock), f"{before} -> {after}")
            same_screens(tmux, door)
            check(len(door.terminal.received) == sent, "the time keys sent the caller something")

            # A chat: the sysop's typing reaches the caller, the caller's the monitor.
            tmux.keys("sysop", "F10")
            door.wait_for(r"Sysop CHAT active at")
            tmux.keys("sysop", "hello caller", literal=True)
            door.wait_for(r"hello caller")
            door.send("hi sysop")
            wait_until(lambda: "hi sysop" in tmux.text("sysop"), "the caller's words on the monitor", door,
                       show=lambda: tmux.text("sysop"))
            tmux.keys("sysop", "Escape")
            door.wait_received("Sysop CHAT ended at")
            door.wait_gone(r"CHAT")
            door.wait_for(RECORD_PAGE)
            same_screens(tmux, door)

            # Detaching leaves the call where it is.
            shown = door.terminal.text()
            tmux.keys("sysop", "C-]")
            tmux.wait_for("sysop", lambda rows: any("exit status 0" in row for row in rows), "the monitor to end")
            check("Detached from node 1; the call goes on." in tmux.text("sysop"), tmux.text("sysop"))
            door.pump(0.5)
            check(door.terminal.text() == shown and door.child.isalive(), "detaching changed the call", door.terminal)
            door.send("x")
            door.wait_for(r"Read Comments")

            # F8 from a monitor attached again: the farewell, exit status 0.
            tmux.start("sysop2", [MONITOR, "--monitor-dir", folder, "1"], work)
            tmux.wait_for("sysop2", lambda rows: "Read Comments" in "".join(rows), "the record menu on the new monitor")
            last, clock = minutes_left(tmux.rows("console"))
            tmux.keys("sysop2", "F8")
            door.wait_received("reloads")
            check(door.wait_exit() == 0, f"exit status {door.status} after F8", door.terminal)
            tmux.wait_for("sysop2", lambda rows: any("exit status 0" in row for row in rows),
                          "the second monitor to end")
            check("The call on node 1 has ended." in tmux.text("sysop2"), tmux.text("sysop2"))
            written = int(crlf_lines(door.file("DOOR.SYS"))[18])
            check(written in (last, last - 1), f"DOOR.SYS says {written} minutes left, the status row {last}")
            no_sockets_left(folder)


NOBODY_CLIENT = r"""
import socket, struct, sys
connection = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
connection.connect(sys.argv[1])
def key(payload):
    return b"K" + struct.pack("<I", len(payload)) + payload
try:
    connection.sendall(key(b"\0B") + key(b"\0H") + key(b"Q"))  # F8, Up, and Q for the menu
except OSError:
    pass
connection.settimeout(10)
try:
    print("closed" if connection.recv(65536) == b"" else "answered")
except ConnectionResetError:
    print("closed")
"""


def another_user_cannot_attach():
    if os.geteuid() != 0:
        print("skip another_user_cannot_attach: only root can run a monitor as another user (runuser -u nobody)")
        return
    with caller_at_main_menu("vinylorn-monitor-nobody") as (tmux, door):
        os.chmod(door.node, 0o755)
        folder = os.path.join(door.node, "monitor")
        socket_path = os.path.join(folder, "node1.sock")
        status = open(os.path.join(folder, "node1.status")).read()

        # The folder admits nobody else.
        refused = subprocess.run(["runuser", "-u", "nobody", "--", MONITOR, "--monitor-dir", folder],
                                 capture_output=True, text=True, timeout=30)
        check(refused.returncode == 1 and "Permission denied" in refused.stderr, f"listing as nobody: {refused}")

        # Opened up, the door itself closes another user's connection at once.
        os.chmod(folder, 0o755)
        os.chmod(socket_path, 0o666)
        sent = len(door.terminal.received)
        knocked = subprocess.run(["runuser", "-u", "nobody", "--", "/usr/bin/python3", "-c", NOBODY_CLIENT,
                                  socket_path], capture_output=True, text=True, timeout=30)
        check(knocked.stdout.strip() == "closed", f"another user's connection: {knocked.stdout}{knocked.stderr}")
        tmux.start("nobody", ["runuser", "-u", "nobody", "--", "env", "TERM=tmux-256color", MONITOR, socket_path],
                   tempfile.gettempdir())
        tmux.wait_for("nobody", lambda rows: any("exit status 1" in row for row in rows), "the monitor refused")
        check("refused this monitor: only root may attach" in tmux.text("nobody").replace("\n", ""),
              tmux.text("nobody"))

        # Nothing of it reached the door's keys: same menu, same minutes.
        door.pump(1.0)
        check(door.child.isalive() and len(door.terminal.received) == sent, "the door reacted", door.terminal)
        check(open(os.path.join(folder, "node1.status")).read().split("\nfolder")[0] == status.split("\nfolder")[0],
              "the node's status changed")


def small_terminal_is_told_the_size():
    with caller_at_main_menu("vinylorn-monitor-small") as (tmux, door):
        folder = os.path.join(door.node, "monitor")
        tmux.start("small", [MONITOR, "--monitor-dir", folder, "1"], door.node, columns=70, rows=20)
        tmux.wait_for("small", lambda rows: any("exit status 1" in row for row in rows), "the small terminal refused")
        check("this terminal is 70x20; the node monitor needs 80x25" in tmux.text("small").replace("\n", ""),
              tmux.text("small"))

        # Made smaller while attached, it is told the same and shows the screen again once large enough.
        tmux.start("shrinking", [MONITOR, "--monitor-dir", folder, "1"], door.node)
        tmux.wait_for("shrinking", lambda rows: "Other Commands" in "".join(rows), "the main menu on the monitor")
        tmux.run("resize-window", "-t", "shrinking", "-x", "60", "-y", "20")
        tmux.wait_for("shrinking", lambda rows: rows[0].startswith("This terminal is 60x20;"), "the size it needs")
        tmux.run("resize-window", "-t", "shrinking", "-x", "80", "-y", "25")
        tmux.wait_for("shrinking", lambda rows: "Other Commands" in "".join(rows), "the main menu again")


def f5_runs_the_shell_on_the_monitor_in_the_doors_folder():
    with caller_at_main_menu("vinylorn-monitor-shell") as (tmux, door):
        tmux.start("sysop", [MONITOR, "1"], door.node, env={"SHELL": "/bin/sh"})
        wait_until(lambda: "Other Commands" in tmux.text("sysop"), "the main menu on the monitor", door)
        tmux.keys("sysop", "F5")
        door.wait_for(r"Sysop has exited to DOS \.\.\.")
        wait_until(lambda: "your shell, in" in tmux.text("sysop"), "the shell on the monitor", door,
                   show=lambda: tmux.text("sysop"))
        tmux.keys("sysop", "pwd; echo shell-was-here", "Enter")
        wait_until(lambda: "shell-was-here" in tmux.text("sysop"), "the shell's output", door,
                   show=lambda: tmux.text("sysop"))
        check(os.path.realpath(door.node) in tmux.text("sysop"), tmux.text("sysop"))
        check("I'm back" not in door.terminal.text(), "the door went on while the shell ran", door.terminal)
        tmux.keys("sysop", "exit", "Enter")
        door.wait_for(r"I'm back\. Thanks for waiting!")
        door.send("\r")
        door.wait_for(r"\[Q\]uit to BBS or \[A\]dd to Database :", row=23)
        wait_until(lambda: "Other Commands" in tmux.text("sysop"), "the monitor back on the node", door)

        # The board hangs up while the sysop's shell runs: the door ends at once.
        tmux.keys("sysop", "F5")
        door.wait_for(r"Sysop has exited to DOS \.\.\.")
        wait_until(lambda: "your shell, in" in tmux.text("sysop"), "the shell again", door)
        door.child.kill(signal.SIGHUP)
        check(door.wait_exit() == 0, f"exit status {door.status} after the hang-up", door.terminal)
        tmux.keys("sysop", "exit", "Enter")
        tmux.wait_for("sysop", lambda rows: any("exit status 0" in row for row in rows), "the monitor to end")
        check("The call on node 1 has ended." in tmux.text("sysop"), tmux.text("sysop"))


def the_monitor_folder_is_where_the_options_say():
    with temporary_folder("vinylorn-run-") as elsewhere:
        named = os.path.join(elsewhere, "nodes")
        for options in (["--no-monitor"], ["--monitor-dir", named]):
            with Door(BINARY, DATA, ["--stdio", *options, "door.cfg"], encoding="cp437", answer_probe=True) as door:
                door.wait_for(r"Press \(ENTER\) to Continue", timeout=25)
                check(not door.exists("monitor"), f"{options}: a monitor folder in the door's folder")
                if "--monitor-dir" in options:
                    check(os.stat(named).st_mode & 0o777 == 0o700, f"{options}: not mode 0700")
                    nodes = listing(MONITOR, named)
                    check(len(nodes) == 1 and nodes[0]["caller"] == "JOHN DOE", f"{options}: {nodes}")


def a_failure_report_leaves_no_socket():
    """The caller's line fails to open after the node was offered."""
    with Door(BINARY, DATA, ["--tty", "/dev/no-such-line", "door.cfg"], encoding="cp437") as door:
        check(door.wait_exit(timeout=30) == 1, f"exit status {door.status}")
        check(door.exists("HNGWAY.ERR"), "no failure logged")
        check(door.exists("monitor"), "the node was never offered")
        no_sockets_left(os.path.join(door.node, "monitor"))


def no_folder_is_told_with_where_it_looked():
    with temporary_folder("vinylorn-nowhere-") as elsewhere:
        for options, looked in (([], os.path.join(os.path.realpath(elsewhere), "monitor")),
                                (["--monitor-dir", "/no/such/folder"], "/no/such/folder")):
            for target in ([], ["1"]):
                done = subprocess.run([MONITOR, *options, *target], cwd=elsewhere, capture_output=True, text=True,
                                      timeout=30)
                check(done.returncode == 1 and f"no monitor folder {looked}" in done.stderr and done.stdout == "",
                      f"{options + target}: {done}")


def two_doors_of_one_node_are_told_apart():
    with (Tmux("vinylorn-monitor-twice") as tmux, temporary_folder("vinylorn-shared-") as shared,
          door_keeping_stderr(BINARY, DATA, "--monitor-dir", shared) as first):
        at_main_menu(first)
        with door_keeping_stderr(BINARY, DATA, "--monitor-dir", shared) as second:
            at_main_menu(second)
            second.send("1")
            second.wait_for(r"Enter Record Number to Start")

            nodes = listing(MONITOR, shared)
            check([(node["node"], node["name"]) for node in nodes] == [(1, "1"), (1, "1-2")], f"listing: {nodes}")
            check(nodes[0]["pid"] != nodes[1]["pid"], f"listing: {nodes}")
            table = subprocess.run([MONITOR, "--monitor-dir", shared], capture_output=True, text=True, timeout=30)
            rows = table.stdout.splitlines()[1:]
            check([row.split()[0] for row in rows] == ["1", "1-2"], f"the table: {table.stdout}")

            ambiguous = subprocess.run([MONITOR, "--monitor-dir", shared, "1"], capture_output=True, text=True,
                                       timeout=30)
            check(ambiguous.returncode == 1 and "\n  1  JOHN DOE" in ambiguous.stderr and
                  "\n  1-2  JOHN DOE" in ambiguous.stderr, f"attach 1: {ambiguous}")

            tmux.start("sysop", [MONITOR, "--monitor-dir", shared, "1-2"], shared)
            tmux.wait_for("sysop", lambda rows: "node 1-2 (JOHN DOE)" in rows[24] and
                          any("Enter Record Number to Start" in row for row in rows), "the second door's screen")
            tmux.keys("sysop", "C-]")
            tmux.wait_for("sysop", lambda rows: any("Detached from node 1-2; the call goes on." in row for row in rows),
                          "the monitor to detach from 1-2")

            back_to_the_main_menu(second)
            second.send("Q")
            check(second.wait_exit() == 0, f"the second door's exit status {second.status}", second.terminal)
            warned = second.file("door.stderr").decode("utf-8", errors="replace")
            log = second.file("HNGWAY.ERR").decode("cp437")
            for where, text in (("stderr", warned), ("HNGWAY.ERR", log)):
                check("node 1 is taken by another door (pid" in text and "this door is node 1-2" in text,
                      f"the second door's {where}: {text}")
        first.send("Q")
        check(first.wait_exit() == 0, f"the first door's exit status {first.status}", first.terminal)
        check(not first.exists("HNGWAY.ERR"), "the first door logged something")


def back_to_the_main_menu(door):
    """From the record prompt or the first page of record 1."""
    if not re.search(RECORD_PAGE, door.terminal.text()):
        door.send("1\r")
        door.wait_for(RECORD_PAGE)
    door.send("x")
    door.wait_for(r"Read Comments")
    door.send("Q")
    door.wait_for(r"\[Q\]uit to BBS or \[A\]dd to Database :", row=23)


def caller_types_at_the_record_prompt(door, rounds):
    """From the main menu: a record number typed and rubbed out, round after round, then record 1 and back."""
    door.send("1")
    door.wait_for(r"Enter Record Number to Start")
    for turn in range(rounds):
        door.send("2" if turn % 2 == 0 else "\b")
        door.pump(0.05)
    door.send("\b1\r")
    door.wait_for(RECORD_PAGE)


def a_monitor_that_does_not_keep_up_is_dropped_and_told():
    stall = 3
    rounds = 240

    def call(tmux=None):
        with Door(BINARY, DATA, ["--stdio", "--stall", str(stall), "door.cfg"], encoding="cp437",
                  answer_probe=True) as door:
            at_main_menu(door)
            if tmux:
                tmux.start("sysop", [MONITOR, "1"], door.node)
                wait_until(lambda: "Other Commands" in tmux.text("sysop"), "the main menu on the monitor", door)
                pid = tmux.command_pid("sysop", door.node)
                os.kill(pid, signal.SIGSTOP)
            # The typing goes on well past the stall time while the stopped monitor takes nothing.
            caller_types_at_the_record_prompt(door, rounds)
            if tmux:
                os.kill(pid, signal.SIGCONT)
                rows = tmux.wait_for("sysop", lambda rows: any("exit status" in row for row in rows),
                                     "the stopped monitor to end", timeout=30)
                shown = "".join(rows)
                check("node 1: dropped: this terminal did not keep up; the call goes on" in shown and
                      "exit status 1" in shown, shown)
                tmux.start("again", [MONITOR, "1"], door.node)
                wait_until(lambda: "Press any key for the track list" in tmux.text("again"),
                           "the record on the monitor attached again", door)
            back_to_the_main_menu(door)
            door.send("Q")
            check(door.wait_exit() == 0, f"exit status {door.status}", door.terminal)
            return door.terminal.received

    alone = call()
    with Tmux("vinylorn-monitor-stopped") as tmux:
        watched = call(tmux)
    check(watched == alone, f"the caller's bytes differ with a stopped monitor: {len(watched)} and {len(alone)}")


def sysop_time_keys(tmux, door, key, count, batch=1000):
    """count presses of an arrow key on the sysop's monitor, in batches as a held key sends them."""
    for _ in range(count // batch):
        tmux.keys("sysop", "-N", str(batch), key)
        door.pump(0.05)


def status_minutes(rows):
    """The minutes left as the monitor's status row 25 shows them, up to the clock: four places
    at most, so more is "%" and the first four digits."""
    found = re.fullmatch(r".*?(%?\d*) ?(\d\d:\d\d) *", rows[24])
    return found.group(1) if found else rows[24]


def minutes_settle(tmux, door, shown, exact, what):
    """Waits until the status row shows one of shown and the listing one of exact; the listing's minutes."""
    folder = os.path.join(door.node, "monitor")
    wait_until(lambda: status_minutes(tmux.rows("sysop")) in shown and
               listing(MONITOR, folder)[0]["minutes_left"] in exact, what, door, timeout=60,
               show=lambda: tmux.text("sysop") + f"\n{listing(MONITOR, folder)}")
    return listing(MONITOR, folder)[0]["minutes_left"]


def ten_thousand_time_keys_stop_at_their_bounds():
    most = 32767
    with caller_at_main_menu("vinylorn-monitor-time") as (tmux, door):
        tmux.start("sysop", [MONITOR, "1"], door.node)
        wait_until(lambda: "Other Commands" in tmux.text("sysop"), "the main menu on the monitor", door)
        sysop_time_keys(tmux, door, "Up", 10000)
        left = minutes_settle(tmux, door, ("%3276",), (most, most - 1), f"{most} minutes left")
        check(door.child.isalive(), "the Up keys ended the call", door.terminal)
        door.send("Q")
        check(door.wait_exit() == 0, f"exit status {door.status}", door.terminal)
        given = door.file("DOOR.SYS")
        written = int(crlf_lines(given)[18])
        check(written in (left, left - 1), f"DOOR.SYS says {written} minutes left, the listing {left}")

    # The next call starts with all those minutes, and the sysop takes them back.
    with (Tmux("vinylorn-monitor-time-back") as tmux,
          Door(BINARY, DATA, ["--stdio", "door.cfg"], encoding="cp437", answer_probe=True,
               node_files={"DOOR.SYS": given}) as door):
        at_main_menu(door)
        tmux.start("sysop", [MONITOR, "1"], door.node)
        wait_until(lambda: "Other Commands" in tmux.text("sysop"), "the main menu on the monitor", door)
        sysop_time_keys(tmux, door, "Down", 6000)
        left = written - 6000 * 5
        minutes_settle(tmux, door, (str(left), str(left - 1)), (left, left - 1), f"{left} minutes left")
        check(door.child.isalive() and "expired" not in door.terminal.text(), "the caller was thrown off",
              door.terminal)
        sysop_time_keys(tmux, door, "Down", 4000)
        door.wait_for(r"Sorry, but your time has expired!", timeout=30)
        check(door.wait_exit() == 0, f"exit status {door.status}", door.terminal)
        # Five-minute steps end on 0 unless a minute turned during the call,
        # which puts them one off: then the time runs out at 1 minute.
        kept = crlf_lines(door.file("DOOR.SYS"))[18]
        check(kept in ("0", "1"), f"DOOR.SYS says {kept} minutes left after the time expired")

run_cases([monitor_watches_and_drives_a_stdio_caller, another_user_cannot_attach, small_terminal_is_told_the_size,
           f5_runs_the_shell_on_the_monitor_in_the_doors_folder, the_monitor_folder_is_where_the_options_say,
           a_failure_report_leaves_no_socket, no_folder_is_told_with_where_it_looked,
           two_doors_of_one_node_are_told_apart, a_monitor_that_does_not_keep_up_is_dropped_and_told,
           ten_thousand_time_keys_stop_at_their_bounds])
