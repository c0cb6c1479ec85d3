"""Scripted callers for the robustness runs: a board folder shared by many
nodes, a door process per call over its own socket, a caller that walks the
menus by what its terminal emulator (pyte) shows, a ledger of what it did,
and the integrity check of the data files against the ledgers.
"""
import os
import random
import re
import shutil
import socket
import struct
import subprocess
import tempfile
import time
import traceback

from doorlib import Closing, crlf_lines, fail, temporary_folder
from transfer_caller import RZ, TelnetRzCaller

MUSIC_SIZE, VOTE_SIZE, COMMENT_SIZE = 1018, 38, 438
OLD_TIME = 946684800  # 2000-01-01, the time a drop file gets before a call

# Every wait for a reply ends the door's output with an empty print at the
# reply's place (cursor position, colour, reset); the pause prompt too.
WAIT_TAIL = re.compile(rb"\x1b\[\d+;\d+[fH]\x1b\[[0-9;]*m\x1b\[0m$")
# The first page of a record waits for a key at row 23, column 29.
PAGE_ONE_TAIL = b"\x1b[23;29f\x1b[0;30;40m\x1b[0m"

# Prompts, told apart by the text of the cursor's row.
ROW_STATES = [
    ("main", "[Q]uit to BBS"),
    ("record", "Read Comments"),
    ("enter", "Press (ENTER) to Continue"),
    ("number", "Enter Record Number to Start"),
    ("search", "to Search For :"),
    ("rating", "Enter Rating :"),
    ("save_comment", "ave message or"),
    ("save_listing", "rash this listing"),
    ("title", "Enter Album/Single/Media Title"),
    ("artist", "Enter Artist/Group"),
    ("year", "Enter Year this Media"),
    ("genre", "Enter Genre Type"),
    ("time", "Enter Running Time"),
    ("play", "Want to Play?"),
    ("answer", "ANSWER :"),
    ("again", "Want to Try Again"),
    ("final", "Want a Final Try"),
    ("another", "Want to try another one"),
]
NUMBERED_PROMPT = re.compile(r"^ ?(\d+):")
CURSOR_REQUEST = b"\x1b[6n"


class CallerGone(Exception):
    """The door closed the connection."""


# ---- the board ------------------------------------------------------------
class Board(Closing):
    """One data folder shared by every node; node N has its own door.cfg and
    DOOR.SYS under nodes/N/. The doors run in the data folder."""

    def __init__(self, binary, data_dir, folder=None):
        self.binary = binary
        self.folder = folder or tempfile.mkdtemp(prefix="vinylorn-board-")
        for name in os.listdir(data_dir):
            source = os.path.join(data_dir, name)
            if os.path.isfile(source) and name not in ("door.cfg", "DOOR.SYS"):
                shutil.copy2(source, os.path.join(self.folder, name))
        with open(os.path.join(data_dir, "DOOR.SYS"), "rb") as sample:
            self.sample_door_sys = sample.read().decode("cp437").split("\r\n")

    def add_node(self, node):
        """The node's folder with its configuration and drop file; the caller's name."""
        name = caller_name(node)
        path = os.path.join(self.folder, "nodes", str(node))
        os.makedirs(path, exist_ok=True)
        lines = list(self.sample_door_sys)
        lines[3] = str(node)  # line 4: the node number
        lines[9] = name  # line 10: the caller's name
        with open(os.path.join(path, "DOOR.SYS"), "wb") as out:
            out.write("\r\n".join(lines).encode("cp437"))
        with open(os.path.join(path, "door.cfg"), "wb") as out:
            out.write(f"{path}/DOOR.SYS\r\nVinyl Haven BBS\r\nAda\r\nMarrowick\r\n".encode("cp437"))
        self.age_drop_file(node)
        return name

    def drop_file_path(self, node):
        return os.path.join(self.folder, "nodes", str(node), "DOOR.SYS")

    def age_drop_file(self, node):
        """Dates the drop file back, so a write-back shows in its time."""
        os.utime(self.drop_file_path(node), (OLD_TIME, OLD_TIME))

    def drop_file_lines(self, node):
        """The lines of the drop file if the door wrote it back since it was
        dated back (and dates it back again); None otherwise."""
        if os.stat(self.drop_file_path(node)).st_mtime == OLD_TIME:
            return None
        with open(self.drop_file_path(node), "rb") as source:
            lines = crlf_lines(source.read())
        self.age_drop_file(node)
        return lines

    def call(self, node, options=(), preexec_fn=None):
        """Starts the door for node's caller over a socket pair; the caller's session."""
        ours, theirs = socket.socketpair()
        return Session(self.call_over(node, theirs, options, preexec_fn), ours)

    def call_over(self, node, connection, options=(), preexec_fn=None):
        """Starts the door with connection as the caller's socket; the process."""
        log = open(os.path.join(self.folder, "nodes", str(node), "stderr.log"), "ab")
        process = subprocess.Popen(
            [self.binary, "--headless", *options, "--socket", str(connection.fileno()), f"nodes/{node}/door.cfg"],
            cwd=self.folder, pass_fds=[connection.fileno()], stdin=subprocess.DEVNULL, stdout=log, stderr=log,
            start_new_session=True, preexec_fn=preexec_fn)
        connection.close()
        log.close()
        return process

    def file(self, name):
        path = os.path.join(self.folder, name)
        if not os.path.exists(path):
            return b""
        with open(path, "rb") as source:
            return source.read()

    def close(self):
        shutil.rmtree(self.folder, ignore_errors=True)


