#!/usr/bin/python3
"""Set-up errors end the run with the right line in HNGWAY.ERR, the detail in
vinylorn.log and on stderr, one line of explanation to the caller and a
non-zero status, and change no file of the node."""
import hashlib
import os
import re
import shutil
import subprocess
import time

from doorlib import Door, Terminal, arguments, check, run_cases, temporary_folder

BINARY, DATA = arguments()

CONFIG = "DOOR.SYS\r\nVinyl Haven BBS\r\nAda\r\nMarrowick\r\n"


def logged(code, location):
    return re.compile(rf"^Hingeway: ERROR # {code:>3}  in Line {location:>2}  ON \d\d-\d\d-\d{{4}} AT \d\d:\d\d:\d\d\r\n$")


def configuration_error(where):
    return re.compile(rf"^Hingeway: CONFIGURATION ERROR {re.escape(where)}: .*  ON \d\d-\d\d-\d{{4}} AT \d\d:\d\d:\d\d\r\n$")


TOLD = "The door has a problem and must close. The sysop has been told."

CASES = [
    # (name, files in the node folder (None removes), command line, log line)
    ("missing configuration", {"door.cfg": None}, ["door.cfg"], logged(53, 10)),
    ("three-line configuration", {"door.cfg": b"DOOR.SYS\r\nVinyl Haven BBS\r\nAda\r\n"}, ["door.cfg"],
     logged(62, 10)),
    ("unknown drop-file name", {"door.cfg": CONFIG.replace("DOOR.SYS", "EXITINFO.BBS").encode()}, ["door.cfg"],
     configuration_error("door.cfg line 1")),
    ("missing DOOR.SYS", {"DOOR.SYS": None}, ["door.cfg"], logged(53, 30)),
    ("no configuration named", {}, [], configuration_error("the command line")),
]


def each_set_up_error_ends_as_specified():
    for name, files, words, log in CASES:
        with Door(BINARY, DATA, ["--stdio", *words], encoding="cp437", node_files=files) as door:
            status = door.wait_exit(timeout=30)
            check(status != 0, f"{name}: exit status 0")
            received = door.terminal.received.decode("cp437")
            check(received == f"\r\n{TOLD}\r\n", f"{name}: sent to the caller: {received[:200]!r}")
            text = door.file("HNGWAY.ERR").decode("cp437")
            check(log.match(text), f"{name}: logged {text!r}")


def file_digest(path):
    digest = hashlib.sha256()
    with open(path, "rb") as source:
        for chunk in iter(lambda: source.read(1 << 20), b""):
            digest.update(chunk)
    return digest.hexdigest()


def a_huge_drop_file_is_refused_unread():
    """A 100 MB one-line DOOR.SYS: the clear failure, in bounded memory (the
    door's peak resident size as /usr/bin/time measures it), and the file as
    it was."""
    with temporary_folder("vinylorn-e2e-") as node:
        shutil.copytree(DATA, node, dirs_exist_ok=True)
        drop = os.path.join(node, "DOOR.SYS")
        with open(drop, "wb") as out:
            out.write(b"COM1:")
            for _ in range(100):
                out.write(b"x" * (1 << 20))
        os.utime(drop, (946684800, 946684800))
        before = file_digest(drop)
        peak_file = os.path.join(node, "peak")
        door = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", peak_file, BINARY, "--stdio", "door.cfg"],
                              cwd=node, stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        peak_mb = int(open(peak_file).read().split()[-1]) / 1024
        print(f"  100 MB DOOR.SYS: exit status {door.returncode}, peak memory {peak_mb:.1f} MB")
        check(door.returncode == 1, f"exit status {door.returncode}")
        check(door.stdout == f"\r\n{TOLD}\r\n".encode(), f"sent to the caller: {door.stdout[:200]!r}")
        check(b"Out of String Space" in door.stderr and b"65536 bytes" in door.stderr, f"stderr: {door.stderr!r}")
        log = open(os.path.join(node, "HNGWAY.ERR"), "rb").read().decode("cp437")
        check(logged(14, 30).match(log), f"logged {log!r}")
        check(file_digest(drop) == before and os.stat(drop).st_mtime == 946684800, "the drop file changed")
        if sanitized(BINARY):
            print("  (a sanitizer build's shadow memory stands in for the bound)")
        else:
            check(peak_mb < 16, f"peak memory {peak_mb:.1f} MB")


