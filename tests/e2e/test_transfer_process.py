#!/usr/bin/python3
"""The transfer program's process: it gets its three standard streams and
no other descriptor of the door, runs in a process group of its own, and
never holds the node. An Xmodem transfer to a caller who sends nothing ends
at the caller's time limit (2 minutes in DOOR.SYS, so at the next minute)
with the time-expired message; SIGHUP or SIGTERM to the door during a
transfer ends the call at once; a caller who stops taking a transfer's
output ends at the stall bound. Each time DOOR.SYS is written back and
nothing of the program's group is left."""
import os
import re
import signal
import socket
import time

from doorlib import arguments, check, crlf_lines, fail, run_cases
from transfer_caller import (IAC_RECORDS, Call, at_once, choose_protocol, download, expected_text, group_members,
                             record_fields, record_files, show_record_pages, to_record_menu, transfer_group)

BINARY, DATA = arguments()
MUSIC = b"".join(IAC_RECORDS)
OLD_TIME = 946684800  # 2000-01-01: the drop file's time before the call

LIST_DESCRIPTORS = """#!/bin/sh
# Writes down the descriptors the door gave it, and what each is.
exec /usr/bin/python3 -c '
import os
fds = [(fd, os.readlink(f"/proc/self/fd/{fd}")) for fd in range(1024) if os.path.exists(f"/proc/self/fd/{fd}")]
open("descriptors.txt", "w").write(repr(fds))
'
"""

LEAVE_A_CHILD = """#!/bin/sh
# Sends the file, and leaves a child in its group that would outlive it.
echo $$ > group.txt
sleep 333 &
exec sz -- "$2"
"""

STREAM_FOREVER = """#!/bin/sh
# A sender with more for the caller than a stalled caller takes.
exec yes 'more than the caller takes'
"""


def drop_file(minutes):
    with open(os.path.join(DATA, "DOOR.SYS"), "rb") as source:
        lines = source.read().decode("cp437").split("\r\n")
    lines[17], lines[18] = str(60 * minutes), str(minutes)  # seconds and minutes left
    return "\r\n".join(lines).encode("cp437")


def started_call(kind, **settings):
    call = Call(BINARY, DATA, kind, MUSIC, **settings)
    os.utime(os.path.join(call.node, "DOOR.SYS"), (OLD_TIME, OLD_TIME))
    return call


def drop_file_written(call):
    return os.stat(os.path.join(call.node, "DOOR.SYS")).st_mtime != OLD_TIME


def wait_ended(call, timeout):
    """Reads the caller's screen until the door ends; its status and when it ended."""
    deadline = time.monotonic() + timeout
    while call.process.poll() is None:
        if time.monotonic() > deadline:
            fail(f"the door still runs after {timeout} s", call.caller.terminal)
        call.caller.pump(0.1)
    ended = time.monotonic()
    while call.caller.pump(0.2):
        pass
    return call.process.returncode, ended


def check_nothing_left(call, group, what):
    check(drop_file_written(call), f"{what}: DOOR.SYS was not written back")
    left = group_members(group)
    check(not left, f"{what}: the transfer program's group still has {left}")
    check(not record_files(call.node), f"{what}: left {record_files(call.node)}")
    check(not any(entry.startswith("download-") for entry in os.listdir(call.node)),
          f"{what}: a download's folder was left")


# ---- descriptors ------------------------------------------------------------------
def only_three_streams_over(kind):
    with started_call(kind, scripts={"zdown.bat": LIST_DESCRIPTORS}) as call:
        to_record_menu(call.caller)
        choose_protocol(call.caller, "Z", call.node)
        deadline = time.monotonic() + 15
        while not call.exists("descriptors.txt") or not call.read("descriptors.txt"):
            check(time.monotonic() < deadline, f"{kind}: the program wrote no list", call.caller.terminal)
            call.caller.pump(0.1)
        descriptors = dict(eval(call.read("descriptors.txt")))  # noqa: S307 - our own script's repr
        print(f"{kind}: the transfer program's descriptors {descriptors}")
        check(sorted(descriptors) == [0, 1, 2], f"{kind}: descriptors {sorted(descriptors)}, not 0, 1, 2")
        line = "pipe:" if kind == "socket" else "socket:"
        check(descriptors[0].startswith(line) and descriptors[1].startswith(line),
              f"{kind}: standard input and output are {descriptors[0]} and {descriptors[1]}, not a {line[:-1]}")
        check(re.search(r"/download-\w+/", descriptors[2]),
              f"{kind}: standard error is {descriptors[2]}, not the download's own note")


def the_program_gets_its_three_streams_and_no_other_descriptor():
    at_once([(kind, lambda kind=kind: only_three_streams_over(kind)) for kind in ("socket", "raw")])


# ---- what the program leaves behind ------------------------------------------------
def a_child_left_behind_ends_with_the_transfer(kind):
    with started_call(kind, scripts={"zdown.bat": LEAVE_A_CHILD}) as call:
        to_record_menu(call.caller)
        name, data = download(call.caller, "Z", call.node)
        check(data == expected_text(record_fields(MUSIC, 1)), f"{kind}: the file differs")
        show_record_pages(call.caller)
        group = int(call.read("group.txt"))
        deadline = time.monotonic() + 10
        while group_members(group) and time.monotonic() < deadline:
            time.sleep(0.1)
        check(not group_members(group), f"{kind}: the transfer's group still has {group_members(group)}")
        print(f"{kind}: the script's 'sleep 333 &' ended with the transfer of {name}")