def caller_name(node):
    return f"LOAD CALLER {node:02d}"


# ---- one call ---------------------------------------------------------------
class Session(Closing):
    """A caller's side of one call: sends keys, and waits until the door
    waits for a reply, then names the prompt."""

    def __init__(self, process, connection):
        self.process = process
        self.caller = TelnetRzCaller(None, connection=connection)
        self.terminal = self.caller.terminal
        self.mark = 0
        self.record = None  # the record number on screen at the last record menu

    def send(self, keys):
        self.mark = len(self.terminal.received)
        self.caller.send(keys)

    def _pump(self, timeout):
        before = len(self.terminal.received)
        if not self.caller.pump(timeout):
            raise CallerGone()
        return len(self.terminal.received) - before

    def wait_prompt(self, timeout=60):
        """The prompt the door now waits at: a state name of ROW_STATES, or
        "page1" for the key between the two pages of a record."""
        deadline = time.monotonic() + timeout
        quiet_since = time.monotonic()
        while True:
            if self._pump(0.05):
                quiet_since = time.monotonic()
            received = self.terminal.received
            fresh = len(received) > self.mark
            # After a transfer the door asks for the cursor at its first
            # wait (the terminal answers): the prompt is what came before.
            received = received.removesuffix(CURSOR_REQUEST)
            quiet = time.monotonic() - quiet_since
            if fresh and quiet >= 0.05:
                if received.endswith(PAGE_ONE_TAIL):
                    return "page1"
                state = self.classify()
                # Trivia prompts carry their own text: give them a longer quiet.
                if state and (WAIT_TAIL.search(received[-48:]) or quiet >= 0.3):
                    if state == "record":
                        self.record = self.record_on_screen()
                    return state
            if time.monotonic() > deadline:
                fail("no prompt came", self.terminal)

    def cursor_row(self):
        return self.terminal.display[self.terminal.cursor.y]

    def classify(self):
        row = self.cursor_row()
        for state, text in ROW_STATES:
            if text in row:
                return state
        numbered = NUMBERED_PROMPT.match(row)
        if numbered:
            heading = self.terminal.display[0] + self.terminal.display[1]
            if "Enter Comments" in heading:
                return "comment_line"
            if "Performers" in heading:
                return "performer"
            if "Songs" in heading:
                return "song"
        # The download's protocol choice: an empty prompt under its list.
        if any(r.startswith(" [A]bort") for r in self.terminal.display) and not row.strip():
            return "protocol"
        return None

    def screen_has(self, text):
        return text in self.terminal.text()

    def record_on_screen(self):
        found = re.match(r"\s*(\d+)", self.terminal.display[3][7:])
        if not found:
            fail("no record number at row 4, column 8", self.terminal)
        return int(found.group(1))

    def song_on_screen(self):
        songs = [row for row in self.terminal.display if row.startswith("Song   : ")]
        return songs[-1][9:39] if songs else ""

    def through_opening(self):
        """From the start of the call to the main menu."""
        for _ in range(2):
            state = self.wait_prompt()
            if state != "enter":
                fail(f"opening screen ended at {state}", self.terminal)
            self.send("\r")
        state = self.wait_prompt()
        if state != "main":
            fail(f"the main menu did not come but {state}", self.terminal)

    def hang_up(self):
        self.caller.close()

    def finish(self, timeout=30):
        """Waits for the door to end; its exit status."""
        if not self.caller.closed:
            try:
                self.caller.wait_closed(timeout)
            except (AssertionError, OSError):
                pass
            self.caller.close()
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            return "hung"

    def close(self):
        """Ends a door that still runs."""
        if self.process.poll() is None:
            self.process.kill()


