#!/usr/bin/python3
"""Eight callers rate, comment and add listings on one data folder while the
sysop deletes records (DELETE mode and vinylorn-db delete), edits them and
removes comments, over and over, for VINYLORN_CONCURRENCY_SECONDS (default
15). Afterwards every vote and comment names the album it was given for
(told apart by title, since numbers move), every album's rating figures are
its votes, nothing is lost or doubled but what went with a deleted album or
a removed comment, and no file holds a torn record."""
import concurrent.futures
import json
import os
import random
import struct
import subprocess
import threading
import time
import traceback

from doorlib import arguments, check, run_cases
from scripted_caller import (COMMENT_SIZE, MUSIC_SIZE, VOTE_SIZE, Board, CallerGone, caller_name, decode_music,
                             records, text)

BINARY, DATA = arguments()
TOOL = os.path.join(os.path.dirname(BINARY), "dbtool", "vinylorn-db")
SECONDS = float(os.environ.get("VINYLORN_CONCURRENCY_SECONDS", "15"))
NODES = 8
ALBUMS = 60
GONE = "This Album has been Changed or Removed."


def album(title):
    """A music record with only a title, an artist and a year."""
    data = bytearray(b" " * MUSIC_SIZE)
    data[0:len(title)] = title.encode("cp437")
    data[40:44] = b"Band"
    struct.pack_into("<h", data, 80, 1980)
    struct.pack_into("<dd", data, 1002, 0.0, 0.0)
    return bytes(data)


def titles_of(music):
    return [decode_music(chunk)["title"].rstrip() for chunk in records(music, MUSIC_SIZE)]


class Caller:
    """One node's caller: browses to a record and rates it, comments on it,
    or adds a listing, noting what the door said it stored."""

    def __init__(self, board, node, rng):
        self.board, self.node, self.rng = board, node, rng
        self.name = caller_name(node)
        self.votes, self.comments, self.listings, self.problems = [], [], [], []
        self.sequence = 0

    def unique(self, what):
        self.sequence += 1
        return f"N{self.node} {what} {self.sequence}"

    def call(self, deadline):
        session = self.board.call(self.node)
        try:
            session.through_opening()
            while time.monotonic() < deadline and self.rng.random() < 0.9:
                if self.rng.random() < 0.15:
                    self.add_listing(session)
                else:
                    self.visit_record(session)
            session.send("Q")
        except CallerGone:
            self.problems.append(f"node {self.node}: the door hung up\n{session.terminal.dump()}")
        except AssertionError as error:
            self.problems.append(f"node {self.node}: {error}")
            session.hang_up()
        status = session.finish()
        if status != 0:
            self.problems.append(f"node {self.node}: exit status {status}\n{session.terminal.dump()}")

    def expect(self, session, wanted):
        state = session.wait_prompt()
        check(state == wanted, f"{wanted} expected, {state} came", session.terminal)

    def visit_record(self, session):
        session.send("1")
        self.expect(session, "number")
        session.send(f"{self.rng.randint(1, ALBUMS)}\r")
        if session.wait_prompt() == "enter":  # no such record any more
            session.send("\r")
            self.expect(session, "main")
            return
        session.send(" ")
        self.expect(session, "record")
        title = session.terminal.display[2][38:78].rstrip()
        if self.rng.random() < 0.5:
            self.rate(session, title)
        else:
            self.comment(session, title)
        session.send("Q")
        self.expect(session, "main")

    def back_to_menu(self, session):
        """From the record's first page to its record menu."""
        self.expect(session, "page1")
        session.send(" ")
        self.expect(session, "record")

    def refused(self, session):
        """After a refusal's pause: the record shown again."""
        session.send("\r")
        self.back_to_menu(session)

    def after_entry(self, session):
        """True when the door went straight back to the record: the entry is stored."""
        state = session.wait_prompt()
        if state == "page1":
            session.send(" ")
            self.expect(session, "record")
            return True
        check(state == "enter", f"record page or a refusal expected, {state} came", session.terminal)
        self.refused(session)
        return False

    def rate(self, session, title):
        session.send("R")
        state = session.wait_prompt()
        if state == "enter":  # rated before, or gone
            self.refused(session)
            return
        check(state == "rating", f"rating expected, {state} came", session.terminal)
        rating = self.rng.randint(1, 5)
        session.send(str(rating))
        if self.after_entry(session):
            self.votes.append((title, rating))

    def comment(self, session, title):
        session.send("C")
        state = session.wait_prompt()
        if state == "enter":
            self.refused(session)
            return
        check(state == "comment_line", f"comment line expected, {state} came", session.terminal)
        line = self.unique("says")
        session.send(line + "\r")
        self.expect(session, "comment_line")
        session.send("\r")
        self.expect(session, "save_comment")
        session.send("S")
        if self.after_entry(session):
            self.comments.append((title, line))

    def add_listing(self, session):
        title = self.unique("Listing")
        session.send("A")
        for state, reply in [("title", title), ("artist", "Node"), ("year", "2001"), ("genre", "Test"),
                             ("time", "1:00"), ("performer", ""), ("song", "")]:
            self.expect(session, state)
            session.send(reply + "\r")
        self.expect(session, "save_listing")
        session.send("S")
        self.expect(session, "main")
        self.listings.append(title)


