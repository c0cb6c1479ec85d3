#!/usr/bin/python3
"""Set-up errors end the run before anything reaches the caller, with the
right line in HNGWAY.ERR and a non-zero status."""
import hashlib
import os
import re
import shutil
import subprocess

from doorlib import Door, arguments, check, run_cases, temporary_folder

BINARY, DATA = arguments()

CONFIG = "DOOR.SYS\r\nVinyl Haven BBS\r\nAda\r\nMarrowick\r\n"


def logged(code, location):
    return re.compile(rf"^Hingeway: ERROR # {code:>3}  in Line {location:>2}  ON \d\d-\d\d-\d{{4}} AT \d\d:\d\d:\d\d\r\n$")


CASES = [
    # (name, files in the node folder (None removes), command line, log line or None)
    ("missing configuration", {"door.cfg": None}, ["door.cfg"], logged(53, 10)),
    ("three-line configuration", {"door.cfg": b"DOOR.SYS\r\nVinyl Haven BBS\r\nAda\r\n"}, ["door.cfg"],
     logged(62, 10)),
    ("unknown drop-file name", {"door.cfg": CONFIG.replace("DOOR.SYS", "EXITINFO.BBS").encode()}, ["door.cfg"],
     None),
    ("missing DOOR.SYS", {"DOOR.SYS": None}, ["door.cfg"], logged(53, 30)),
    ("no configuration named", {}, [], None),
]


def each_set_up_error_ends_as_specified():
    for name, files, words, log in CASES:
        with Door(BINARY, DATA, ["--stdio", *words], encoding="cp437", node_files=files) as door:
            status = door.wait_exit(timeout=30)
            check(status != 0, f"{name}: exit status 0")
            check(door.terminal.received == b"", f"{name}: sent to the caller: {door.terminal.received[:200]!r}")
            if log is None:
                check(not door.exists("HNGWAY.ERR"), f"{name}: logged a failure")
            else:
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
        check(door.stdout == b"", f"sent to the caller: {door.stdout[:200]!r}")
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


run_cases([each_set_up_error_ends_as_specified, a_huge_drop_file_is_refused_unread])
