"""Callers who download records, on every kind of line the door serves.

A telnet caller runs rz behind telnet handling of its own, as SyncTERM does:
0xFF doubled on the way to the door, the door's commands and doubling undone
on the way to rz, CR NUL undone unless both sides agreed on binary. A caller
on a direct line (a raw socket, a serial pty pair, the door's stdio) passes
rz's bytes as they are, as minicom does. rz runs on pipes in both cases: on
a pseudo-terminal its closing flush would drop its own last ACK, which a
real serial line would have sent before. The records hold 0xFF bytes where a
telnet client looks for commands: IAC IAC, IAC WILL/DO/SB look-alikes, an
IAC at a line end.
"""
import concurrent.futures
import fcntl
import glob
import os
import re
import select
import shutil
import socket
import struct
import subprocess
import tempfile
import termios
import time

from boardlib import PlainCaller, browse_to, reach_menu, show_record_pages
from doorlib import COLUMNS, ROWS, Closing, TelnetCaller, check, fail, temporary_folder

RECORD = 1018
SEPARATOR = "-=" * 38 + "-"
RZ = {"X": ["rz", "--xmodem", "--with-crc"], "Y": ["rz", "--ymodem"], "Z": ["rz"]}


# ---- the records ------------------------------------------------------------
def music_record(title, artist=b"Nobody", year=1999, songs=(b"FIRST SONG",), performers=(b"PLAYER \\ DRUMS",)):
    """One record of music.dat from byte strings (CP437)."""
    fields = lambda entries, count: b"".join(e.ljust(30)[:30] for e in entries) + b" " * 30 * (count - len(entries))
    data = title.ljust(40)[:40] + artist.ljust(40)[:40] + struct.pack("<h", year)
    data += b"Rock".ljust(15) + b"33:33" + fields(performers, 10) + fields(songs, 20) + struct.pack("<dd", 0.0, 0.0)
    assert len(data) == RECORD
    return data


# Telnet commands a door that does not double 0xFF would send to the caller.
IAC_RECORDS = [
    music_record(b"Iac Doubled \xff\xff\xff\xff", b"The \xff Quartet",
                 songs=[b"SB TSPEED \xff\xfa\x20 38400", b"SWALLOWED BY AN SB", b"SE \xff\xf0 ENDS IT"]),
    music_record(b"Will Linemode \xff\xfb\x22", b"Do Environ \xff\xfd\x27",
                 songs=[b"DONT \xff\xfe\x5a", b"WONT \xff\xfc\x2a", b"AYT \xff\xf6 IP \xff\xf4"]),
    music_record(b"Ends In Iac".ljust(39) + b"\xff", b"Also Here".ljust(39) + b"\xff",
                 songs=[b"\xff" * 30, b"NOP \xff\xf1 GA \xff\xf9"], performers=[b"EL \xff\xf8 EC \xff\xf7".ljust(29) + b"\xff"]),
    music_record(b"Break \xff\xf3 Mark \xff\xf2", b"Abort \xff\xf5 Data \xff\xef",
                 songs=[b"\xff\xff\xfa\xff\xf0\xff", b"EOR \xff\xef"] + [b"\xfb\xfc\xfd\xfe\xff" * 6] * 18),
]


def record_fields(data, k=1):
    record = data[(k - 1) * RECORD:k * RECORD]
    text = lambda start, width: record[start:start + width].decode("cp437")
    (year,) = struct.unpack("<h", record[80:82])
    return {
        "title": text(0, 40), "artist": text(40, 40), "year": year, "genre": text(82, 15),
        "time": text(97, 5),
        "performers": [text(102 + 30 * i, 30) for i in range(10)],
        "songs": [text(402 + 30 * i, 30) for i in range(20)],
    }


def expected_text(fields):
    """The 45 lines of the record file the door writes for a record."""
    year = f" {fields['year']}" if fields["year"] >= 0 else str(fields["year"])
    lines = ["Marrowick's Vinylorn 1.0 - a record from the Vinylorn music database", "",
             "Album/Record : " + fields["title"], "Artist(s)    : " + fields["artist"],
             "Release Date : " + year, "Genre Type   : " + fields["genre"],
             "Running Time : " + fields["time"], "", SEPARATOR, " " * 32 + "Tracks", ""]
    lines += fields["songs"] + ["", SEPARATOR, " " * 32 + "Artist(s)", ""] + fields["performers"]
    assert len(lines) == 45
    return "".join(line + "\r\n" for line in lines).encode("cp437")