def run_node(board, node, deadline, seed):
    caller = Caller(board, node, random.Random(seed * 100 + node))
    try:
        while time.monotonic() < deadline:
            caller.call(deadline)
    except Exception:  # noqa: BLE001 - carried to the report
        caller.problems.append(traceback.format_exc())
    return {"name": caller.name, "votes": caller.votes, "comments": caller.comments, "listings": caller.listings,
            "problems": caller.problems}


class Sysop:
    """Deletes, edits and removes comments in a loop; keeps what went."""

    def __init__(self, board, rng):
        self.board, self.rng = board, rng
        self.deleted, self.removed, self.problems, self.done = [], set(), [], {}

    def tool(self, *words):
        return subprocess.run([TOOL, "--folder", self.board.folder, "--json", *words], capture_output=True,
                              timeout=60)

    def run(self, deadline):
        while time.monotonic() < deadline:
            verb = self.rng.choice(["DELETE", "delete", "edit", "remove"])
            count = len(self.board.file("music.dat")) // MUSIC_SIZE
            if verb in ("DELETE", "delete") and count > ALBUMS // 2:
                k = self.rng.randint(1, count)
                title = titles_of(self.board.file("music.dat"))[k - 1]
                if verb == "DELETE":
                    shown = subprocess.run([BINARY, "DELETE"], input=f"{k}\n".encode(), cwd=self.board.folder,
                                           capture_output=True, timeout=60)
                    ok = shown.returncode == 0 and b"Has Been Deleted." in shown.stdout
                else:
                    shown = self.tool("delete", str(k))
                    ok = shown.returncode == 0 and json.loads(shown.stdout)["title"] == title
                if not ok:
                    self.problems.append(f"{verb} {k}: {shown.returncode} {shown.stdout!r} {shown.stderr!r}")
                self.deleted.append(title)
            elif verb == "edit":
                shown = self.tool("edit", str(self.rng.randint(1, count)), "--time", f"{self.rng.randint(10, 99)}:00")
                if shown.returncode != 0:
                    self.problems.append(f"edit: {shown.stderr!r}")
            elif verb == "remove":
                comments = len(self.board.file("comments.dat")) // COMMENT_SIZE
                if comments > 5:
                    shown = self.tool("comments", "remove", str(self.rng.randint(1, comments)))
                    if shown.returncode != 0:
                        self.problems.append(f"comments remove: {shown.stderr!r}")
                    else:
                        self.removed.add(json.loads(shown.stdout)["lines"][0])
            self.done[verb] = self.done.get(verb, 0) + 1
            time.sleep(0.1)


