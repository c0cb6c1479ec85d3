#!/usr/bin/python3
"""Every message the door shows under a screen it has drawn stands on a row
of its own, and the prompt it follows stays whole, on terminals of 80x24,
80x25, 80x50 and 132x50: over telnet with the window size sent, and over
stdio on a pseudo-terminal of that size. The sysop's keys come from a tmux
pane that is the door's console, whose mirror shows the messages alike."""
import hashlib
import re

from boardlib import Node, PtyDoor, door_sys_lines, drop_file_text, offer_window_size, reach_menu, show_record_pages
from doorlib import Door, SysopPane, TelnetCaller, arguments, check, fail, listening_address, run_cases

BINARY, DATA = arguments()

SIZES = [(80, 24), (80, 25), (80, 50), (132, 50)]
RECORD_MENU = "[D]ownload [R]ate [C]omment [*] Read Comments [Q]uit :"
MAIN_MENU = "[Q]uit to BBS or [A]dd to Database :"
PAUSE = "Press (ENTER) to Continue"
# A caller who has rated nothing yet.
DROP_FILE = drop_file_text(door_sys_lines(name="Rowan Tester"), "\r\n")


def rows_of(side):
    return [row.rstrip() for row in side.terminal.rows()]


def message_stands_alone(side, message, prompt, label, pane=None):
    """message on a row of its own, the prompt it follows whole on another;
    on the sysop's mirror too when a pane shows it."""
    side.wait_for(re.escape(message))
    if pane:
        pane.wait_for(lambda shown: any(row.strip() == message for row in shown), f"{label}: {message!r} alone")
    rows = rows_of(side)
    own = [n for n, row in enumerate(rows) if row.strip() == message]
    check(own, f"{label}: {message!r} shares its row:\n" + "\n".join(rows), side.terminal)
    if prompt:
        check(any(prompt in row for n, row in enumerate(rows) if n not in own),
              f"{label}: the prompt {prompt!r} was overwritten by {message!r}", side.terminal)


def at_record_menu(side):
    side.wait_for(r"Record Page 1 of 2")
    side.wait_for(r"# +\d", row=4)
    side.send(" ")
    side.wait_for(r"Record Page 2 of 2")
    side.wait_for(re.escape(RECORD_MENU))


def caller_messages(side, label, pane):
    """The messages a caller's own keys bring: from the main menu back to it."""
    side.send("1")
    side.wait_for(r"Enter Record Number to Start:")
    side.send("99999\r")
    message_stands_alone(side, "NO SUCH RECORD!", "Enter Record Number to Start:", label, pane)
    side.wait_for(re.escape(PAUSE))
    side.send("\r")
    side.wait_for(re.escape(MAIN_MENU))

    side.send("1")
    side.wait_for(r"Enter Record Number to Start:")
    side.send("1\r")
    at_record_menu(side)
    side.send("R")
    side.wait_for(r"Enter Rating :")
    side.send("5")
    at_record_menu(side)
    side.send("R")
    message_stands_alone(side, "You've Already Rated this Album.", RECORD_MENU, label, pane)
    side.wait_for(re.escape(PAUSE))
    side.send("\r")
    at_record_menu(side)

    side.send("D")
    side.wait_for(r"\[A\]bort")
    side.send("A\r")
    at_record_menu(side)

    for answer in ("A", "S"):
        side.send("C")
        side.wait_for(r"Enter On Blank Line Quits\.")
        side.send("fine record\r\r")
        message_stands_alone(side, "[S]ave message or [A]bort :", None, label)
        side.send(answer)
        if answer == "A":
            side.wait_for(re.escape(MAIN_MENU))
            side.send("1")
            side.wait_for(r"Enter Record Number to Start:")
            side.send("1\r")
        at_record_menu(side)
    side.send("Q")
    side.wait_for(re.escape(MAIN_MENU))


