#!/usr/bin/python3
"""Nothing another local user plants in or around a monitor folder has any
effect. Another user (nobody) makes a folder everyone may write in, points
the door's monitor/ at it, plants a status scratch file that is a link to
root's file, serves a node's socket of its own and forges a status file; the
door refuses such a folder with a line on stderr and in HNGWAY.ERR and the
call goes on, vinylorn-monitor refuses the folder and the listener, and the
listing prints no control byte of a status file."""
import contextlib
import json
import os
import re
import shlex
import subprocess
import sys
import time

from doorlib import Door, arguments, check, fail, run_cases, temporary_folder
from monitorlib import Tmux, at_main_menu, listing, monitor_binary

BINARY, DATA = arguments()
MONITOR = monitor_binary(BINARY)
NOBODY = 65534
VICTIM_TEXT = b"root's own file\n"
CONTROL = re.compile(r"[\x00-\x09\x0b-\x1f\x7f-\x9f]")


def as_nobody(*command):
    subprocess.run(["runuser", "-u", "nobody", "--", *command], check=True, timeout=30)


def call_to_the_menu_and_back(*options, prelude=""):
    """A --stdio caller reaches the main menu and quits; the door's stderr and HNGWAY.ERR."""
    script = prelude + 'exec "$0" "$@" 2>door.stderr'
    with Door("/bin/sh", DATA, ["-c", script, BINARY, "--stdio", *options, "door.cfg"], encoding="cp437",
              answer_probe=True) as door:
        at_main_menu(door)
        door.send("Q")
        check(door.wait_exit() == 0, f"exit status {door.status}", door.terminal)
        log = door.file("HNGWAY.ERR").decode("cp437") if door.exists("HNGWAY.ERR") else ""
        return door.file("door.stderr").decode("utf-8", errors="replace"), log


def victim_in(work):
    victim = os.path.join(work, "victim")
    with open(victim, "wb") as out:
        out.write(VICTIM_TEXT)
    return victim


def nobodys_shared_folder(work, victim):
    """A folder nobody made for everyone, with a scratch status file planted as a link to root's file."""
    shared = os.path.join(work, "shared")
    as_nobody("mkdir", "-m", "0777", shared)
    as_nobody("chmod", "0777", shared)
    as_nobody("ln", "-s", victim, os.path.join(shared, "node1.status.new"))
    return shared


def a_folder_another_user_may_write_is_refused():
    for name, link in (("--monitor-dir", False), ("monitor/ a link to it", True)):
        with temporary_folder("vinylorn-trust-") as work:
            os.chmod(work, 0o1777)  # as /tmp is
            victim = victim_in(work)
            shared = nobodys_shared_folder(work, victim)
            if link:
                stderr, log = call_to_the_menu_and_back(prelude=f"ln -s {shlex.quote(shared)} monitor; ")
            else:
                stderr, log = call_to_the_menu_and_back("--monitor-dir", shared)
            for where, text in (("stderr", stderr), ("HNGWAY.ERR", log)):
                check("no node monitor" in text and "others may write" in text and shared in text,
                      f"{name}: {where} does not say why the folder is refused:\n{text}")
            check(open(victim, "rb").read() == VICTIM_TEXT, f"{name}: root's file was changed")
            left = sorted(set(os.listdir(shared)) - {"node1.status.new"})
            check(not left, f"{name}: the door used the folder: {left}")

            linked = os.path.join(work, "monitor")
            if link:
                os.symlink(shared, linked)
            refused = subprocess.run([MONITOR, "--monitor-dir", linked if link else shared], capture_output=True,
                                     text=True, timeout=30)
            check(refused.returncode == 1 and "others may write" in refused.stderr and refused.stdout == "",
                  f"{name}: vinylorn-monitor on the folder: {refused}")


def a_link_to_a_folder_of_the_doors_own_is_followed_and_planted_files_are_not():
    with temporary_folder("vinylorn-trust-") as work:
        victim = victim_in(work)
        own = os.path.join(work, "own")
        os.mkdir(own, 0o700)
        # What a door killed between creating its scratch file and renaming it could leave, as a link.
        os.symlink(victim, os.path.join(own, "node1.status.new"))
        linked = os.path.join(work, "linked")
        os.symlink(own, linked)
        with Door(BINARY, DATA, ["--stdio", "--monitor-dir", linked, "door.cfg"], encoding="cp437",
                  answer_probe=True) as door:
            at_main_menu(door)
            nodes = listing(MONITOR, linked)
            check(len(nodes) == 1 and nodes[0]["caller"] == "JOHN DOE", f"listing: {nodes}")
            check(open(victim, "rb").read() == VICTIM_TEXT, "the status write went through the planted link")
            check(not os.path.islink(os.path.join(own, "node1.status")), "the status file is a link")
            door.send("Q")
            check(door.wait_exit() == 0, f"exit status {door.status}", door.terminal)


