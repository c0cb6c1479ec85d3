#!/usr/bin/python3
"""vinylorn-db net toss killed (SIGKILL, by strace's fault injection) at every
write, flush, rename and removal it makes while it applies a packet of new
listings, votes, comments, an edit and a removal, then run again: the board
ends with the same albums, totals and comments as a toss that was never
killed, nothing counted twice and nothing lost."""
import os
import shutil
import struct
import subprocess

from doorlib import check, arguments, run_cases, temporary_folder
from leaguelib import make_league
from scripted_caller import COMMENT_SIZE, MUSIC_SIZE, VOTE_SIZE, records
from test_concurrent_deletion import album

BINARY, DATA = arguments()
STEPS = ("pwrite64", "write", "fsync", "rename", "unlink")
KILLED = -9


def comment(author, number, line):
    data = bytearray(b" " * COMMENT_SIZE)
    data[0:len(author)] = author.encode("cp437")
    struct.pack_into("<d", data, 30, float(number))
    data[38:38 + len(line)] = line.encode("cp437")
    return bytes(data)


def append(board, name, data):
    with open(os.path.join(board.folder, name), "ab") as out:
        out.write(data)


def vote(board, number, voter, rating):
    """A caller's vote as the door stores it: the name in rating.dat, the rating in the album's figures."""
    append(board, "rating.dat", voter.ljust(30).encode() + struct.pack("<d", float(number)))
    with open(os.path.join(board.folder, "music.dat"), "r+b") as music:
        music.seek((number - 1) * MUSIC_SIZE + 1002)
        count, total = struct.unpack("<dd", music.read(16))
        music.seek((number - 1) * MUSIC_SIZE + 1002)
        music.write(struct.pack("<dd", count + 1, total + rating))


def hand_over(sender, receiver):
    spool = os.path.join(sender.folder, "league.out", f"21-1-{receiver.node}")
    for name in os.listdir(spool):
        os.replace(os.path.join(spool, name), os.path.join(receiver.folder, "inbound", name))


def board_state(folder):
    """The albums with their figures, the comments and votes with the album each is on, and the packets
    quarantined, as sets."""
    def read(name):
        with open(os.path.join(folder, name), "rb") as source:
            return source.read()
    music = records(read("music.dat"), MUSIC_SIZE)
    titles = [chunk[:80] for chunk in music]
    albums = sorted((chunk[:1002], chunk[1002:]) for chunk in music)
    comments = sorted((titles[int(struct.unpack_from("<d", chunk, 30)[0]) - 1], chunk[:30], chunk[38:])
                      for chunk in records(read("comments.dat"), COMMENT_SIZE))
    votes = sorted((titles[int(struct.unpack_from("<d", chunk, 30)[0]) - 1], chunk[:30])
                   for chunk in records(read("rating.dat"), VOTE_SIZE))
    quarantine = os.path.join(folder, "league.bad")
    return albums, comments, votes, sorted(os.listdir(quarantine)) if os.path.isdir(quarantine) else []


def toss(tool, folder, step=None, when=None):
    inject = ["strace", "-f", "-o", "/dev/null", "-e", f"trace={step}",
              "-e", f"inject={step}:signal=KILL:when={when}"] if step else []
    options = [os.environ.get("ASAN_OPTIONS"), "detect_leaks=0"]
    env = dict(os.environ, ASAN_OPTIONS=":".join(filter(None, options)))
    return subprocess.run(inject + [tool, "--folder", folder, "net", "toss"], capture_output=True, timeout=120,
                          env=env)


def a_packet_waiting():
    """A member that holds the coordinator's albums, with a second packet of the coordinator's in its inbound
    and one of them, with votes and comments from both boards, deleted by its sysop, which only the
    coordinator may do: the toss puts it back."""
    coordinator, member = make_league(BINARY, DATA, [100, 101])
    vote(coordinator, 5, "EARLY VOTER", 4)
    append(coordinator, "comments.dat", comment("EARLY AUTHOR", 5, "Heard it first"))
    coordinator.tool("net", "send")
    hand_over(coordinator, member)
    member.tool("net", "toss")
    vote(member, 5, "MEMBER VOTER", 2)
    append(member, "comments.dat", comment("MEMBER AUTHOR", 5, "Heard it here"))
    member.tool("net", "send")
    member.tool("delete", "5")
    vote(coordinator, 1, "FIRST NEW VOTER", 5)
    vote(coordinator, 1, "SECOND NEW VOTER", 2)
    vote(coordinator, 2, "THIRD NEW VOTER", 4)
    append(coordinator, "comments.dat", comment("NEW AUTHOR", 2, "Heard it twice"))
    with open(os.path.join(coordinator.folder, "music.dat"), "r+b") as music:
        music.seek(3 * MUSIC_SIZE)
        music.write(b"Edited Title".ljust(40))
    coordinator.tool("delete", "3")
    append(coordinator, "music.dat", album("Listed Late"))
    count = len(coordinator.file("music.dat")) // MUSIC_SIZE
    append(coordinator, "comments.dat", comment("LATE AUTHOR", count, "On the late one"))
    vote(coordinator, count, "LATE VOTER", 3)
    coordinator.tool("net", "send")
    hand_over(coordinator, member)
    return coordinator, member


def every_killed_toss_ends_as_one_toss():
    coordinator, member = a_packet_waiting()
    try:
        with temporary_folder("vinylorn-killed-toss-") as scratch:
            def fresh(name):
                folder = os.path.join(scratch, name)
                shutil.copytree(member.folder, folder, symlinks=True)
                return folder
            reference = fresh("reference")
            check(toss(member.tool_path, reference).returncode == 0, "the toss without a kill failed")
            expected = board_state(reference)
            check(expected != board_state(member.folder), "the packet changed nothing")
            problems, kills = [], 0
            for step in STEPS:
                for when in range(1, 400):
                    folder = fresh(f"{step}-{when}")
                    killed = toss(member.tool_path, folder, step, when)
                    if killed.returncode != KILLED:
                        check(killed.returncode == 0, f"{step} {when}: the toss ended {killed.returncode}: {killed.stderr!r}")
                        shutil.rmtree(folder)
                        break
                    kills += 1
                    again = toss(member.tool_path, folder)
                    if again.returncode != 0:
                        problems.append(f"killed at {step} {when}: the next toss ended {again.returncode}: {again.stderr!r}")
                    elif board_state(folder) != expected:
                        problems.append(f"killed at {step} {when}: the board differs from a toss never killed")
                    shutil.rmtree(folder)
            check(kills > 10, f"only {kills} kills")
            check(not problems, "\n".join(problems[:12]) + f"\n({len(problems)} of {kills} kills)")
    finally:
        coordinator.close()
        member.close()


if __name__ == "__main__":
    run_cases([every_killed_toss_ends_as_one_toss])