def sysop_messages(side, pane, ending, label):
    """The shell and back, then the call ended by the sysop or by its time."""
    pane.tmux("send-keys", "-t", "console", "F5")
    message_stands_alone(side, "Sysop has exited to DOS ...", MAIN_MENU, label)
    pane.wait_for(lambda rows: any("$" in row or "#" in row for row in rows), "the shell")
    pane.tmux("send-keys", "-t", "console", "exit", "Enter")
    side.wait_for(r"I'm back\. Thanks for waiting!")
    side.wait_for(re.escape(PAUSE))
    side.send("\r")
    side.wait_for(re.escape(MAIN_MENU))
    if ending == "F8":
        pane.tmux("send-keys", "-t", "console", "F8")
        message_stands_alone(side, "Thank you for using Marrowick's Vinylorn", MAIN_MENU, label)
    else:
        for _ in range(10):
            pane.tmux("send-keys", "-t", "console", "Down")
        message_stands_alone(side, "Sorry, but your time has expired!", MAIN_MENU, label)


def over_telnet(columns, rows, ending):
    label = f"telnet {columns}x{rows}"
    with SysopPane() as pane, \
            Door(BINARY, DATA, ["--listen", "127.0.0.1:0", "--console", pane.tty, "door.cfg"],
                 node_files={"DOOR.SYS": DROP_FILE}) as door, \
            TelnetCaller(listening_address(door)) as caller:
        caller.terminal.resize(rows, columns)
        offer_window_size(caller, columns=columns, rows=rows)
        reach_menu(caller)
        caller_messages(caller, label, pane)
        sysop_messages(caller, pane, ending, label)
        caller.wait_closed()
        check(door.wait_exit() == 0, f"{label}: exit status {door.status}", door.terminal)


def over_stdio(columns, rows, ending):
    label = f"stdio {columns}x{rows}"
    with SysopPane() as pane, Node(DATA, "DOOR.SYS", DROP_FILE) as node, \
            PtyDoor(BINARY, ["--stdio", "--console", pane.tty, "node1.cfg"], node.door_dir, rows=rows,
                    columns=columns) as door:
        reach_menu(door)
        caller_messages(door, label, pane)
        sysop_messages(door, pane, ending, label)
        status = door.wait_exit()
        check(status == 0, f"{label}: exit status {status}", door.terminal)


def every_message_on_a_row_of_its_own():
    failures = []
    for n, (columns, rows) in enumerate(SIZES):
        for run in (over_telnet, over_stdio):
            ending = "F8" if (n + (run is over_stdio)) % 2 == 0 else "time"
            try:
                run(columns, rows, ending)
            except AssertionError as error:
                failures.append(f"{run.__name__} {columns}x{rows}: {error}")
    if failures:
        fail(f"{len(failures)} of {2 * len(SIZES)} runs failed:\n" + "\n\n".join(failures))


# What a caller of 80x24 receives after the terminal probe in the session
# below, as the door sent it before it served taller screens (the comments
# heading aside, which has since lost its fill blanks).
SESSION_24_ROWS = (73143, "c3d341da2e8e7bd17732e3abeb07e9eab33c7e1672312442165f4cb6de2d1d10")


def session_of_24_rows(window_size):
    """A call on 80x24 walking the menus; the bytes after the probe."""
    with Door(BINARY, DATA, ["--listen", "127.0.0.1:0", "--headless", "door.cfg"],
              node_files={"DOOR.SYS": DROP_FILE}) as door, TelnetCaller(listening_address(door)) as caller:
        caller.terminal.resize(24, 80)
        if window_size:
            offer_window_size(caller, 80, 24)
        reach_menu(caller)
        caller.send("1")
        caller.wait_for(r"Enter Record Number to Start:")
        caller.send("2\r")
        show_record_pages(caller)
        caller.send("R")
        caller.wait_for(r"Enter Rating :")
        caller.send("4")
        show_record_pages(caller)
        caller.send("R")
        caller.wait_for(r"Already Rated")
        caller.wait_for(re.escape(PAUSE))
        caller.send("\r")
        show_record_pages(caller)
        caller.send("C")
        caller.wait_for(r"Quits\.")
        caller.send("a fine record indeed\r\r")
        caller.wait_for(r"ave message")
        caller.send("S")
        show_record_pages(caller)
        caller.send("*")
        caller.wait_for(r"Comments by")
        caller.send("\r")
        caller.wait_for(r"End of Comments")
        caller.send("\r")
        show_record_pages(caller)
        caller.send("Q")
        caller.wait_for(re.escape(MAIN_MENU))
        caller.send("1")
        caller.wait_for(r"Enter Record Number to Start:")
        caller.send("99999\r")
        caller.wait_for(r"NO SUCH RECORD!")
        caller.send("\r")
        caller.wait_for(re.escape(MAIN_MENU))
        caller.send("Q")
        caller.wait_closed()
        received = caller.terminal.received
        return received[received.rfind(b"\x1b[6n") + 4:]


