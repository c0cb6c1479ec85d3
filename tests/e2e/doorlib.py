"""Drives the built door as a board and a caller would, and reads what the
caller (or the sysop) sees with a real terminal emulator (pyte).

Every run gets its own node folder, a copy of the sample data.
"""
import codecs
import concurrent.futures
import os
import re
import select
import shutil
import socket
import subprocess
import sys
import tempfile
import time

import pexpect
import pyte

ROWS, COLUMNS = 25, 80


class Terminal(pyte.Screen):
    """An 80x25 pyte screen fed with the bytes one side receives.

    answer_probe: reply to the cursor-position request as an ANSI terminal does.
    """

    def __init__(self, encoding, answer_probe=False):
        super().__init__(COLUMNS, ROWS)
        self.stream = pyte.Stream(self)
        self.decoder = codecs.getincrementaldecoder(encoding)(errors="replace")
        self.answer_probe = answer_probe
        self.replies = b""
        self.received = b""

    def feed(self, data):
        self.received += data
        self.stream.feed(self.decoder.decode(data))

    def write_process_input(self, data):
        if self.answer_probe:
            self.replies += data.encode("ascii")

    def take_replies(self):
        replies, self.replies = self.replies, b""
        return replies

    def rows(self):
        return list(self.display)

    def row(self, number):
        """Row 1..25 as text."""
        return self.display[number - 1]

    def text(self):
        return "\n".join(self.display)

    def dump(self):
        return "\n".join(f"{n + 1:2}|{line}|" for n, line in enumerate(self.display))


class Closing:
    """Ends with its with block: leaving the block calls close()."""

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.close()


class TerminalSide(Closing):
    """The end of the door's line where a terminal (pyte) shows what comes.

    A subclass reads the line in pump(), which is False once the line has
    ended (ENDED names that in a failure), hands what came to arrived(), and
    writes to the line in write(). from_line and to_line are what lies
    between the door and the terminal (telnet, a board's relay): nothing
    here."""

    ENDED = "the door ended"

    def from_line(self, data):
        return data

    def to_line(self, data):
        return data

    def arrived(self, data):
        """Draws what came; the terminal's answers go back."""
        self.terminal.feed(self.from_line(data))
        replies = self.terminal.take_replies()
        if replies:
            self.write(self.to_line(replies))

    def send(self, keys):
        self.write(self.to_line(keys.encode("cp437") if isinstance(keys, str) else keys))

    def _shown(self, row):
        return self.terminal.row(row) if row else self.terminal.text()

    def wait_for(self, pattern, timeout=15, row=None):
        """Waits until the screen (or one row of it) matches a regular expression."""
        deadline = time.monotonic() + timeout
        regex = re.compile(pattern)
        where = f" on row {row}" if row else ""
        while not regex.search(self._shown(row)):
            if time.monotonic() > deadline:
                fail(f"timed out waiting for {pattern!r}{where}", self.terminal)
            if not self.pump(0.2) and not regex.search(self._shown(row)):
                fail(f"{self.ENDED} before {pattern!r} showed{where}", self.terminal)
        return self._shown(row)

    def wait_gone(self, pattern, timeout=15):
        """Waits until nothing on the screen matches a regular expression."""
        deadline = time.monotonic() + timeout
        regex = re.compile(pattern)
        while regex.search(self.terminal.text()):
            if time.monotonic() > deadline:
                fail(f"timed out waiting for {pattern!r} to go", self.terminal)
            if not self.pump(0.2):
                fail(f"{self.ENDED} while {pattern!r} showed", self.terminal)

    def wait_received(self, text, count=1, timeout=15):
        """Waits until the bytes received hold text (CP437) count times."""
        deadline = time.monotonic() + timeout
        wanted = text.encode("cp437")
        while self.terminal.received.count(wanted) < count:
            if time.monotonic() > deadline:
                fail(f"timed out waiting for {text!r} x{count}", self.terminal)
            if not self.pump(0.2):
                fail(f"{self.ENDED} before {text!r} x{count}", self.terminal)


