#!/usr/bin/python3
"""The terminal probe over telnet, without a window size: a CTerm terminal
(SyncTERM) that names itself in its device attributes and an xterm-like one
that answers only the cursor position both reach the title screen on the
first probe, which a time-out would have repeated, and both are served as
the size their answer gave. The start-up times are printed."""
import time

from doorlib import Door, TelnetCaller, Terminal, arguments, check, listening_address, run_cases

BINARY, DATA = arguments()
PROBE = b"\x1b[c\x1b[255;255H\x1b[6n"
CTERM_ATTRIBUTES = "\x1b[=67;84;101;114;109;1;262c"


class CTermScreen(Terminal):
    def report_device_attributes(self, mode=0, **kwargs):
        self.write_process_input(CTERM_ATTRIBUTES)


class PositionOnlyScreen(Terminal):
    def report_device_attributes(self, mode=0, **kwargs):
        pass


def reaches_the_title_on_the_first_probe(screen, rows):
    with Door(BINARY, DATA, ["--listen", "127.0.0.1:0", "--headless", "door.cfg"]) as door:
        address = listening_address(door)
        started = time.monotonic()
        with TelnetCaller(address) as caller:
            caller.terminal = screen("cp437", answer_probe=True)
            caller.terminal.resize(rows, 80)
            caller.wait_for(r"Vinylorn.*1\.0", timeout=25)
            seconds = time.monotonic() - started
            print(f"{screen.__name__}: title after {seconds:.3f} s")
            check(caller.terminal.received.count(PROBE) == 1, "the terminal was probed again", caller.terminal)
            # The size the answer gave: no small-screen notice on 25 rows.
            check(b"Your screen is" not in caller.terminal.received, "a small-screen notice", caller.terminal)


def a_cterm_terminal_goes_on_at_once():
    reaches_the_title_on_the_first_probe(CTermScreen, 25)


def a_terminal_that_answers_only_the_position_goes_on_at_once():
    reaches_the_title_on_the_first_probe(PositionOnlyScreen, 25)


def a_small_terminal_is_told_from_its_answer():
    with Door(BINARY, DATA, ["--listen", "127.0.0.1:0", "--headless", "door.cfg"]) as door:
        with TelnetCaller(listening_address(door)) as caller:
            caller.terminal = PositionOnlyScreen("cp437", answer_probe=True)
            caller.terminal.resize(20, 64)
            caller.wait_for(r"Your screen is 64 columns by 20 rows\.", timeout=25)


run_cases([a_cterm_terminal_goes_on_at_once, a_terminal_that_answers_only_the_position_goes_on_at_once,
           a_small_terminal_is_told_from_its_answer])
