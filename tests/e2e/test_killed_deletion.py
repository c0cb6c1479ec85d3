#!/usr/bin/python3
"""A deletion killed (SIGKILL, by strace's fault injection) at every write,
flush, rename and removal it makes, in DELETE mode and in vinylorn-db
delete: each of music.dat, rating.dat and comments.dat is then wholly old or
wholly new, and once vinylorn-db check has run (any locker of music.dat
would do) the three are one state, old or new, and check finds no damage."""
import contextlib
import os
import struct
import subprocess

from doorlib import arguments, check, run_cases, temporary_folder
from scripted_caller import MUSIC_SIZE

BINARY, DATA = arguments()
TOOL = os.path.join(os.path.dirname(BINARY), "dbtool", "vinylorn-db")
FILES = ("music.dat", "rating.dat", "comments.dat")
STEPS = ("pwrite64", "fsync", "rename", "unlink")
KILLED = -9


@contextlib.contextmanager
def folder_with_data():
    """A folder of six records with their votes and comments, for a with block."""
    with open(os.path.join(DATA, "music.dat"), "rb") as sample:
        music = sample.read()[:6 * MUSIC_SIZE]
    votes = b"".join(f"VOTER {k}".ljust(30).encode() + struct.pack("<d", k) for k in (1, 2, 3, 4, 5, 6, 3))
    comments = b"".join(f"AUTHOR {k}".ljust(30).encode() + struct.pack("<d", k) + f"On {k}".ljust(400).encode()
                        for k in (6, 2, 3, 5))
    with temporary_folder("vinylorn-kill-") as folder:
        for name, content in zip(FILES, (music, votes, comments)):
            with open(os.path.join(folder, name), "wb") as out:
                out.write(content)
        yield folder


def state(folder):
    def read(name):
        with open(os.path.join(folder, name), "rb") as source:
            return source.read()
    return tuple(read(name) for name in FILES)


DELETIONS = {
    "DELETE mode": lambda folder: ([BINARY, "DELETE"], b"3\n"),
    "vinylorn-db delete": lambda folder: ([TOOL, "--folder", folder, "delete", "3"], b""),
}


def run(command, stdin, folder, step=None, when=None):
    inject = ["strace", "-f", "-o", "/dev/null", "-e", f"trace={step}",
              "-e", f"inject={step}:signal=KILL:when={when}"] if step else []
    # LeakSanitizer cannot run under ptrace: a sanitizer build would end every traced run with 1.
    options = [os.environ.get("ASAN_OPTIONS"), "detect_leaks=0"]
    env = dict(os.environ, ASAN_OPTIONS=":".join(filter(None, options)))
    return subprocess.run(inject + command, input=stdin, cwd=folder, capture_output=True, timeout=60,
                          env=env).returncode


def every_step_leaves_old_or_new():
    problems = []
    kills = 0
    for name, deletion in DELETIONS.items():
        with folder_with_data() as reference:
            old = state(reference)
            check(run(*deletion(reference), reference) == 0, f"{name} failed")
            new = state(reference)
        for step in STEPS:
            for when in range(1, 200):
                with folder_with_data() as folder:
                    status = run(*deletion(folder), folder, step, when)
                    if status == 0:
                        break
                    where = f"{name}, killed at {step} #{when}"
                    if status not in (KILLED, 128 + 9):
                        problems.append(f"{where}: exit status {status}")
                    kills += 1
                    now = state(folder)
                    for index, file in enumerate(FILES):
                        if now[index] not in (old[index], new[index]):
                            problems.append(f"{where}: {file} is neither old nor new")
                    checked = subprocess.run([TOOL, "--folder", folder, "check"], capture_output=True, timeout=60)
                    if checked.returncode != 0 or checked.stdout != b"No damage found.\n":
                        problems.append(f"{where}: check says {checked.stdout!r} {checked.stderr!r}")
                    if state(folder) not in (old, new):
                        problems.append(f"{where}: after check the files are not one state")
                    if os.path.exists(os.path.join(folder, "vinylorn.jnl")):
                        problems.append(f"{where}: the journal is left after check")
    print(f"{kills} killed deletions")
    for problem in problems[:20]:
        print(problem)
    check(kills > 20 and not problems, f"{len(problems)} problems")


run_cases([every_step_leaves_old_or_new])
