#!/usr/bin/python3
"""Three boards of one league on this machine, a coordinator (1/100) and
two members (1/101, 1/102), each with its own folder and its own binkd on a
loopback port. A listing a caller adds on 1/101 is on the screens of callers
on 1/100 and 1/102 after one send, the mailers' call and a toss; a vote and a
comment made on 1/102 count on all three; a removal by 1/102's sysop of
1/101's album is refused and put back, the one by 1/101's sysop removes it
everywhere."""
from doorlib import arguments, check, run_cases
from leaguelib import make_league

BINARY, DATA = arguments()
TITLE = "Loopback Blues"


def expect(session, wanted):
    state = session.wait_prompt()
    check(state == wanted, f"{wanted} expected, {state} came", session.terminal)


def calling(board, node):
    board.add_node(node)
    session = board.call(node)
    session.through_opening()
    return session


def hang_up(session):
    session.send("Q")
    check(session.finish() == 0, "the door ended with a failure", session.terminal)


def add_listing(board, node):
    session = calling(board, node)
    session.send("A")
    for state, reply in [("title", TITLE), ("artist", "The Mailers"), ("year", "1994"), ("genre", "Blues"),
                         ("time", "3:10"), ("performer", ""), ("song", "")]:
        expect(session, state)
        session.send(reply + "\r")
    expect(session, "save_listing")
    session.send("S")
    expect(session, "main")
    hang_up(session)


def open_record(session, number):
    """From the main menu to the record menu of record number."""
    session.send("1")
    expect(session, "number")
    session.send(f"{number}\r")
    expect(session, "page1")
    session.send(" ")
    expect(session, "record")


def shown_title(board, node, number):
    session = calling(board, node)
    open_record(session, number)
    title = session.terminal.display[2][38:78].rstrip()
    session.send("Q")
    expect(session, "main")
    hang_up(session)
    return title


def vote_and_comment(board, node, number):
    session = calling(board, node)
    open_record(session, number)
    session.send("R")
    expect(session, "rating")
    session.send("4")
    expect(session, "page1")
    session.send(" ")
    expect(session, "record")
    session.send("C")
    expect(session, "comment_line")
    session.send("Heard it first on 1/102\r")
    expect(session, "comment_line")
    session.send("\r")
    expect(session, "save_comment")
    session.send("S")
    expect(session, "page1")
    session.send(" ")
    expect(session, "record")
    session.send("Q")
    expect(session, "main")
    hang_up(session)


def number_of(board, title):
    titles = list(board.albums())
    return titles.index(title) + 1 if title in titles else 0


def carry(sender, through, receivers):
    """One send, the mailers' calls and the tosses: sender -> coordinator -> the others."""
    sender.tool("net", "send")
    if through is not sender:
        through.wait_for_packets()
        through.tool("net", "toss")
    for board in receivers:
        board.wait_for_packets()
        board.tool("net", "toss")


def three_boards_through_binkd():
    a, b, c = make_league(BINARY, DATA, [100, 101, 102])
    try:
        a.start_binkd([b, c])
        b.start_binkd([a])
        c.start_binkd([a])
        carry(a, a, [b, c])  # the coordinator's sample database goes out first
        check(a.albums() == b.albums() == c.albums(), "the sample database did not reach both members")

        add_listing(b, 1)
        carry(b, a, [c])
        number = number_of(a, TITLE)
        check(number > 0 and number_of(c, TITLE) > 0, "the listing did not reach 1/100 and 1/102")
        check(shown_title(a, 2, number) == TITLE, "1/100's caller does not see the listing")
        check(shown_title(c, 3, number_of(c, TITLE)) == TITLE, "1/102's caller does not see the listing")

        vote_and_comment(c, 3, number_of(c, TITLE))
        carry(c, a, [b])
        totals = [board.albums()[TITLE] for board in (a, b, c)]
        check(totals == [(1.0, 4.0)] * 3, f"votes and totals differ: {totals}")
        for board in (a, b):
            check(b"LOAD CALLER 03 @1/102" in board.file("comments.dat")
                  and b"Heard it first on 1/102" in board.file("comments.dat"),
                  f"the comment did not reach {board.address}")

        c.tool("delete", str(number_of(c, TITLE)))
        refused = c.tool("net", "send")
        check(b"only its origin board or the coordinator may remove it" in refused.stderr,
              f"1/102's removal of 1/101's album was not refused: {refused.stderr!r}")
        check(c.albums()[TITLE] == (1.0, 4.0), "the refused removal was not put back")
        check(b"Heard it first on 1/102" in c.file("comments.dat"), "the comment was not put back")

        b.tool("delete", str(number_of(b, TITLE)))
        carry(b, a, [c])
        check(all(number_of(board, TITLE) == 0 for board in (a, b, c)), "1/101's removal did not reach every board")
        check(a.albums() == b.albums() == c.albums(), "the boards differ at the end")
        for board in (a, b, c):
            check(not board.quarantined() and not board.file("HNGWAY.ERR"), f"{board.address} refused a packet")
    finally:
        for board in (a, b, c):
            board.close()


run_cases([three_boards_through_binkd])