def check_received(protocol, data, expected):
    if protocol == "X":
        # Xmodem sends whole blocks: the end of the last one is padding.
        check(data.startswith(expected) and not data[len(expected):].strip(b"\x1a"),
              f"X: received {len(data)} bytes that are not the 45 lines and padding: {data!r}")
    else:
        check(data == expected, f"{protocol}: received file differs:\n{data!r}\nexpected\n{expected!r}")


# ---- callers --------------------------------------------------------------------
class TelnetRzCaller(TelnetCaller):
    """A telnet client that runs rz behind its own telnet handling.

    binary: agree to binary both ways when the door asks (SyncTERM), and
    ask for it itself with ask_binary; otherwise refuse it. Each direction
    speaks NVT (a bare CR as CR NUL) until binary is agreed for it."""

    def __init__(self, address=None, connection=None, binary=True):
        super().__init__(address, connection=connection)
        self.binary = binary
        self.ACCEPTED = {self.ECHO, self.SGA} | ({self.BINARY} if binary else set())
        self.binary_in = self.binary_out = False  # the door sends / we send binary
        self.after_cr = False
        self.doubled = 0  # doubled IACs the door sent during transfers

    def ask_binary(self):
        self.socket.sendall(bytes([self.IAC, self.WILL, self.BINARY, self.IAC, self.DO, self.BINARY]))

    def _reply(self, verb, option):
        if option != self.BINARY:
            return super()._reply(verb, option)
        self.negotiated.append((verb, option))
        # Once agreed, a direction is not answered again (RFC 1143).
        if verb == self.WILL and not self.binary_in:
            self.binary_in = self.binary
            self.socket.sendall(bytes([self.IAC, self.DO if self.binary else self.DONT, option]))
        elif verb == self.DO and not self.binary_out:
            self.binary_out = self.binary
            self.socket.sendall(bytes([self.IAC, self.WILL if self.binary else self.WONT, option]))
        elif verb == self.WONT:
            self.binary_in = False
        elif verb == self.DONT:
            self.binary_out = False

    def from_line(self, data):
        text = super().from_line(data)
        kept = bytearray()
        for byte in text:
            if not (self.after_cr and byte == 0 and not self.binary_in):
                kept.append(byte)
            self.after_cr = byte == 13
        return bytes(kept)

    def rz_to_line(self, data):
        """rz's bytes as telnet sends them; keys go as TelnetCaller sends them."""
        data = data.replace(b"\xff", b"\xff\xff")
        return data if self.binary_out else data.replace(b"\r", b"\r\0")

    def run_rz(self, command, folder, timeout):
        self.socket.setblocking(False)
        try:
            status, errors, screen = relay_rz(self.socket.fileno(), self.from_line, self.rz_to_line, command, folder,
                                              timeout, self.terminal, self.count_doubled)
            # Like minicom, it drops the screen that came while rz ended,
            # though not the telnet commands in it.
            self.from_line(screen)
            return status, errors
        finally:
            self.socket.settimeout(10)

    def count_doubled(self, data):
        self.doubled += data.count(b"\xff\xff")


ZFIN_FROM_RZ = b"**\x18B08"
OVER_AND_OUT = b"OO"


