#!/usr/bin/python3
"""Downloads over telnet: the caller's client handles telnet as SyncTERM
does and runs rz behind it. Records full of 0xFF bytes arrive intact by
Zmodem, Ymodem and Xmodem over --listen and --socket, binary both ways (the
door offers it on --listen; on --socket, where the board did the opening
negotiation, the client asks for it) and in NVT, where a bare CR travels as
CR NUL. VINYLORN_TRANSFERS="Z,Y,X" sets the downloads per protocol on each
line (default 4,2,2)."""
from doorlib import arguments, check, run_cases
from transfer_caller import IAC_RECORDS, Call, at_once, counts_from_environment, downloads

BINARY, DATA = arguments()
MUSIC = b"".join(IAC_RECORDS)
COUNTS = counts_from_environment("4,2,2")


def transfers_over(kind, binary):
    with Call(BINARY, DATA, kind, MUSIC, telnet_binary=binary) as call:
        caller = call.caller
        if binary and kind == "socket":
            caller.ask_binary()
        made = downloads(call, COUNTS, MUSIC)
        check(caller.binary_in == caller.binary_out == binary,
              f"binary agreed {caller.binary_in}/{caller.binary_out}, not {binary}")
        mode = "binary" if binary else "NVT"
        print(f"{kind}, {mode}: {made} downloads intact, {caller.doubled} doubled IACs received")
        check(caller.doubled > 0, "no 0xFF byte reached the caller: the records test nothing")


def every_protocol_over_listen_and_socket_in_binary_and_nvt():
    at_once([(f"{kind}, {'binary' if binary else 'NVT'}", lambda kind=kind, binary=binary: transfers_over(kind, binary))
             for kind in ("listen", "socket") for binary in (True, False)])


run_cases([every_protocol_over_listen_and_socket_in_binary_and_nvt])
