#!/usr/bin/python3
"""Hostile input at every prompt of a scripted call: control bytes, NUL,
bytes above 127, telnet command floods and broken telnet sequences leave
the door where it was; of all 256 byte values the printable ones are
typed and DEL erases, the escape sequences of cursor and function keys
type nothing; a megabyte
without Enter is cut at the entry's limit. The call then ends as a clean
one does, with the same data files, in bounded memory."""
import concurrent.futures
import random
import select
import socket
import subprocess

from doorlib import arguments, check, run_cases
from scripted_caller import Board

BINARY, DATA = arguments()
NODE = 1
IAC, SB, SE, WILL, WONT, DO, DONT, NOP, AYT, GA = 255, 250, 240, 251, 252, 253, 254, 241, 246, 249

# The escape sequences terminals send for the arrows and F1, F5, F8, F10.
FUNCTION_KEYS = "\x1b[A\x1b[B\x1b[C\x1b[D\x1bOP\x1b[15~\x1b[19~\x1b[21~"
ALL_BYTES = bytes(b for b in range(256) if b != 13)  # Enter would end the line early
NO_UTF8_START = list(range(0x80, 0xC2)) + list(range(0xF5, 0x100))


def raw(data):
    """Bytes for the telnet connection as they are, IAC not doubled."""
    return ("raw", data)


def noise(rng):
    """What changes nothing at any prompt: bytes that are no characters to
    take, telnet commands, option floods and sub-negotiations, some broken."""
    # Above 127 only bytes that start no UTF-8 character: a typed letter in
    # UTF-8 is a key at every prompt.
    refused = bytes(rng.choice([0, 1, 7, 9, 10, 12, 27, rng.choice(NO_UTF8_START)]) for _ in range(300))
    floods = bytes([IAC, NOP, IAC, GA, IAC, AYT] * 50)
    for option in rng.sample(range(256), 40):
        floods += bytes([IAC, rng.choice([WILL, WONT, DO, DONT]), option])
    broken = bytes([IAC, SB, 24, 1]) + bytes(rng.randrange(256) for _ in range(2000)).replace(b"\xff", b"") + \
        bytes([IAC, SE, IAC, SB, 31, 0, 80, 0, 25, IAC, SE, IAC, 99, IAC])
    return [refused, raw(floods), raw(broken + bytes([NOP]))]


MEGABYTE = b"a" * (1 << 20)
LINE_TWO_KEYS = FUNCTION_KEYS + "\r"

# The call: (prompt, keys). Keys in a list are sent one piece after another;
# the long answer is a megabyte without Enter in the hostile call.
SCRIPT = [
    ("enter", "\r"), ("enter", "\r"),
    ("main", "1"), ("number", "7\r"), ("page1", " "),
    ("record", "R"), ("rating", "5"), ("page1", " "),
    ("record", "C"),
    ("comment_line", ALL_BYTES),
    ("comment_line", LINE_TWO_KEYS),
    ("comment_line", "\r"),
    ("save_comment", "S"), ("page1", " "),
    ("record", "*"), ("enter", "\r"), ("enter", "\r"), ("page1", " "),
    ("record", "Q"),
    ("main", "A"), ("title", "Hostile Takeover\r"), ("artist", "The Noise\r"), ("year", "1987\r"),
    ("genre", "Noise\r"), ("time", "9:99\r"), ("performer", "\r"), ("song", "\r"), ("save_listing", "S"),
    ("main", "7"), ("play", "Y"), ("answer", ["LONG ANSWER", "\r"]), ("again", "N"), ("another", "N"), ("enter", "\r"),
    ("main", "5"), ("search", "1987\r"), ("page1", " "), ("record", "Q"),
]

# The comment's first line is the characters 32-110 (it ends itself at 79);
# the second the rest of them, 111-126, less the 126 that DEL (127) erased;
# the function keys add nothing.
EXPECTED_LINES = [bytes(range(32, 111)).decode("cp437"), bytes(range(111, 126)).decode("cp437")]


