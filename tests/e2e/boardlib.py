"""Imitates how today's boards hand a caller to a door: the node layout with
the board's own drop file, the descriptor the door gets (a pseudo-terminal,
an inherited TCP socket, a connection back to the board), and the way the
board ends the door when the caller drops.

Each session runs in a fresh folder holding the door's folder (a copy of the
sample kit, shared by the nodes) and the board's node folder.
"""
import os
import shutil
import signal
import socket
import subprocess
import tempfile
import time

import pexpect

from doorlib import COLUMNS, ROWS, Caller, Closing, Door, TelnetCaller, Terminal, check, crlf_lines, fail


def relayed(data):
    """What a board that relays the door's line (ENiGMA½, WWIV's STDIO
    chain) makes of its bytes, both ways: every LF a CR LF."""
    return data.replace(b"\n", b"\r\n")


def drop_file_text(lines, line_end):
    return (line_end.join(lines) + line_end).encode("cp437")


def door32_lines(comm_type, handle, board, node, emulation=1):
    """DOOR32.SYS as boards fill it: comm type, handle, baud, board, user
    number, real name, alias, security, minutes left, emulation, node."""
    return [str(comm_type), str(handle), "38400", board, "7", "Ann Example", "annex", "50", "45",
            str(emulation), str(node)]


def door_sys_lines(name="Ann Example", minutes=45, port="COM1:"):
    """A 52-line DOOR.SYS as Linux boards write it for a telnet caller."""
    lines = [port, "38400", "8", "1", "38400", "Y", "N", "Y", "Y", name, "Springfield", "555-0100", "555-0100",
             "", "50", "12", "12/20/26", str(minutes * 60), str(minutes), "GR", "24", "N", "", "7", "00/00/00",
             "1", "Z", "0", "0", "0", "9999", "01/01/70", "/bbs/data/", "/bbs/data/", "Sysop", "annex", "00:00",
             "Y", "Y", "Y", "7", "0", "12/20/26", "19:45", "19:00", "999", "0", "0", "0", "", "0", "5"]
    assert len(lines) == 52
    return lines


class Node(Closing):
    """The door's folder and one node folder of the board.

    drop_name keeps the letter case the board writes; config names the drop
    file by the path the sysop types into the door's configuration file.
    """

    def __init__(self, data_dir, drop_name, drop_content, board="Test Board", config_name="node1.cfg"):
        self.root = tempfile.mkdtemp(prefix="vinylorn-board-")
        self.door_dir = os.path.join(self.root, "doors", "vinylorn")
        self.node_dir = os.path.join(self.root, "node1")
        shutil.copytree(data_dir, self.door_dir)
        os.makedirs(self.node_dir)
        self.drop_path = os.path.join(self.node_dir, drop_name)
        with open(self.drop_path, "wb") as out:
            out.write(drop_content)
        self.original = drop_content
        # The sysop types the name in upper case, as the door's documentation shows it.
        configured = os.path.join(self.node_dir, drop_name.upper())
        with open(os.path.join(self.door_dir, config_name), "wb") as out:
            out.write(f"{configured}\r\n{board}\r\nAda\r\nMarrowick\r\n".encode("cp437"))

    def drop_file(self):
        with open(self.drop_path, "rb") as source:
            return source.read()

    def check_written_back(self, terminal=None):
        lines = crlf_lines(self.drop_file())
        check(len(lines) == 52, f"drop file written back with {len(lines)} lines", terminal)
        check(lines[9] == "Ann Example", f"caller {lines[9]!r} written back", terminal)
        check(lines[18] in ("44", "45"), f"minutes left {lines[18]!r}, not about 45", terminal)

    def check_untouched(self, terminal=None):
        check(self.drop_file() == self.original, "the read-only drop file was changed", terminal)

    def check_no_failure(self):
        path = os.path.join(self.door_dir, "HNGWAY.ERR")
        if os.path.exists(path):
            with open(path, "rb") as log:
                fail(f"a failure was logged: {log.read()!r}")

    def close(self):
        shutil.rmtree(self.root, ignore_errors=True)