def what_the_program_leaves_in_its_group_ends_with_it():
    at_once([(kind, lambda kind=kind: a_child_left_behind_ends_with_the_transfer(kind)) for kind in ("listen", "raw")])


# ---- the time limit -----------------------------------------------------------------
def early_in_a_minute(latest=40):
    """Waits until the clock's second is at most latest: the call that
    starts now reaches its transfer before the minute turns."""
    second = time.localtime().tm_sec
    if second > latest:
        time.sleep(60 - second + 0.5)


def silent_xmodem_ends_at_the_time_limit(kind):
    with started_call(kind, drop_file=drop_file(2)) as call:
        started = time.localtime()
        to_record_menu(call.caller)
        choose_protocol(call.caller, "X", call.node)
        group = transfer_group(call.process.pid)
        check(time.localtime().tm_min == started.tm_min, f"{kind}: the minute turned before the transfer ran")
        boundary = time.monotonic() + 60 - time.localtime().tm_sec
        status, ended = wait_ended(call, 90)
        late = ended - boundary
        print(f"{kind}: silent Xmodem caller, the door ended {late:+.1f} s from the minute's turn, status {status}")
        check(status == 0, f"{kind}: exit status {status}, not 0", call.caller.terminal)
        check(-1.5 < late < 15, f"{kind}: ended {late:+.1f} s from the time limit")
        check(re.search(r"Sorry, but your time has expired!", call.caller.terminal.text()),
              f"{kind}: no time-expired message", call.caller.terminal)
        check_nothing_left(call, group, kind)
        check(crlf_lines(call.read("DOOR.SYS"))[18] in ("0", "1"), f"{kind}: DOOR.SYS minutes left not 0 or 1")


def a_silent_xmodem_caller_ends_at_the_time_limit():
    early_in_a_minute()
    at_once([(kind, lambda kind=kind: silent_xmodem_ends_at_the_time_limit(kind)) for kind in ("listen", "raw")])


# ---- hang-up signals ------------------------------------------------------------------
def a_signal_ends_the_transfer(kind, signal_number):
    what = f"{kind}, {signal.Signals(signal_number).name}"
    with started_call(kind) as call:
        to_record_menu(call.caller)
        choose_protocol(call.caller, "Z", call.node)
        group = transfer_group(call.process.pid)
        sent = time.monotonic()
        call.process.send_signal(signal_number)
        status, ended = wait_ended(call, 30)
        print(f"{what} during a Zmodem transfer: the door ended {ended - sent:.2f} s later with status {status}")
        check(status == 0, f"{what}: exit status {status}, not 0")
        check(ended - sent < 10, f"{what}: the door took {ended - sent:.1f} s")
        check_nothing_left(call, group, what)


def sighup_or_sigterm_during_a_transfer_ends_the_call():
    at_once([(f"{kind} {number}", lambda kind=kind, number=number: a_signal_ends_the_transfer(kind, number))
             for kind in ("listen", "raw") for number in (signal.SIGHUP, signal.SIGTERM)])


# ---- a stalled caller -------------------------------------------------------------------
def tcp_pair(buffer=4096):
    """A loopback TCP connection whose buffers fill soon: (ours, the door's)."""
    listener = socket.create_server(("127.0.0.1", 0))
    ours = socket.socket()
    ours.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, buffer)
    ours.connect(listener.getsockname())
    theirs, _ = listener.accept()
    theirs.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, buffer)
    listener.close()
    return ours, theirs


def a_stalled_caller_ends_at_the_stall_bound(kind):
    with started_call(kind, options=["--stall", "3"], scripts={"zdown.bat": STREAM_FOREVER},
                      connection=tcp_pair() if kind == "raw" else None) as call:
        to_record_menu(call.caller)
        call.caller.send("DZ\r")
        # The caller takes nothing from here on; finding the program's group
        # can take longer than the door's first blocked write.
        stopped = time.monotonic()
        group = transfer_group(call.process.pid, "yes")
        status = call.wait_exit(60)
        took = time.monotonic() - stopped
        print(f"{kind}: a caller who stopped reading during a transfer, --stall 3: "
              f"the door ended after {took:.1f} s with status {status}")
        check(status == 0, f"{kind}: exit status {status}, not 0")
        check(3 <= took < 30, f"{kind}: ended after {took:.1f} s, not at the 3-second stall bound")
        check_nothing_left(call, group, kind)


def a_caller_who_stops_reading_during_a_transfer_ends_at_the_stall_bound():
    at_once([(kind, lambda kind=kind: a_stalled_caller_ends_at_the_stall_bound(kind)) for kind in ("listen", "raw")])


# The time limit waits for the clock's minute to turn; the others run meanwhile.
run_cases([
    the_program_gets_its_three_streams_and_no_other_descriptor,
    what_the_program_leaves_in_its_group_ends_with_it,
    sighup_or_sigterm_during_a_transfer_ends_the_call,
    a_caller_who_stops_reading_during_a_transfer_ends_at_the_stall_bound,
    a_silent_xmodem_caller_ends_at_the_time_limit,
], parallel=True)
