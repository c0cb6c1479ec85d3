#!/usr/bin/python3
"""A caller who stops reading: the door's output fills the connection and
waits. After the stall limit (--stall, 60 seconds unless set) the caller
counts as gone, as for a lost carrier: exit status 0 and the drop file
written back. A hang-up signal or the caller hanging up ends the wait at
once, whatever the limit."""
import fcntl
import signal
import socket
import struct
import termios
import time

from doorlib import arguments, check, run_cases
from scripted_caller import Board, Session

BINARY, DATA = arguments()
NODE = 1
BUFFER = 4096


def stalled_call(board, options=()):
    """A call whose caller reads up to the main menu, then starts a search
    and answers every page blind, reading nothing more: the pages fill the
    connection's small buffers."""
    board.add_node(NODE)
    ours, theirs = socket.socketpair()
    theirs.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, BUFFER)
    ours.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, BUFFER)
    session = Session(board.call_over(NODE, theirs, options), ours)
    session.through_opening()
    session.send("6Rock\r" + " " * 40)
    started = time.monotonic()
    # Full: the unread bytes stop growing while the door runs on.
    last, steady_since = -1, time.monotonic()
    while time.monotonic() - steady_since < 1:
        check(time.monotonic() < started + 10 and session.process.poll() is None, "the output did not fill the line")
        if pending(ours) != last:
            last, steady_since = pending(ours), time.monotonic()
        time.sleep(0.1)
    check(last > 0, "the door sent nothing after the menu")
    return session.process, ours, started


def pending(connection):
    """Bytes the door sent that the caller has not read."""
    return struct.unpack("i", fcntl.ioctl(connection, termios.FIONREAD, b"\0" * 4))[0]


def door_ended_within(process, seconds):
    try:
        return process.wait(seconds)
    except Exception:  # noqa: BLE001 - still running is the verdict
        return None


def stall_limit_ends_the_call():
    with Board(BINARY, DATA) as board:
        process, ours, started = stalled_call(board, ["--stall", "5"])
        status = door_ended_within(process, 40)
        elapsed = time.monotonic() - started
        print(f"stalled caller, --stall 5: the door ended after {elapsed:.1f} s with status {status}")
        check(status == 0, f"exit status {status}, not 0")
        check(5 <= elapsed < 30, f"ended after {elapsed:.1f} s, not after the 5-second stall")
        check(board.drop_file_lines(NODE) is not None, "DOOR.SYS was not written back")
        ours.close()


def hangups_end_a_stalled_write_at_once():
    for how in ("SIGHUP", "the caller hangs up"):
        with Board(BINARY, DATA) as board:
            process, ours, _ = stalled_call(board)
            check(process.poll() is None, f"{how}: the door ended before the stall")
            cut = time.monotonic()
            if how == "SIGHUP":
                process.send_signal(signal.SIGHUP)
            else:
                ours.close()
            status = door_ended_within(process, 20)
            elapsed = time.monotonic() - cut
            print(f"stalled caller, {how}: the door ended {elapsed:.1f} s later with status {status}")
            check(status == 0, f"{how}: exit status {status}, not 0")
            check(elapsed < 10, f"{how}: the door waited {elapsed:.1f} s for a stalled write")
            check(board.drop_file_lines(NODE) is not None, f"{how}: DOOR.SYS was not written back")
            ours.close()


run_cases([stall_limit_ends_the_call, hangups_end_a_stalled_write_at_once])