class PtyDoor(Door):
    """The door on a pseudo-terminal that the board made, left in line mode
    (echo and canonical input on, as a fresh terminal comes), of the caller's
    size; the door's controlling terminal, as after forkpty.

    relay: the board relays the pseudo-terminal to the caller and turns LF
    into CR LF both ways, as ENiGMA½ and WWIV's STDIO chain do."""

    def __init__(self, binary, args, cwd, rows=ROWS, columns=COLUMNS, encoding="cp437", env=None, relay=False):
        self.node = None
        self.relay = relay
        environment = dict(os.environ)
        environment.update({"TERM": "ansi", "LANG": "C.UTF-8"})
        environment.update(env or {})
        self.terminal = Terminal(encoding, answer_probe=True)
        self.terminal.resize(rows, columns)
        self.child = pexpect.spawn(binary, list(args), cwd=cwd, env=environment, dimensions=(rows, columns),
                                   encoding=None, echo=True)
        self.status = None

    def signal(self, number):
        os.kill(self.child.pid, number)

    def from_line(self, data):
        return relayed(data) if self.relay else data

    def to_line(self, data):
        return relayed(data) if self.relay else data

    def run_rz(self, command, folder, timeout):
        """rz on the caller's side of the board, through its relay."""
        from transfer_caller import relay_rz
        status, errors, screen = relay_rz(self.child.child_fd, self.from_line, self.to_line, command, folder,
                                          timeout, self.terminal, pty_line=True)
        self.arrived(screen)
        return status, errors

    def hang_up_line(self):
        """The board closes its side of the pseudo-terminal."""
        os.close(self.child.child_fd)
        self.child.child_fd = -1
        self.child.closed = True

    def wait_status(self, timeout=20):
        """The exit status once the door has ended, reading nothing more."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            pid, status = os.waitpid(self.child.pid, os.WNOHANG)
            if pid:
                self.child.terminated = True
                return os.waitstatus_to_exitcode(status)
            time.sleep(0.1)
        os.kill(self.child.pid, signal.SIGKILL)
        fail("the door did not end after the hang-up")

    def close(self):
        if not getattr(self.child, "terminated", False) and self.child.isalive():
            self.child.terminate(force=True)


class RelayDoor(Door):
    """The door on pipes that the board relays to the caller, as WWIV's STDIO
    chain does: every LF of the door's output becomes CR LF on the way, the
    caller's keys pass as they are, stderr goes to a log of its own, and the
    board stops reading the door's output the moment the door has exited."""

    def __init__(self, binary, args, cwd, encoding="cp437", env=None):
        self.node = None
        environment = dict(os.environ)
        environment.update(env or {})
        self.terminal = Terminal(encoding, answer_probe=True)
        self.errors = tempfile.TemporaryFile()
        self.process = subprocess.Popen([binary] + list(args), cwd=cwd, env=environment, stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=self.errors, start_new_session=True)
        os.set_blocking(self.process.stdout.fileno(), False)
        self.status = None

    def pump(self, timeout=0.2):
        deadline = time.monotonic() + timeout
        while True:
            if self.process.poll() is not None:
                return False
            try:
                data = os.read(self.process.stdout.fileno(), 65536)
            except BlockingIOError:
                data = None
            if data == b"":
                return False
            if data:
                self.arrived(data)
                return True
            if time.monotonic() > deadline:
                return True
            time.sleep(0.005)

    def from_line(self, data):
        return relayed(data)

    def write(self, data):
        try:
            self.process.stdin.write(data)
            self.process.stdin.flush()
        except BrokenPipeError:
            pass

    def wait_exit(self, timeout=20):
        deadline = time.monotonic() + timeout
        while self.pump(0.2):
            if time.monotonic() > deadline:
                self.process.kill()
                fail("the door did not end", self.terminal)
        self.status = self.process.wait(timeout)
        return self.status

    def stderr(self):
        self.errors.seek(0)
        return self.errors.read().decode("utf-8", "replace")

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.errors.close()


class SocketDoor(Closing):
    """The door with the caller's TCP socket inherited (a board's socket
    door), or connecting back to the board's port. No controlling terminal
    and standard streams away from the caller, as a board running as a
    service starts it.

    For an inherited socket: accept_caller() first (the drop file needs the
    handle's number), then start(); for a door connecting back: connect().
    """

    def __init__(self):
        self.board = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.board.bind(("127.0.0.1", 0))
        self.board.listen(1)
        self.log = tempfile.TemporaryFile()
        self.process = None
        self.caller = None
        self.connection = None

    def accept_caller(self, telnet=True, encoding="cp437"):
        """The caller connects to the board; returns the board's handle."""
        caller_socket = socket.create_connection(self.board.getsockname(), timeout=10)
        self.connection, _ = self.board.accept()
        if telnet:
            self.caller = TelnetCaller(None, connection=caller_socket, encoding=encoding)
        else:
            self.caller = PlainCaller(caller_socket, encoding)
        return self.connection.fileno()

    def start(self, binary, args, cwd, env=None):
        """args may hold {handle}, the inherited descriptor's number."""
        handle = self.connection.fileno()
        self._spawn([binary] + [a.replace("{handle}", str(handle)) for a in args], cwd, env, [handle])
        self.connection.close()
        self.board.close()

    def connect(self, binary, args, cwd, encoding="cp437", env=None, relay=False):
        """args may hold {srvPort}, the port the board waits on; relay as
        for PtyDoor."""
        port = str(self.board.getsockname()[1])
        self._spawn([binary] + [a.replace("{srvPort}", port) for a in args], cwd, env, [])
        self.board.settimeout(15)
        connection, _ = self.board.accept()
        self.board.close()
        self.caller = PlainCaller(connection, encoding, relay)

    def _spawn(self, argv, cwd, env, pass_fds):
        environment = dict(os.environ)
        environment.update(env or {})
        self.process = subprocess.Popen(argv, cwd=cwd, stdin=subprocess.DEVNULL, stdout=self.log, stderr=self.log,
                                        start_new_session=True, pass_fds=pass_fds, env=environment)

    def wait_exit(self, timeout=20):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            fail("the door did not end:\n" + self.output())

    def output(self):
        self.log.seek(0)
        return self.log.read().decode("utf-8", "replace")

    def close(self):
        if self.process and self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        if self.caller:
            self.caller.close()
        self.board.close()


