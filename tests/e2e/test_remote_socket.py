#!/usr/bin/python3
"""A remote caller over --listen: a telnet client on a loopback port."""

from doorlib import Door, TelnetCaller, arguments, listening_address, check, crlf_lines, fail, run_cases

BINARY, DATA = arguments()


def telnet_caller_gets_the_same_screens():
    with (Door(BINARY, DATA, ["--listen", "127.0.0.1:0", "--headless", "door.cfg"]) as door,
          TelnetCaller(listening_address(door)) as caller):
        caller.wait_for(r"Vinylorn.*1\.0", timeout=20)
        check((TelnetCaller.WILL, TelnetCaller.ECHO) in caller.negotiated, "the door did not offer to echo")
        check((TelnetCaller.WILL, TelnetCaller.SGA) in caller.negotiated, "the door did not suppress go-ahead")
        check(b"\x1b[6n" in caller.terminal.received, "the terminal was not probed")
        caller.wait_for(r"The Artists, Songs and Names listed in this database are copyrighted")
        caller.wait_for(r"Press \(ENTER\) to Continue", row=23)
        caller.send("\r")
        caller.wait_gone(r"The Artists, Songs")
        caller.wait_for(r"Press \(ENTER\) to Continue", row=23)
        caller.send("\r")
        caller.wait_for(r"\[Q\]uit to BBS or \[A\]dd to Database :", row=23)
        caller.send("Q")
        caller.wait_for(r"Thank you for using Marrowick's Vinylorn")
        caller.wait_for(r"Please wait while Vinyl Haven BBS reloads\.")
        check(b"\x1b[1;33;40mThank you for using " in caller.terminal.received, "no colour for an ANSI caller")
        status = door.wait_exit()
        check(status == 0, f"exit status {status}, not 0", door.terminal)
        lines = crlf_lines(door.file("DOOR.SYS"))
        check(len(lines) == 52, f"DOOR.SYS written back with {len(lines)} lines, not 52")
        check(lines[18] in ("59", "60"), f"minutes left {lines[18]!r}, not about 60")


run_cases([telnet_caller_gets_the_same_screens])