class Door(TerminalSide):
    """One run of the door in a fresh node folder.

    The process runs under a pseudo-terminal of 80x25, which is its
    controlling terminal: the sysop's console in a local run, the caller's
    line with --stdio.
    """

    def __init__(self, binary, data_dir, args, encoding="utf-8", answer_probe=False, node_files=None,
                 env=None):
        self.node = tempfile.mkdtemp(prefix="vinylorn-e2e-")
        shutil.copytree(data_dir, self.node, dirs_exist_ok=True)
        for name, content in (node_files or {}).items():
            path = os.path.join(self.node, name)
            if content is None:
                if os.path.exists(path):
                    os.remove(path)
                continue
            with open(path, "wb") as out:
                out.write(content)
        environment = dict(os.environ)
        environment.update({"TERM": "xterm", "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8"})
        environment.update(env or {})
        self.terminal = Terminal(encoding, answer_probe)
        self.child = pexpect.spawn(binary, list(args), cwd=self.node, env=environment,
                                   dimensions=(ROWS, COLUMNS), encoding=None)
        self.status = None

    # ---- the pseudo-terminal side -------------------------------------
    def pump(self, timeout=0.2):
        """Reads what the door wrote within timeout; False at end of file."""
        try:
            data = self.child.read_nonblocking(65536, timeout=timeout)
        except pexpect.TIMEOUT:
            return True
        except pexpect.EOF:
            return False
        self.arrived(data)
        return True

    def write(self, data):
        self.child.send(data)

    def wait_exit(self, timeout=20):
        """Reads until the door ends; its exit status."""
        deadline = time.monotonic() + timeout
        while self.pump(0.2):
            if time.monotonic() > deadline:
                self.child.terminate(force=True)
                fail("the door did not end", self.terminal)
        self.child.wait()
        self.status = self.child.exitstatus if self.child.exitstatus is not None else -self.child.signalstatus
        return self.status

    def file(self, name):
        with open(os.path.join(self.node, name), "rb") as source:
            return source.read()

    def exists(self, name):
        return os.path.exists(os.path.join(self.node, name))

    def close(self):
        if self.child.isalive():
            self.child.terminate(force=True)
        shutil.rmtree(self.node, ignore_errors=True)


class Caller(TerminalSide):
    """The caller's side of a connection to the door (a socket, or a line with
    a socket's methods); the caller's screen answers the door's cursor
    request when answer_probe."""

    ENDED = "the connection closed"

    def __init__(self, connection, encoding="cp437", answer_probe=True):
        self.socket = connection
        self.terminal = Terminal(encoding, answer_probe)
        self.closed = False

    def pump(self, timeout=0.2):
        """Reads what the door sent within timeout; False once the connection closed."""
        if self.closed:
            return False
        ready, _, _ = select.select([self.socket], [], [], timeout)
        if not ready:
            return True
        data = self.socket.recv(65536)
        if not data:
            self.closed = True
            return False
        self.arrived(data)
        return True

    def write(self, data):
        self.socket.sendall(data)

    def wait_closed(self, timeout=20):
        deadline = time.monotonic() + timeout
        while self.pump(0.2):
            if time.monotonic() > deadline:
                fail("the door kept the connection open", self.terminal)

    def close(self):
        self.socket.close()
        self.closed = True


class TelnetCaller(Caller):
    """A telnet client: answers the door's option requests, strips telnet
    commands from what comes, and sends keys as telnet does."""

    IAC, DONT, DO, WONT, WILL, SB, SE = 255, 254, 253, 252, 251, 250, 240
    ECHO, SGA, BINARY = 1, 3, 0
    ACCEPTED = {ECHO, SGA, BINARY}

    def __init__(self, address, answer_probe=True, connection=None, encoding="cp437"):
        """connection: an already connected socket in place of address."""
        super().__init__(connection or socket.create_connection(address, timeout=10), encoding, answer_probe)
        self.state = "data"
        self.option_verb = None
        self.negotiated = []

    def _reply(self, verb, option):
        self.negotiated.append((verb, option))
        if verb == self.WILL:
            answer = self.DO if option in self.ACCEPTED else self.DONT
        elif verb == self.DO:
            answer = self.WILL if option in self.ACCEPTED else self.WONT
        else:
            return
        self.socket.sendall(bytes([self.IAC, answer, option]))

    def from_line(self, data):
        text = bytearray()
        for byte in data:
            if self.state == "data":
                if byte == self.IAC:
                    self.state = "iac"
                else:
                    text.append(byte)
            elif self.state == "iac":
                if byte == self.IAC:
                    text.append(byte)
                    self.state = "data"
                elif byte in (self.WILL, self.WONT, self.DO, self.DONT):
                    self.option_verb = byte
                    self.state = "option"
                elif byte == self.SB:
                    self.state = "sb"
                else:
                    self.state = "data"
            elif self.state == "option":
                self._reply(self.option_verb, byte)
                self.state = "data"
            elif self.state == "sb":
                if byte == self.IAC:
                    self.state = "sb-iac"
            elif self.state == "sb-iac":
                self.state = "data" if byte == self.SE else "sb"
        return bytes(text)

    def to_line(self, data):
        # Telnet's end of line is CR NUL; an IAC byte is doubled.
        return data.replace(b"\xff", b"\xff\xff").replace(b"\r", b"\r\0")