class PlainCaller(Caller):
    """A caller on a plain byte connection (no telnet in between); relay as
    for PtyDoor, the board between them."""

    def __init__(self, connection, encoding="cp437", relay=False):
        super().__init__(connection, encoding)
        self.relay = relay

    def from_line(self, data):
        return relayed(data) if self.relay else data

    def to_line(self, data):
        return relayed(data) if self.relay else data

    def run_rz(self, command, folder, timeout):
        """rz on the caller's side of the board."""
        from transfer_caller import relay_rz
        self.socket.setblocking(False)
        try:
            status, errors, screen = relay_rz(self.socket.fileno(), self.from_line, self.to_line, command, folder,
                                              timeout, self.terminal)
            self.arrived(screen)
            return status, errors
        finally:
            self.socket.setblocking(True)


def offer_window_size(caller, columns=80, rows=24):
    """What a telnet client does when it connects: offers and sends its size."""
    size = bytes([columns >> 8, columns & 255, rows >> 8, rows & 255])
    caller.socket.sendall(b"\xff\xfb\x1f\xff\xfa\x1f" + size + b"\xff\xf0")


def reach_menu(side):
    """Title and disclaimer, the brief screen, the main menu."""
    side.wait_for(r"Vinylorn.*1\.0", timeout=25)
    side.wait_for(r"Press \(ENTER\) to Continue")
    side.send("\r")
    side.wait_gone(r"The Artists, Songs")
    side.wait_for(r"Press \(ENTER\) to Continue")
    side.send("\r")
    side.wait_for(r"\[Q\]uit to BBS or \[A\]dd to Database :")


def show_record_pages(side):
    """A record's first page, a key, its second page up to the record menu."""
    # A key typed while the page's screen file is still arriving is the
    # screen file's (a blank even stops it): wait for the record number, the
    # first field printed after it (the file's own row 4 has "#" alone).
    side.wait_for(r"Record Page 1 of 2")
    side.wait_for(r"# +\d", row=4)
    side.send(" ")
    side.wait_for(r"Record Page 2 of 2")
    side.wait_for(r"\[Q\]uit :", row=23)


def browse_to(side, number):
    """From the main menu to the record menu of record number."""
    side.send("1")
    side.wait_for(r"Enter Record Number to Start:")
    side.send(f"{number}\r")
    show_record_pages(side)


def rate_shown_record(side):
    """At a record menu: five stars, and the record shown again with them."""
    side.send("R")
    side.wait_for(r"Enter Rating :")
    side.send("5")
    side.wait_for(r"Rating \S +\*", row=8)
    show_record_pages(side)


def open_record(side, number="1"):
    """Browses to a record page: the middle of a session."""
    side.send("1")
    side.wait_for(r"Enter Record Number to Start")
    side.send(number + "\r")
    side.wait_for(r"Record Page 1 of 2")
    side.wait_for(r"Kind of Blue")


def socket_caller_hangs_up_on_a_record(door, node, label="", written_back=False):
    """The socket caller browses to a record page and hangs up there: the
    door ends with status 0, the drop file written back or left as it was,
    nothing logged."""
    open_record(door.caller)
    door.caller.socket.close()
    status = door.wait_exit()
    check(status == 0, f"{label}exit status {status} after the hang-up:\n{door.output()}")
    # Started as a service, without a terminal: said once, as information.
    said = door.output()
    check(said.count("vinylorn: no terminal here for the sysop's console") == 1 and "error" not in said,
          f"{label}the door said: {said!r}")
    if written_back:
        node.check_written_back()
    else:
        node.check_untouched()
    node.check_no_failure()