# ---- what a caller did -------------------------------------------------------
class Ledger:
    """What one node's caller did and saw, for the integrity check."""

    def __init__(self, node):
        self.node = node
        self.name = caller_name(node)
        self.sessions = 0
        self.actions = {}
        self.votes = []  # record numbers the door took a vote for
        self.ratings = []  # (record, rating) written to music.dat
        self.comments = []  # (record, five lines)
        self.listings = []  # fields of saved listings
        self.games = []  # (score, beaten)
        self.statuses = []
        self.problems = []
        self.sequence = 0  # makes each typed text unique

    def count(self, action):
        self.actions[action] = self.actions.get(action, 0) + 1

    def voted(self, record):
        return record in self.votes

    def commented(self, record):
        return any(number == record for number, _ in self.comments)

    def as_dict(self):
        return dict(vars(self))


def rating_for(key):
    """What a one-key rating reply rates: its digit within 1..5, 1 for no number."""
    return min(5, max(1, int(key))) if key.isdigit() else 1


class Walker:
    """Walks the menus at random and keeps the ledger."""

    SEARCHES = {
        "2": ["THE", "LOVE", "A", "BLUE"],
        "3": ["THE", "BE", "MO", "LOAD"],
        "4": ["LOVE", "YOU", "NIGHT"],
        "5": ["19", "197", "8", "0"],
        "6": ["ROCK", "JAZZ", "POP", "SOUL"],
    }

    def __init__(self, session, ledger, rng, artists_by_song, board):
        self.s = session
        self.board = board
        self.ledger = ledger
        self.rng = rng
        self.artists_by_song = artists_by_song

    def unique(self, what):
        self.ledger.sequence += 1
        return f"N{self.ledger.node:02d} {what}{self.ledger.sequence:03d}"

    # ---- main-menu features, each from the main menu back to it ----
    def feature(self, key=None):
        key = key or self.rng.choice(["1", "1", "2", "3", "4", "5", "6", "7", "A"])
        self.ledger.count({"1": "browse", "7": "trivia", "A": "add listing"}.get(key, "search " + key))
        self.s.send(key)
        if key == "1":
            state = self.s.wait_prompt()
            self.expect(state, "number")
            self.s.send(f"{self.rng.randint(1, 160)}\r")
        elif key in self.SEARCHES:
            state = self.s.wait_prompt()
            self.expect(state, "search")
            self.s.send(self.rng.choice(self.SEARCHES[key]) + "\r")
        elif key == "A":
            self.listing = None
        elif key == "7":
            self.game_start = self.s.terminal.received.count(b"That's Right!")
        self.drive()

    def expect(self, state, wanted):
        if state != wanted:
            fail(f"{wanted} prompt expected, {state} came", self.s.terminal)

    def drive(self):
        """Answers prompts until the main menu shows again."""
        while True:
            state = self.s.wait_prompt()
            if state == "main":
                return
            getattr(self, "on_" + state)()

    def on_page1(self):
        self.s.send(" ")

    def on_record(self):
        paging = "[P]revious" in self.s.cursor_row()
        keys = ["R"] * 3 + ["C"] * 2 + ["*"] * 2 + ["N"] * 3 + ["Q"] * 2 + ["D"] + (["P"] if paging else [])
        key = self.rng.choice(keys)
        if key == "R":
            self.ledger.count("rate")
        elif key == "C":
            self.ledger.count("comment")
        elif key == "*":
            self.ledger.count("read comments")
            self.authors_seen = set()
        self.s.send(key.lower() if self.rng.random() < 0.2 else key)

    def on_protocol(self):
        """Zmodem, or now and then [A]bort; what rz receives must be the
        record on screen, whatever the other nodes download meanwhile."""
        s = self.s
        if self.rng.random() < 0.2:
            self.ledger.count("download aborted")
            s.send("A\r")
            return
        self.ledger.count("download")
        record = s.record
        name = re.search(r"Filename: (\S+\.rec)", s.terminal.text()).group(1)
        s.send("Z\r")
        with temporary_folder("vinylorn-rz-") as folder:
            status, errors = s.caller.run_rz(RZ["Z"], folder, 60)
            received = {entry: open(os.path.join(folder, entry), "rb").read() for entry in os.listdir(folder)}
        if status != 0 or list(received) != [name]:
            self.ledger.problems.append(f"download of record {record}: rz status {status}, "
                                        f"received {list(received)} for {name}: {errors[-200:]}")
            return
        music = self.board.file("music.dat")
        title = text(music, (record - 1) * MUSIC_SIZE, 40)
        if not received[name].decode("cp437").startswith(
                "Marrowick's Vinylorn 1.0 - a record from the Vinylorn music database\r\n\r\n"
                f"Album/Record : {title}\r\n"):
            self.ledger.problems.append(f"download of record {record} ({title.rstrip()}) carried another record: "
                                        f"{received[name][:160]!r}")

    def on_enter(self):
        s = self.s
        record = s.record
        if s.screen_has("You've Already Rated this Album."):
            if not self.ledger.voted(record):
                self.ledger.problems.append(f"record {record}: refused a first vote")
        elif s.screen_has("You've Already Commented on this Album."):
            if not self.ledger.commented(record):
                self.ledger.problems.append(f"record {record}: refused a first comment")
        elif s.screen_has("Comments by "):
            heading = next(row for row in s.terminal.display if "Comments by " in row)
            self.authors_seen.add(heading.split("Comments by ", 1)[1][:30].rstrip())
        elif s.screen_has("End of Comments."):
            if self.ledger.commented(record) and self.ledger.name not in self.authors_seen:
                self.ledger.problems.append(f"record {record}: own comment not shown")
        elif s.screen_has("You've Beaten the Highest Score!") or s.screen_has("didn't beat the high score"):
            score = s.terminal.received.count(b"That's Right!") - self.game_start
            self.ledger.games.append((score, s.screen_has("You've Beaten")))
        s.send("\r")

    def on_rating(self):
        record = self.s.record
        if self.ledger.voted(record):
            self.ledger.problems.append(f"record {record}: a second vote was taken")
        self.ledger.votes.append(record)
        key = self.rng.choice("123451234590x")
        self.ledger.ratings.append((record, rating_for(key)))
        self.s.send(key)

    def on_comment_line(self):
        number = int(NUMBERED_PROMPT.match(self.s.cursor_row()).group(1))
        if number == 1:
            self.comment = [self.unique(f"comment line {j} ") for j in range(1, self.rng.randint(0, 5) + 1)]
        self.s.send((self.comment[number - 1] if number <= len(self.comment) else "") + "\r")

    def on_save_comment(self):
        if self.rng.random() < 0.85:
            lines = self.comment + [""] * (5 - len(self.comment))
            if self.ledger.commented(self.s.record):
                self.ledger.problems.append(f"record {self.s.record}: a second comment was taken")
            self.ledger.comments.append((self.s.record, lines))
            self.s.send("S" if self.rng.random() < 0.8 else "s")
        else:
            self.s.send("A")

    # Add listing: the fields are decided at the title prompt.
    def on_title(self):
        performers = [self.unique("Player ") + " \\ Vocals" for _ in range(self.rng.randint(0, 3))]
        songs = [self.unique("Song ") for _ in range(self.rng.randint(0, 4))]
        self.listing = {"title": self.unique("Load Title "), "artist": self.unique("Artist "),
                        "year": self.rng.choice([1969, 1984, 0, 2001]), "genre": self.rng.choice(["Rock", "Jazz"]),
                        "time": "42:10", "performers": performers, "songs": songs}
        self.reply_or_abort(self.listing["title"])

    def reply_or_abort(self, text):
        if self.rng.random() < 0.03:
            self.listing = None
            self.s.send("/q\r")
        else:
            self.s.send(text + "\r")

    def on_artist(self):
        self.reply_or_abort(self.listing["artist"])

    def on_year(self):
        year = self.listing["year"]
        self.reply_or_abort(str(year) if year else "none")

    def on_genre(self):
        self.reply_or_abort(self.listing["genre"])

    def on_time(self):
        self.reply_or_abort(self.listing["time"])

    def entry(self, entries):
        number = int(NUMBERED_PROMPT.match(self.s.cursor_row()).group(1))
        self.reply_or_abort(entries[number - 1] if number <= len(entries) else "")

    def on_performer(self):
        self.entry(self.listing["performers"])

    def on_song(self):
        self.entry(self.listing["songs"])

    def on_save_listing(self):
        if self.rng.random() < 0.85:
            self.ledger.listings.append(self.listing)
            self.s.send("S")
        else:
            self.s.send("T")

    # Trivia.
    def on_play(self):
        self.s.send("Y" if self.rng.random() < 0.9 else "n")

    def on_answer(self):
        artists = self.artists_by_song.get(self.s.song_on_screen())
        if artists and self.rng.random() < 0.6:
            self.s.send(self.rng.choice(sorted(artists)) + "\r")
        else:
            self.s.send("Nobody At All\r")

    def on_again(self):
        self.s.send(self.rng.choice("YN"))

    on_final = on_again

    def on_another(self):
        self.s.send("Y" if self.rng.random() < 0.4 else "N")

    def on_number(self):
        fail("record number prompt out of turn", self.s.terminal)

    on_search = on_number