def sanitized(binary):
    linked = subprocess.run(["ldd", binary], capture_output=True, text=True).stdout
    return "libasan" in linked


def node_files(node):
    """Every file of the node folder but the two logs, with its bytes."""
    files = {}
    for folder, _, names in os.walk(node):
        for name in names:
            path = os.path.join(folder, name)
            if name not in ("HNGWAY.ERR", "vinylorn.log"):
                files[os.path.relpath(path, node)] = open(path, "rb").read() if os.path.isfile(path) else None
    return files


def make_fifo(node, name):
    os.remove(os.path.join(node, name))
    os.mkfifo(os.path.join(node, name))


BOARD_CASES = [
    # (name, how the node folder is set up, command line, text that stderr and vinylorn.log hold)
    ("wrong drop-file name", lambda node: write(node, "door.cfg", CONFIG.replace("DOOR.SYS", "DOOR.SY")),
     ["door.cfg"], r"door\.cfg line 1: \"\./DOOR\.SY\" names no drop file the door reads; expected a path ending "
     r"in DOOR32\.SYS, DOOR\.SYS,"),
    ("missing configuration", lambda node: os.remove(os.path.join(node, "door.cfg")), ["door.cfg"],
     r"File not found \(error 53 at 10\): configuration file \./door\.cfg"),
    ("missing drop file", lambda node: os.remove(os.path.join(node, "DOOR.SYS")), ["door.cfg"],
     r"File not found \(error 53 at 30\): drop file \./DOOR\.SYS \(line 1 of door\.cfg\) cannot be read"),
    ("empty DOOR.SYS", lambda node: write(node, "DOOR.SYS", ""), ["door.cfg"],
     r"Input Past End \(error 62 at 30\): \./DOOR\.SYS has 0 lines; the door reads at least 20 from it"),
    ("5-line DOOR.SYS", lambda node: write(node, "DOOR.SYS", "COM1:\r\n38400\r\n8\r\n1\r\n38400\r\n"), ["door.cfg"],
     r"Input Past End \(error 62 at 30\): \./DOOR\.SYS has 5 lines; the door reads at least 20 from it"),
    ("DOOR.SYS a FIFO", lambda node: make_fifo(node, "DOOR.SYS"), ["door.cfg"],
     r"Path/File access error \(error 75 at 30\): \./DOOR\.SYS: not a regular file"),
]


def write(node, name, text):
    with open(os.path.join(node, name), "wb") as out:
        out.write(text.encode("cp437"))


def each_wrong_setup_is_explained_as_a_board_runs_it():
    """The door on pipes with stderr apart and no console, as boards start it:
    the sysop reads the file and the cause on stderr and in vinylorn.log, the
    caller gets the line of explanation, and no file of the node changes."""
    for name, set_up, words, detail in BOARD_CASES:
        with temporary_folder("vinylorn-e2e-") as node:
            shutil.copytree(DATA, node, dirs_exist_ok=True)
            set_up(node)
            before = node_files(node)
            started = time.monotonic()
            door = subprocess.run([BINARY, "--stdio", *words], cwd=node, stdin=subprocess.DEVNULL,
                                  capture_output=True, timeout=60)
            print(f"  {name}: exit status {door.returncode} after {time.monotonic() - started:.1f} s")
            check(door.returncode != 0, f"{name}: exit status 0")
            stderr = door.stderr.decode("utf-8", "replace")
            check(re.search(detail, stderr), f"{name}: stderr {stderr!r}")
            log = open(os.path.join(node, "vinylorn.log"), "rb").read().decode("cp437")
            check(re.search(detail, log), f"{name}: vinylorn.log {log!r}")
            check(os.path.exists(os.path.join(node, "HNGWAY.ERR")), f"{name}: nothing in HNGWAY.ERR")
            caller = Terminal("cp437")
            caller.feed(door.stdout)
            check(TOLD in caller.text(), f"{name}: the caller saw {door.stdout[:200]!r}")
            check(node_files(node) == before, f"{name}: a file of the node changed")


run_cases([each_set_up_error_ends_as_specified, a_huge_drop_file_is_refused_unread,
           each_wrong_setup_is_explained_as_a_board_runs_it])