def send(session, keys):
    """Sends keys while reading the door's answers, so neither side waits on
    the other's full buffer (a megabyte of refused keys is a megabyte of beeps)."""
    if isinstance(keys, tuple):
        data = keys[1]
    else:
        data = session.caller.to_line(keys.encode("cp437") if isinstance(keys, str) else keys)
    session.mark = len(session.terminal.received)
    connection = session.caller.socket
    while data:
        readable, writable, _ = select.select([connection], [connection], [], 10)
        if readable:
            session.caller.pump(0)
        if writable:
            data = data[connection.send(data[:65536], socket.MSG_DONTWAIT):]


def peak_memory_kb(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def run_call(hostile, seed=8):
    """The scripted call; with hostile, noise before every answer. Its data
    files, exit status, peak memory and the problems seen."""
    rng = random.Random(seed)
    problems = []
    with Board(BINARY, DATA) as board:
        board.add_node(NODE)
        session = board.call(NODE)
        peak = 0
        for number, (state, keys) in enumerate(SCRIPT):
            shown = session.wait_prompt(timeout=120)
            if shown != state:
                problems.append(f"prompt {number}: {state} expected, {shown} came")
                break
            if hostile:
                for payload in noise(rng):
                    send(session, payload)
                # Nothing but refused keys: the door answers nothing but beeps
                # and telnet replies, and waits at the same prompt.
                session.caller.pump(0.3)
                if session.classify() != shown and shown != "page1":
                    problems.append(f"prompt {number} ({state}): noise moved the door to {session.classify()}")
                    break
            for piece in keys if isinstance(keys, list) else [keys]:
                # Both answers are wrong; only the hostile caller types a megabyte.
                if piece == "LONG ANSWER":
                    piece = MEGABYTE if hostile else b"a" * 100
                send(session, piece)
            peak = max(peak, peak_memory_kb(session.process.pid))
        # A Q typed while the menu's screen is still being shown would stop
        # that screen instead of ending the call: it waits for the prompt.
        if not problems and session.wait_prompt(timeout=120) != "main":
            problems.append(f"the call ended at {session.classify()}, not at the main menu")
        session.send("Q")
        status = session.finish(timeout=60)
        files = {name: board.file(name) for name in ("music.dat", "rating.dat", "comments.dat", "trivia.dat")}
        files["trivia.dat"] = files["trivia.dat"].split(b"\r\n")[1:]  # the name line differs by nothing, the score
        return files, status, peak, problems, board.drop_file_lines(NODE)


def hostile_input_changes_nothing_beyond_ordinary_characters():
    # The two calls mostly wait for the door's prompts: both run at once,
    # each on a board folder of its own.
    with concurrent.futures.ThreadPoolExecutor(2) as pool:
        clean_call = pool.submit(run_call, hostile=False)
        hostile_call = pool.submit(run_call, hostile=True)
        clean, clean_status, clean_peak, clean_problems, _ = clean_call.result()
        files, status, peak, problems, drop_file = hostile_call.result()
    check(not clean_problems and clean_status == 0, f"the clean call failed: {clean_problems}, status {clean_status}")
    comments = clean["comments.dat"]
    lines = [comments[38 + 80 * j:118 + 80 * j].decode("cp437").rstrip() for j in range(5)]
    check(lines[:2] == EXPECTED_LINES and not any(lines[2:]),
          f"all byte values and function keys stored as {lines[:2]!r}, not {EXPECTED_LINES!r}")
    print(f"hostile call: {len(SCRIPT)} prompts with noise, exit status {status}, peak memory {peak} kB "
          f"(clean call {clean_peak} kB); comment lines {lines[:2]!r}")
    check(not problems, "; ".join(problems))
    check(status == 0 and drop_file is not None, f"exit status {status}, drop file written back: {drop_file is not None}")
    for name, content in clean.items():
        check(files[name] == content, f"{name} differs from the clean call's")
    if sanitized(BINARY):
        print("  (an AddressSanitizer build keeps freed memory in quarantine: its leak check stands in for the bound)")
    else:
        check(peak < clean_peak + 16 * 1024, f"peak memory {peak} kB against {clean_peak} kB for the clean call")


def sanitized(binary):
    linked = subprocess.run(["ldd", binary], capture_output=True, text=True).stdout
    return "libasan" in linked


run_cases([hostile_input_changes_nothing_beyond_ordinary_characters])