def node_caller(binary, data, folder, node, deadline, seed):
    """One node's caller walking the menus at random, call after call until
    the deadline, on the board in folder; its ledger as a dict."""
    board = Board(binary, data, folder=folder)
    ledger = Ledger(node)
    rng = node_rng(seed, node)
    songs = artists_by_song(board.file("music.dat"))
    try:
        while time.monotonic() < deadline:
            session = board.call(node)
            ledger.sessions += 1
            try:
                session.through_opening()
                walker = Walker(session, ledger, rng, songs, board)
                for _ in range(rng.randint(2, 6)):
                    if time.monotonic() >= deadline:
                        break
                    walker.feature()
                session.send("Q")
            except CallerGone:
                ledger.problems.append(f"call {ledger.sessions}: the door hung up\n{session.terminal.dump()}")
            except AssertionError as error:
                ledger.problems.append(f"call {ledger.sessions}: {error}")
                session.hang_up()
            status = session.finish()
            ledger.statuses.append(status)
            if status != 0:
                ledger.problems.append(f"call {ledger.sessions}: exit status {status}")
            lines = board.drop_file_lines(node)
            if lines is None:
                ledger.problems.append(f"call {ledger.sessions}: DOOR.SYS was not written back")
            elif len(lines) != 52:
                ledger.problems.append(f"call {ledger.sessions}: DOOR.SYS written back with {len(lines)} lines")
    except Exception:  # noqa: BLE001 - the ledger carries it to the report
        ledger.problems.append(traceback.format_exc())
    return ledger.as_dict()


