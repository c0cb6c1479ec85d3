#!/usr/bin/python3
"""A deletion killed (SIGKILL, by strace's fault injection) at every write,
flush, rename and removal it makes, in DELETE mode and in vinylorn-db
delete: each of music.dat, rating.dat and comments.dat is then wholly old or
wholly new; a reader that comes next sees every comment on its own album;
vinylorn-db check names every scratch file and journal left, and once
check --repair has run the three are one state, old or new, nothing of the
deletion is left and check finds no damage."""
import contextlib
import json
import os
import shutil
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


def title_of(music, k):
    return music[(k - 1) * MUSIC_SIZE:(k - 1) * MUSIC_SIZE + 40].decode("cp437").rstrip()


def tool_json(folder, *words):
    done = subprocess.run([TOOL, "--folder", folder, "--json", *words], capture_output=True, timeout=60)
    return json.loads(done.stdout) if done.returncode == 0 else None


def misplaced_comments(folder, old_music):
    """Comments a reader finds on another album than the one they were
    written on ("On k" for the old record k), read as the tool reads."""
    old_number = {title_of(old_music, k): k for k in range(1, len(old_music) // MUSIC_SIZE + 1)}
    stats = tool_json(folder, "stats")
    wrong = []
    for k in range(1, stats["records"] + 1):
        shown = tool_json(folder, "show", str(k))
        found = tool_json(folder, "comments", str(k))
        for entry in found:
            if entry["lines"] != [f"On {old_number.get(shown['title'])}"]:
                wrong.append(f"record {k} ({shown['title']}) shows {entry['lines']}")
    return wrong


def left_behind(folder):
    """The scratch files and journal in the folder, and the files the journal names."""
    names = sorted(name for name in os.listdir(folder) if name.endswith(".$$$") or name == "vinylorn.jnl")
    journal = os.path.join(folder, "vinylorn.jnl")
    named = open(journal).read().split() if os.path.exists(journal) else []
    return names, named


def check_names_what_is_left(folder, where):
    """check names each scratch file and the journal; a scratch file the
    journal names is its rename, finished under the lock instead."""
    names, named = left_behind(folder)
    checked = subprocess.run([TOOL, "--folder", folder, "check"], capture_output=True, timeout=60)
    problems = []
    report = checked.stdout.decode()
    stale = [name for name in names if name != "vinylorn.jnl" and name.replace(".$$$", ".dat") not in named]
    for name in names:
        covered = name in stale or name == "vinylorn.jnl"
        if covered and f"{name}:" not in report:
            problems.append(f"{where}: check does not name {name}: {report!r}")
    if checked.returncode != (3 if stale else 0):
        problems.append(f"{where}: check exits {checked.returncode} for {names}: {report!r}")
    return problems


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
                    with temporary_folder("vinylorn-reader-") as copy:
                        shutil.copytree(folder, copy, dirs_exist_ok=True)
                        problems += [f"{where}: {wrong}" for wrong in misplaced_comments(copy, old[0])]
                    problems += check_names_what_is_left(folder, where)
                    repaired = subprocess.run([TOOL, "--folder", folder, "check", "--repair"], capture_output=True,
                                              timeout=60)
                    checked = subprocess.run([TOOL, "--folder", folder, "check"], capture_output=True, timeout=60)
                    if repaired.returncode != 0 or checked.returncode != 0 or checked.stdout != b"No damage found.\n":
                        problems.append(f"{where}: after the repair check says {checked.stdout!r} {checked.stderr!r}")
                    if state(folder) not in (old, new):
                        problems.append(f"{where}: after check the files are not one state")
                    if left_behind(folder)[0]:
                        problems.append(f"{where}: {left_behind(folder)[0]} left after check --repair")
    print(f"{kills} killed deletions")
    for problem in problems[:20]:
        print(problem)
    check(kills > 20 and not problems, f"{len(problems)} problems")


run_cases([every_step_leaves_old_or_new])