def check_files(board, initial_titles, ledgers, sysop):
    """The problems found in the data files."""
    problems = []
    music, votes, comments = (board.file(name) for name in ("music.dat", "rating.dat", "comments.dat"))
    for name, data, size in [("music.dat", music, MUSIC_SIZE), ("rating.dat", votes, VOTE_SIZE),
                             ("comments.dat", comments, COMMENT_SIZE)]:
        if len(data) % size:
            problems.append(f"{name}: a torn record ({len(data)} bytes)")
    albums = [decode_music(chunk) for chunk in records(music, MUSIC_SIZE)]
    titles = [record["title"].rstrip() for record in albums]
    expected = list(initial_titles) + [title for ledger in ledgers for title in ledger["listings"]]
    for title in sysop.deleted:
        expected.remove(title)
    if sorted(titles) != sorted(expected):
        problems.append(f"music.dat: {len(titles)} albums, {len(expected)} expected")
    present = set(titles)

    def title_of(number):
        return titles[int(number) - 1] if number == int(number) and 1 <= number <= len(titles) else None

    stored_votes = sorted((text(chunk, 0, 30).rstrip(), title_of(struct.unpack_from("<d", chunk, 30)[0]))
                          for chunk in records(votes, VOTE_SIZE))
    given_votes = sorted((ledger["name"], title) for ledger in ledgers for title, _ in ledger["votes"]
                         if title in present)
    if stored_votes != given_votes:
        problems.append(f"votes: {len(stored_votes)} stored, {len(given_votes)} given for albums still there; "
                        f"wrong or lost {sorted(set(given_votes) ^ set(stored_votes))[:5]}")
    for number, record in enumerate(albums, 1):
        given = [rating for ledger in ledgers for title, rating in ledger["votes"] if title == titles[number - 1]]
        if (record["count"], record["total"]) != (len(given), sum(given)):
            problems.append(f"{titles[number - 1]}: {record['count']:g} ratings totalling {record['total']:g}, "
                            f"{len(given)} votes totalling {sum(given)} given")
    stored_comments = sorted((text(chunk, 0, 30).rstrip(), title_of(struct.unpack_from("<d", chunk, 30)[0]),
                              text(chunk, 38, 80).rstrip()) for chunk in records(comments, COMMENT_SIZE))
    given_comments = sorted((ledger["name"], title, line) for ledger in ledgers for title, line in ledger["comments"]
                            if title in present and line not in sysop.removed)
    if stored_comments != given_comments:
        problems.append(f"comments: {len(stored_comments)} stored, {len(given_comments)} given and kept; "
                        f"wrong or lost {sorted(set(given_comments) ^ set(stored_comments))[:5]}")
    return problems


def entries_follow_their_albums():
    with Board(BINARY, DATA) as board:
        initial_titles = [f"Album {number:03}" for number in range(1, ALBUMS + 1)]
        with open(os.path.join(board.folder, "music.dat"), "wb") as out:
            out.write(b"".join(album(title) for title in initial_titles))
        for node in range(1, NODES + 1):
            board.add_node(node)
        seed = int(os.environ.get("VINYLORN_CONCURRENCY_SEED", str(int(time.time()))))
        deadline = time.monotonic() + SECONDS
        sysop = Sysop(board, random.Random(seed))
        loop = threading.Thread(target=sysop.run, args=(deadline,))
        loop.start()
        with concurrent.futures.ProcessPoolExecutor(max_workers=NODES) as pool:
            futures = [pool.submit(run_node, board, node, deadline, seed) for node in range(1, NODES + 1)]
            ledgers = [future.result(timeout=SECONDS + 300) for future in futures]
        loop.join()
        problems = [problem for ledger in ledgers for problem in ledger["problems"]] + sysop.problems
        problems += check_files(board, initial_titles, ledgers, sysop)
        votes = sum(len(ledger["votes"]) for ledger in ledgers)
        comments = sum(len(ledger["comments"]) for ledger in ledgers)
        listings = sum(len(ledger["listings"]) for ledger in ledgers)
        print(f"{NODES} callers for {SECONDS:g} s (seed {seed}): {votes} votes, {comments} comments, "
              f"{listings} listings; sysop {sysop.done}, {len(sysop.deleted)} albums deleted, "
              f"{len(sysop.removed)} comments removed")
        for problem in problems[:20]:
            print(problem)
        check(not problems, f"{len(problems)} problems")
        check(not board.file("HNGWAY.ERR"), "HNGWAY.ERR: " + board.file("HNGWAY.ERR").decode("cp437"))


if __name__ == "__main__":
    run_cases([entries_follow_their_albums])