def relay_rz(line, decode, encode, command, folder, timeout, terminal, watch=lambda data: None, pty_line=False):
    """Runs rz on pipes and moves bytes between them and the line (a
    non-blocking descriptor) until rz ends: what the line brings passes
    decode on its way to rz, what rz sends passes encode. rz's status, what
    it said on stderr, and the line's bytes that were not rz's: once rz
    answers ZFIN, what follows sz's closing "OO" is the caller's screen
    again, as for a terminal program with Zmodem of its own, though rz may
    not have ended yet.

    pty_line: the door's end of the line is a pseudo-terminal, where sz's
    closing flush may drop its "OO" (a serial line would have sent it
    first), and rz would wait for it, reading the door's next screen. Once rz
    answers ZFIN the caller's program gives it "OO" itself, and the rest of
    the line's bytes are the caller's screen again."""
    errors = tempfile.TemporaryFile()
    rz = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=errors, cwd=folder)
    rz_in, rz_out = rz.stdin.fileno(), rz.stdout.fileno()
    os.set_blocking(rz_in, False)
    os.set_blocking(rz_out, False)
    to_rz, to_line, sent, screen = bytearray(), bytearray(), bytearray(), None
    finishing, last = False, b""  # rz has answered ZFIN; the line's last byte before this read
    deadline = time.monotonic() + timeout
    try:
        while rz_out is not None or to_line:
            if time.monotonic() > deadline:
                fail(f"rz did not finish within {timeout} s", terminal)
            readers = [line] + ([rz_out] if rz_out is not None else [])
            writers = ([line] if to_line else []) + ([rz_in] if to_rz and rz_in is not None else [])
            readable, writable, _ = select.select(readers, writers, [], 0.5)
            if line in readable:
                try:
                    data = os.read(line, 65536)
                except OSError:
                    data = b""
                if not data:
                    fail("the door closed the line during the transfer", terminal)
                watch(data)
                if screen is not None:
                    screen += data
                elif finishing and OVER_AND_OUT in last + data:
                    end = (last + data).index(OVER_AND_OUT) + len(OVER_AND_OUT) - len(last)
                    to_rz += decode(data[:end])
                    screen = bytearray(data[end:])
                else:
                    to_rz += decode(data)
                    last = data[-1:]
            if rz_out in readable:
                data = os.read(rz_out, 65536)
                if data:
                    to_line += encode(data)
                    if screen is None and ZFIN_FROM_RZ in sent + data:
                        if pty_line:
                            to_rz, screen = bytearray(OVER_AND_OUT), bytearray()
                        finishing = True
                    sent = (sent + data)[-len(ZFIN_FROM_RZ):]
                else:
                    rz_out = None
            if line in writable:
                del to_line[:os.write(line, to_line)]
            if rz_in in writable:
                try:
                    del to_rz[:os.write(rz_in, to_rz)]
                except BrokenPipeError:
                    to_rz.clear()
                    rz_in = None
        status = rz.wait(timeout)
    finally:
        if rz.poll() is None:
            rz.kill()
            rz.wait()
    errors.seek(0)
    return status, errors.read().decode(errors="replace"), bytes(screen or b"")


class LineConnection:
    """A pseudo-terminal or serial line with the socket methods a caller uses."""

    def __init__(self, descriptor):
        self.descriptor = descriptor

    def fileno(self):
        return self.descriptor

    def recv(self, size):
        try:
            return os.read(self.descriptor, size)
        except OSError:  # EIO: the other side has closed
            return b""

    def sendall(self, data):
        while data:
            data = data[os.write(self.descriptor, data):]

    def setblocking(self, blocking):
        os.set_blocking(self.descriptor, blocking)

    def close(self):
        if self.descriptor >= 0:
            os.close(self.descriptor)
        self.descriptor = -1


class DirectCaller(PlainCaller):
    """A caller whose terminal program has the line itself (a raw socket,
    a serial line, the master of the door's pseudo-terminal) and passes
    rz's bytes as they are."""

    def __init__(self, connection, pty_line=False):
        super().__init__(connection)
        self.pty_line = pty_line

    def run_rz(self, command, folder, timeout):
        self.socket.setblocking(False)
        try:
            status, errors, screen = relay_rz(self.socket.fileno(), bytes, bytes, command, folder, timeout,
                                              self.terminal, pty_line=self.pty_line)
            self.arrived(screen)
            return status, errors
        finally:
            self.socket.setblocking(True)