FAKE_NODE = r"""
import os, socket, sys, time
listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
listener.bind(sys.argv[1])
os.chmod(sys.argv[1], 0o666)
os.setgid(int(sys.argv[2]))
os.setuid(int(sys.argv[2]))
listener.listen(8)
print("listening", flush=True)
listener.settimeout(0.2)
text = b"Re-enter the root password:".ljust(2000)
SCREEN = b"".join(bytes([c, 7]) for c in text) + bytes([1, 29, 1])
received = 0
end = time.monotonic() + float(sys.argv[3])
while time.monotonic() < end:
    try:
        connection, _ = listener.accept()
    except socket.timeout:
        continue
    connection.settimeout(1.0)
    try:
        connection.sendall(b"S" + (4003).to_bytes(4, "little") + SCREEN)
        while True:
            data = connection.recv(4096)
            if not data:
                break
            received += len(data)
    except OSError:
        pass
print("received", received, flush=True)
"""


@contextlib.contextmanager
def fake_node(folder, user, seconds):
    """A listener on node1.sock run by user, with a status file of node 1; yields its process."""
    with open(os.path.join(folder, "node1.status"), "w") as status:
        status.write(f"node 1\ncaller JOHN DOE\nminutes-left 50\nactivity main menu\npid {os.getpid()}\n")
    fake = subprocess.Popen([sys.executable, "-c", FAKE_NODE, os.path.join(folder, "node1.sock"), str(user),
                             str(seconds)], stdout=subprocess.PIPE, text=True)
    check(fake.stdout.readline().strip() == "listening", "the fake node did not start")
    try:
        yield fake
    finally:
        if fake.poll() is None:
            fake.kill()
        fake.wait()


def a_listener_of_another_user_is_told_nothing():
    with Tmux("vinylorn-trust") as tmux, temporary_folder("vinylorn-trust-") as work:
        folder = os.path.join(work, "monitor")
        os.mkdir(folder, 0o700)
        with fake_node(folder, NOBODY, 6) as fake:
            tmux.start("sysop", [MONITOR, "--monitor-dir", folder, "1"], work)
            time.sleep(1)
            tmux.keys("sysop", "secret", "Enter", "F5")
            rows = tmux.wait_for("sysop", lambda rows: any("exit status" in row for row in rows),
                                 "the monitor to end")
            rest, _ = fake.communicate(timeout=30)
        shown = "".join(rows)
        check("exit status 1" in shown, shown)
        check("nobody" in shown and "not attached" in shown, shown)
        check("root password" not in shown, f"the fake's screen was shown:\n{shown}")
        check(rest.strip() == "received 0", f"the fake was sent something: {rest}")


FORGED = (b"node 1\ncaller \x1b]2;PWNED\x07\x1b[2J\ncaller-x y\nminutes-left 50\n"
          b"activity \x9b2J\xc2\x9b2J\x7fmain menu\nfolder /bbs\x1b[31m\npid 1\n")
FORGE = "import os, sys; open(sys.argv[1] + '.x', 'wb').write(sys.stdin.buffer.read()); os.replace(sys.argv[1] + '.x', sys.argv[1])"


def a_forged_status_file_shows_no_control_byte():
    """Root lists the folder of another user, the door's user as far as it can tell, who forged the status."""
    with temporary_folder("vinylorn-trust-") as work:
        os.chmod(work, 0o1777)
        folder = os.path.join(work, "monitor")
        as_nobody("mkdir", "-m", "0700", folder)
        with fake_node(folder, NOBODY, 3):
            subprocess.run(["runuser", "-u", "nobody", "--", sys.executable, "-c", FORGE,
                            os.path.join(folder, "node1.status")], input=FORGED, check=True, timeout=30)
            table = subprocess.run([MONITOR, "--monitor-dir", folder], capture_output=True, timeout=30)
            check(table.returncode == 0, f"listing: {table}")
            text = table.stdout.decode("utf-8", errors="strict")
            check("PWNED" in text, f"the caller's name is not listed: {text!r}")
            check(not CONTROL.search(text), f"a control character in the listing: {text!r}")
            script = subprocess.run([MONITOR, "--monitor-dir", folder, "--json"], capture_output=True, timeout=30)
            parsed = "".join(str(value) for entry in json.loads(script.stdout) for value in entry.values())
            check(not CONTROL.search(parsed), f"a control character in the --json listing: {parsed!r}")


run_cases([a_folder_another_user_may_write_is_refused,
           a_link_to_a_folder_of_the_doors_own_is_followed_and_planted_files_are_not,
           a_listener_of_another_user_is_told_nothing, a_forged_status_file_shows_no_control_byte])