# ---- the data files -----------------------------------------------------------
def text(data, offset, width):
    return data[offset:offset + width].decode("cp437")


def decode_music(data):
    if len(data) != MUSIC_SIZE:
        raise ValueError("not a whole record")
    return {
        "title": text(data, 0, 40), "artist": text(data, 40, 40),
        "year": struct.unpack_from("<h", data, 80)[0], "genre": text(data, 82, 15), "time": text(data, 97, 5),
        "performers": [text(data, 102 + 30 * i, 30) for i in range(10)],
        "songs": [text(data, 402 + 30 * i, 30) for i in range(20)],
        "count": struct.unpack_from("<d", data, 1002)[0], "total": struct.unpack_from("<d", data, 1010)[0],
    }


def records(data, size):
    return [data[i:i + size] for i in range(0, len(data) - len(data) % size, size)]


def artists_by_song(music_bytes):
    """Each song of the database (30 characters, as stored) and who recorded it."""
    artists = {}
    for chunk in records(music_bytes, MUSIC_SIZE):
        record = decode_music(chunk)
        for song in record["songs"]:
            if song.strip():
                artists.setdefault(song, set()).add(record["artist"].rstrip())
    return artists


def field(value, width):
    return value[:width].ljust(width)


class Integrity:
    """Reads every data file of the board and compares it with the ledgers."""

    def __init__(self, board, initial_music, ledgers):
        self.board = board
        self.initial = [decode_music(chunk) for chunk in records(initial_music, MUSIC_SIZE)]
        self.ledgers = ledgers
        self.problems = []
        self.figures = {}

    def problem(self, text):
        self.problems.append(text)

    def check(self):
        """The problems found, a failure log among them."""
        self.check_without_log()
        if self.board.file("HNGWAY.ERR"):
            self.problem("HNGWAY.ERR: " + self.board.file("HNGWAY.ERR").decode("cp437").strip())
        return self.problems

    def check_without_log(self):
        """The problems of the data files."""
        music = self.check_music()
        self.check_votes(len(music))
        self.check_comments(len(music))
        self.check_trivia()
        return self.problems

    def whole(self, name, size):
        data = self.board.file(name)
        if len(data) % size:
            self.problem(f"{name}: {len(data)} bytes is not a whole number of {size}-byte records")
        self.figures[name] = len(data) // size
        return data

    def check_music(self):
        data = self.whole("music.dat", MUSIC_SIZE)
        music = []
        for number, chunk in enumerate(records(data, MUSIC_SIZE), 1):
            record = decode_music(chunk)
            if record["count"] != int(record["count"]) or record["count"] < 0 or not (
                    record["count"] <= record["total"] <= 5 * record["count"]):
                self.problem(f"music.dat record {number}: rating count {record['count']}, total {record['total']}")
            music.append(record)
        for number, (before, after) in enumerate(zip(self.initial, music), 1):
            if {k: v for k, v in before.items() if k not in ("count", "total")} != \
                    {k: v for k, v in after.items() if k not in ("count", "total")}:
                self.problem(f"music.dat record {number} changed beyond its ratings")
        if len(music) < len(self.initial):
            self.problem(f"music.dat lost records: {len(music)} of {len(self.initial)}")
        # Ratings given add up in each record.
        given = {}
        for ledger in self.ledgers:
            for record, rating in ledger["ratings"]:
                count, total = given.get(record, (0, 0))
                given[record] = (count + 1, total + rating)
        for number, record in enumerate(music, 1):
            base = self.initial[number - 1] if number <= len(self.initial) else {"count": 0, "total": 0}
            count, total = given.get(number, (0, 0))
            if (record["count"], record["total"]) != (base["count"] + count, base["total"] + total):
                self.problem(f"music.dat record {number}: {record['count']:g} ratings totalling "
                             f"{record['total']:g}, callers gave {count} totalling {total} "
                             f"on top of {base['count']:g}/{base['total']:g}")
        # Saved listings, each once, as typed.
        appended = music[len(self.initial):]
        expected = [listing for ledger in self.ledgers for listing in ledger["listings"]]
        stored = sorted((r["title"].rstrip(), r["artist"].rstrip(), r["year"], r["genre"].rstrip(), r["time"].rstrip(),
                         tuple(p.rstrip() for p in r["performers"]), tuple(s.rstrip() for s in r["songs"]))
                        for r in appended)
        wanted = sorted((listing["title"], listing["artist"], listing["year"], listing["genre"], listing["time"],
                         tuple(p.upper() for p in listing["performers"]) + ("",) * (10 - len(listing["performers"])),
                         tuple(s.upper() for s in listing["songs"]) + ("",) * (20 - len(listing["songs"])))
                        for listing in expected)
        if stored != wanted:
            lost = [w[0] for w in wanted if w not in stored]
            extra = [s[0] for s in stored if s not in wanted]
            self.problem(f"listings: {len(stored)} appended, {len(wanted)} saved; lost {lost[:5]}, "
                         f"unexpected or doubled {extra[:5]}")
        self.figures["listings"] = len(appended)
        self.figures["ratings"] = sum(len(ledger["ratings"]) for ledger in self.ledgers)
        return music

    def check_votes(self, count):
        data = self.whole("rating.dat", VOTE_SIZE)
        stored = []
        for chunk in records(data, VOTE_SIZE):
            number = struct.unpack_from("<d", chunk, 30)[0]
            if number != int(number) or not 1 <= number <= count:
                self.problem(f"rating.dat: vote for record {number}")
            stored.append((text(chunk, 0, 30).rstrip(), int(number)))
        wanted = [(ledger["name"], record) for ledger in self.ledgers for record in ledger["votes"]]
        self.compare("votes", stored, wanted)

    def check_comments(self, count):
        data = self.whole("comments.dat", COMMENT_SIZE)
        stored = []
        for chunk in records(data, COMMENT_SIZE):
            number = struct.unpack_from("<d", chunk, 30)[0]
            if number != int(number) or not 1 <= number <= count:
                self.problem(f"comments.dat: comment on record {number}")
            stored.append((text(chunk, 0, 30).rstrip(), int(number),
                           tuple(text(chunk, 38 + 80 * j, 80) for j in range(5))))
        wanted = [(ledger["name"], record, tuple(field(line, 80) for line in lines))
                  for ledger in self.ledgers for record, lines in ledger["comments"]]
        self.compare("comments", stored, wanted)

    def compare(self, what, stored, wanted):
        stored_sorted, wanted_sorted = sorted(stored), sorted(wanted)
        if stored_sorted != wanted_sorted:
            lost = [w for w in wanted_sorted if stored_sorted.count(w) < wanted_sorted.count(w)]
            extra = [s for s in stored_sorted if wanted_sorted.count(s) < stored_sorted.count(s)]
            self.problem(f"{what}: {len(stored)} stored, {len(wanted)} given; lost {lost[:3]}, "
                         f"doubled or unexpected {extra[:3]}")
        if len(set((s[0], s[1]) for s in stored)) != len(stored):
            self.problem(f"{what}: a caller has two on one record")
        self.figures[what] = len(stored)

    def check_trivia(self):
        data = self.board.file("trivia.dat")
        games = [(score, ledger["name"]) for ledger in self.ledgers for score, _ in ledger["games"]]
        self.figures["games"] = len(games)
        if not data:
            if games:
                self.problem("trivia.dat is missing after games were played")
            return
        try:
            lines = crlf_lines(data)
        except AssertionError as error:
            self.problem(f"trivia.dat: {error}")
            return
        if len(lines) != 2 or not re.fullmatch(r" ?-?\d+", lines[1]):
            self.problem(f"trivia.dat is not a name and a score: {lines!r}")
            return
        if games:
            best = max(score for score, _ in games)
            names = {name for score, name in games if score == best}
            if int(lines[1]) != best or lines[0] not in names:
                self.problem(f"trivia.dat holds {lines!r}; the best game was {best} by {sorted(names)}")
        self.figures["high score"] = f"{lines[1].strip()} by {lines[0]}"


def node_rng(seed, node):
    return random.Random(seed * 1000 + node)