# ---- the door on each kind of line ----------------------------------------------
class Call(Closing):
    """The door started in a node folder of its own (the sample data with
    the given music.dat) on one kind of line, and the caller on the other end.

    kind: listen, socket (both telnet), raw (a socket without telnet),
    tty (a serial pty pair made by socat), stdio (a pseudo-terminal that is
    the door's controlling terminal, as a board's own would be)."""

    def __init__(self, binary, data_dir, kind, music, options=(), telnet_binary=True, drop_file=None,
                 scripts=None, connection=None, shared_node=None, env=None):
        """connection: (ours, the door's) socket pair for socket and raw, in
        place of a Unix socket pair; drop_file and scripts replace the
        sample's DOOR.SYS and transfer scripts; shared_node is another
        call's node folder, for a second door on the same data; env
        replaces variables of the door's environment."""
        self.kind = kind
        self.owns_node = shared_node is None
        self.node = tempfile.mkdtemp(prefix="vinylorn-transfer-") if self.owns_node else shared_node
        self.log_name = "stderr.log" if self.owns_node else "stderr-second.log"
        if self.owns_node:
            shutil.copytree(data_dir, self.node, dirs_exist_ok=True)
            self.write("music.dat", music)
        if drop_file is not None:
            self.write("DOOR.SYS", drop_file)
        for name, text in (scripts or {}).items():
            self.write(name, text.encode())
            os.chmod(os.path.join(self.node, name), 0o755)
        self.socat = None
        self.process = None
        self.caller = None
        args = [binary, "--headless", *options]
        log = open(os.path.join(self.node, self.log_name), "wb")
        popen = dict(cwd=self.node, stdin=subprocess.DEVNULL, stdout=log, stderr=log, start_new_session=True,
                     env={**os.environ, **(env or {})})
        if kind == "listen":
            self.process = subprocess.Popen(args + ["--listen", "127.0.0.1:0", "door.cfg"], **popen)
            self.caller = TelnetRzCaller(self.listening_address(), binary=telnet_binary)
        elif kind in ("socket", "raw"):
            ours, theirs = connection or socket.socketpair()
            self.process = subprocess.Popen(
                args + ["--socket", str(theirs.fileno())] + (["--raw"] if kind == "raw" else []) + ["door.cfg"],
                pass_fds=[theirs.fileno()], **popen)
            theirs.close()
            self.caller = (TelnetRzCaller(connection=ours, binary=telnet_binary) if kind == "socket"
                           else DirectCaller(ours))
        elif kind == "tty":
            line, far = os.path.join(self.node, "ttyS0"), os.path.join(self.node, "caller")
            self.socat = subprocess.Popen(["socat", f"pty,raw,echo=0,link={line}", f"pty,raw,echo=0,link={far}"],
                                          stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                          stderr=subprocess.DEVNULL)
            deadline = time.monotonic() + 10
            while not (os.path.exists(line) and os.path.exists(far)):
                check(time.monotonic() < deadline and self.socat.poll() is None, "socat made no pty pair")
                time.sleep(0.05)
            self.caller = DirectCaller(LineConnection(os.open(far, os.O_RDWR | os.O_NOCTTY)), pty_line=True)
            self.process = subprocess.Popen(args + ["--tty", line, "door.cfg"], **popen)
        elif kind == "stdio":
            master, slave = os.openpty()
            fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))
            popen.update(stdin=slave, stdout=slave, preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
            self.process = subprocess.Popen(args + ["--stdio", "door.cfg"], **popen)
            os.close(slave)
            self.caller = DirectCaller(LineConnection(master), pty_line=True)
        else:
            raise ValueError(kind)
        log.close()

    def write(self, name, content):
        with open(os.path.join(self.node, name), "wb") as out:
            out.write(content)

    def read(self, name):
        with open(os.path.join(self.node, name), "rb") as source:
            return source.read()

    def exists(self, name):
        return os.path.exists(os.path.join(self.node, name))

    def listening_address(self, timeout=15):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            found = re.search(rb"waiting for a caller on (\S+):(\d+)", self.read(self.log_name))
            if found:
                return found.group(1).decode(), int(found.group(2))
            check(self.process.poll() is None, "the door ended before it listened")
            time.sleep(0.05)
        fail("the door did not say where it listens")

    def wait_exit(self, timeout):
        """The door's exit status, or None when it still runs after timeout."""
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            return None

    def close(self):
        if self.caller is not None:
            self.caller.close()
        for process in (self.process, self.socat):
            if process is not None and process.poll() is None:
                process.kill()
                process.wait()
        if self.owns_node:
            shutil.rmtree(self.node, ignore_errors=True)


# ---- what a caller does ------------------------------------------------------------
def to_record_menu(caller, k=1):
    reach_menu(caller)
    browse_to(caller, k)


def choose_protocol(caller, protocol, node):
    """D and the protocol key at the record menu; the file name the door showed."""
    caller.send("D")
    shown = caller.wait_for(r"Filename: \S+\.rec")
    name = re.search(r"Filename: (\S+\.rec)", shown).group(1)
    caller.wait_for(r"\[A\]bort")
    check(len(record_files(node, name)) == 1, f"{name} is not in a download folder of its own in the door's folder")
    caller.send(protocol + "\r")
    return name


def record_files(node, name="*.rec"):
    """The record files of downloads under way: each in a folder of its own."""
    return glob.glob(os.path.join(glob.escape(node), "download-*", name))


def download(caller, protocol, node, timeout=60):
    """One download with rz on the caller's side: the file name and the
    files received."""
    name = choose_protocol(caller, protocol, node)
    with temporary_folder("vinylorn-rz-") as folder:
        command = RZ[protocol] + ([name] if protocol == "X" else [])
        status, errors = caller.run_rz(command, folder, timeout)
        check(status == 0, f"rz {protocol} failed with status {status}: {errors}", caller.terminal)
        received = {entry: open(os.path.join(folder, entry), "rb").read() for entry in os.listdir(folder)}
    check(list(received) == [name], f"{protocol}: received {list(received)}, not {name}")
    return name, received[name]


def escape_zmodem(door_dir):
    """What the sysop of a board that relays the line does: the shipped
    zdown-escaped.bat in place of zdown.bat."""
    shutil.copy2(os.path.join(door_dir, "zdown-escaped.bat"), os.path.join(door_dir, "zdown.bat"))


def download_arrives_intact(side, door_dir, protocol="Z"):
    """From the main menu: record 1 of the door's music.dat downloaded with
    the door's own transfer script, byte for byte; back at its record menu."""
    with open(os.path.join(door_dir, "music.dat"), "rb") as source:
        music = source.read()
    browse_to(side, 1)
    name, data = download(side, protocol, door_dir)
    check_received(protocol, data, expected_text(record_fields(music, 1)))
    show_record_pages(side)
    check(not record_files(door_dir), f"left: {record_files(door_dir)}")
    return name


def schedule(counts, records):
    """(record, protocol) pairs: counts is {protocol: downloads}, spread
    round-robin over the records and sorted by record, so a caller walks
    the records once with N."""
    protocols = [p for p, n in counts.items() for _ in range(n)]
    spread = [(i % records + 1, p) for i, p in enumerate(protocols)]
    return sorted(spread, key=lambda pair: pair[0])


def downloads(call, counts, music):
    """Every download of the schedule, checked byte for byte; the number
    made per protocol."""
    caller = call.caller
    to_record_menu(caller, 1)
    at, made = 1, {}
    for k, protocol in schedule(counts, len(music) // RECORD):
        while at < k:
            caller.send("N")
            show_record_pages(caller)
            at += 1
        name, data = download(caller, protocol, call.node)
        check_received(protocol, data, expected_text(record_fields(music, k)))
        show_record_pages(caller)
        check(not call.exists(name), f"{name} was left in the door's folder after {protocol}")
        made[protocol] = made.get(protocol, 0) + 1
    caller.send("Q")
    caller.wait_for(r"\[Q\]uit to BBS or \[A\]dd to Database :", row=23)
    caller.send("Q")
    status = call.wait_exit(20)
    check(status == 0, f"the door ended with status {status}, not 0", caller.terminal)
    return made


def at_once(jobs):
    """Runs every (name, job) at the same time (each drives a door of its
    own); fails naming each job that failed."""
    with concurrent.futures.ThreadPoolExecutor(len(jobs)) as pool:
        futures = [(name, pool.submit(job)) for name, job in jobs]
        failures = [f"{name}: {future.exception()}" for name, future in futures if future.exception()]
    check(not failures, "\n".join(failures))


def counts_from_environment(default):
    """VINYLORN_TRANSFERS="Z,Y,X": downloads per protocol for each line."""
    text = os.environ.get("VINYLORN_TRANSFERS", default)
    z, y, x = (int(n) for n in text.split(","))
    return {"Z": z, "Y": y, "X": x}


# ---- the transfer program's process group ---------------------------------------
def process_groups():
    """{pid: (parent, group, command name)} of every process."""
    table = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", "rb") as source:
                stat = source.read().decode(errors="replace")
        except OSError:
            continue
        name = stat[stat.index("(") + 1:stat.rindex(")")]
        fields = stat[stat.rindex(")") + 2:].split()
        table[int(entry)] = (int(fields[1]), int(fields[2]), name)
    return table


def transfer_group(door_pid, program="sz", timeout=15):
    """The process group of the transfer program the door started, once it runs program."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        for pid, (parent, group, name) in process_groups().items():
            if parent == door_pid and name == program:
                check(group == pid, f"{program} runs in group {group}, not in its own")
                return group
        time.sleep(0.05)
    fail(f"the door started no {program}")


def group_members(group):
    return [pid for pid, (_, g, _) in process_groups().items() if g == group]