def a_screen_of_24_rows_gets_the_bytes_of_before():
    for window_size in (True, False):
        received = session_of_24_rows(window_size)
        found = (len(received), hashlib.sha256(received).hexdigest())
        check(found == SESSION_24_ROWS, f"window size sent: {window_size}: {found}, not {SESSION_24_ROWS}")


def a_window_made_taller_during_the_call_counts_from_then_on():
    with Door(BINARY, DATA, ["--listen", "127.0.0.1:0", "--headless", "door.cfg"],
              node_files={"DOOR.SYS": DROP_FILE}) as door, TelnetCaller(listening_address(door)) as caller:
        caller.terminal.resize(24, 80)
        offer_window_size(caller, 80, 24)
        reach_menu(caller)
        caller.terminal.resize(50, 80)
        offer_window_size(caller, 80, 50)
        caller.send("1")
        caller.wait_for(r"Enter Record Number to Start:")
        caller.send("1\r")
        at_record_menu(caller)
        caller.send("R")
        caller.wait_for(r"Enter Rating :")
        caller.send("5")
        at_record_menu(caller)
        caller.send("R")
        message_stands_alone(caller, "You've Already Rated this Album.", RECORD_MENU, "made taller")
        caller.wait_for(re.escape(PAUSE))


COMMENT = ("We played it at the club every night of the seventy nine shows of that tour and the crowd sang "
           "along with every word of the seventy nine songs until the lights came up and nobody wanted to go home")


def a_comment_typed_on_moves_whole_words_to_the_next_line():
    with Door(BINARY, DATA, ["--listen", "127.0.0.1:0", "--headless", "door.cfg"],
              node_files={"DOOR.SYS": DROP_FILE}) as door, TelnetCaller(listening_address(door)) as caller:
        offer_window_size(caller, 80, 25)
        reach_menu(caller)
        caller.send("1")
        caller.wait_for(r"Enter Record Number to Start:")
        caller.send("1\r")
        at_record_menu(caller)
        caller.send("C")
        caller.wait_for(r"Enter On Blank Line Quits\.")
        caller.send(COMMENT + "\r")
        caller.wait_for(r"^ 4:", row=6)
        shown = [row.rstrip() for row in caller.terminal.rows()[2:5]]
        words = COMMENT.split()
        lines = [row[3:].split() for row in shown]
        check([row[:3] for row in shown] == [" 1:", " 2:", " 3:"] and sum(lines, []) == words,
              "the comment's rows split a word:\n" + "\n".join(shown), caller.terminal)
        caller.send("\r")
        caller.wait_for(r"ave message or")
        caller.send("S")
        at_record_menu(caller)
        stored = door.file("comments.dat")[-438:]
        stored_lines = [stored[38 + 80 * j:118 + 80 * j].decode("cp437").split() for j in range(5)]
        check(stored_lines[:3] == lines and not any(stored_lines[3:]),
              f"stored as {stored_lines}, shown as {lines}")


run_cases([every_message_on_a_row_of_its_own, a_screen_of_24_rows_gets_the_bytes_of_before,
           a_window_made_taller_during_the_call_counts_from_then_on,
           a_comment_typed_on_moves_whole_words_to_the_next_line])