class SysopPane(Closing):
    """An 80x25 tmux pane, on a tmux server of its own, whose terminal a door
    takes as the sysop's console (--console TTY). Nothing in the pane reads
    the terminal, so the door has it to itself."""

    def __init__(self):
        self.server = f"vinylorn-console-{os.getpid()}-{id(self)}"
        self.tmux("new-session", "-d", "-s", "console", "-x", str(COLUMNS), "-y", str(ROWS), "sleep 3600")
        self.tty = self.tmux("display-message", "-p", "-t", "console", "#{pane_tty}").strip()
        # Everything the pane receives, as it came.
        self.folder = tempfile.mkdtemp(prefix="vinylorn-console-")
        self.raw_path = os.path.join(self.folder, "received")
        self.tmux("pipe-pane", "-o", "-t", "console", f"cat >> {self.raw_path}")

    def tmux(self, *args):
        return subprocess.run(["tmux", "-L", self.server, *args], check=True, capture_output=True,
                              text=True).stdout

    def rows(self):
        """The 25 rows as the sysop sees them."""
        return (self.tmux("capture-pane", "-p", "-t", "console").split("\n") + [""] * ROWS)[:ROWS]

    def received(self):
        """The bytes the pane received so far."""
        try:
            with open(self.raw_path, "rb") as source:
                return source.read()
        except FileNotFoundError:
            return b""

    def title(self):
        """The window title, which an OSC sequence reaching the pane would set."""
        return self.tmux("display-message", "-p", "-t", "console", "#{pane_title}").strip()

    def wait_for(self, test, what, timeout=15):
        deadline = time.monotonic() + timeout
        while not test(self.rows()):
            if time.monotonic() > deadline:
                fail(f"the sysop's console never showed {what}:\n" + "\n".join(self.rows()))
            time.sleep(0.1)
        return self.rows()

    def close(self):
        subprocess.run(["tmux", "-L", self.server, "kill-server"], capture_output=True)
        shutil.rmtree(self.folder, ignore_errors=True)


def temporary_folder(prefix):
    """A folder of its own for a with block, removed with everything in it at its end."""
    return tempfile.TemporaryDirectory(prefix=prefix, ignore_cleanup_errors=True)


def listening_address(door, timeout=15):
    """The host and port a door started with --listen says it waits on."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        found = re.search(rb"waiting for a caller on (\S+):(\d+)", door.terminal.received)
        if found:
            return found.group(1).decode(), int(found.group(2))
        if not door.pump(0.2):
            break
    fail("the door did not say where it listens", door.terminal)


def crlf_lines(data):
    """The lines of a text file written with CR LF; fails on a bare LF."""
    text = data.decode("cp437")
    if not text.endswith("\r\n"):
        raise AssertionError(f"file does not end with CR LF: {text[-20:]!r}")
    lines = text[:-2].split("\r\n")
    if any("\n" in line for line in lines):
        raise AssertionError("a line ends with a bare LF")
    return lines


def fail(message, terminal=None):
    if terminal is not None:
        message += "\n" + terminal.dump()
    raise AssertionError(message)


def check(condition, message, terminal=None):
    if not condition:
        fail(message, terminal)


def run_cases(cases, parallel=False):
    """Runs test functions by name; prints one line each and a closing count.
    parallel runs them all at once (each drives doors of its own), for cases
    that mostly wait. VINYLORN_CASES (names, comma-separated) runs only
    those, so that a long case can be a test of its own."""
    chosen = os.environ.get("VINYLORN_CASES")
    if chosen:
        cases = [case for case in cases if case.__name__ in chosen.split(",")]
    def outcome(case):
        try:
            case()
        except Exception as error:  # noqa: BLE001 - every failure is reported
            return error
        return None

    if parallel:
        with concurrent.futures.ThreadPoolExecutor(len(cases)) as pool:
            outcomes = pool.map(outcome, cases)
    else:
        outcomes = map(outcome, cases)
    passed = failed = 0
    for case, error in zip(cases, outcomes):
        if error is not None:
            failed += 1
            print(f"FAIL {case.__name__}: {error}")
        else:
            passed += 1
            print(f"ok   {case.__name__}")
    print(f"{passed} passed, {failed} failed")
    sys.exit(1 if failed else 0)


def arguments():
    """The binary and the sample data folder CMake passes."""
    if len(sys.argv) != 3:
        sys.exit(f"usage: {sys.argv[0]} VINYLORN DATA-DIR")
    return os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
