#!/usr/bin/python3
"""Downloads on direct lines, where the transfer program has the line
itself and the caller's terminal program passes rz's bytes as they are, as
minicom does: a raw socket (--raw), a serial pty pair made by socat (--tty)
and the door's stdio on a pseudo-terminal that is its controlling terminal.
Records full of 0xFF bytes arrive intact by Zmodem, Ymodem and Xmodem.
VINYLORN_TRANSFERS="Z,Y,X" sets the downloads per protocol on each line
(default 4,2,2)."""
from doorlib import arguments, run_cases
from transfer_caller import IAC_RECORDS, Call, at_once, counts_from_environment, downloads

BINARY, DATA = arguments()
MUSIC = b"".join(IAC_RECORDS)
COUNTS = counts_from_environment("4,2,2")


def transfers_over(kind):
    with Call(BINARY, DATA, kind, MUSIC) as call:
        print(f"{kind}: {downloads(call, COUNTS, MUSIC)} downloads intact")


def every_protocol_over_a_raw_socket_a_serial_pty_pair_and_stdio():
    at_once([(kind, lambda kind=kind: transfers_over(kind)) for kind in ("raw", "tty", "stdio")])


run_cases([every_protocol_over_a_raw_socket_a_serial_pty_pair_and_stdio])
