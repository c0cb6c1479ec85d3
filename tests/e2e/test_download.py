#!/usr/bin/python3
"""Record downloads over a telnet connection: the caller receives the record's
text file with lrzsz's rz in Xmodem, Ymodem and Zmodem, through the door's
sample transfer scripts and the real sz."""
import os
import re
import struct
import subprocess
import tempfile

from boardlib import show_record_pages
from doorlib import Door, TelnetCaller, arguments, listening_address, check, fail, run_cases

BINARY, DATA = arguments()
RECORD = 1018
SEPARATOR = "-=" * 38 + "-"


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
    year = f" {fields['year']}" if fields["year"] >= 0 else str(fields["year"])
    lines = ["Marrowick's Vinylorn 1.0 - a record from the Vinylorn music database", "",
             "Album/Record : " + fields["title"], "Artist(s)    : " + fields["artist"],
             "Release Date : " + year, "Genre Type   : " + fields["genre"],
             "Running Time : " + fields["time"], "", SEPARATOR, " " * 32 + "Tracks", ""]
    lines += fields["songs"] + ["", SEPARATOR, " " * 32 + "Artist(s)", ""] + fields["performers"]
    assert len(lines) == 45
    return "".join(line + "\r\n" for line in lines).encode("cp437")


def music_record(title, artist="Nobody", year=1999):
    data = title.encode("cp437").ljust(40) + artist.encode("cp437").ljust(40) + struct.pack("<h", year)
    data += b"Rock".ljust(15) + b"33:33" + b"PLAYER \\ DRUMS".ljust(30) + b" " * 270
    data += b"FIRST SONG".ljust(30) + b" " * 570 + struct.pack("<dd", 0.0, 0.0)
    assert len(data) == RECORD
    return data


def to_record_menu(caller, k=1):
    caller.wait_for(r"Press \(ENTER\) to Continue", row=23, timeout=20)
    caller.send("\r")
    caller.wait_gone(r"The Artists, Songs")
    caller.wait_for(r"Press \(ENTER\) to Continue", row=23)
    caller.send("\r")
    caller.wait_for(r"\[Q\]uit to BBS or \[A\]dd to Database :", row=23)
    caller.send("1")
    caller.wait_for(r"Enter Record Number to Start:")
    caller.send(f"{k}\r")
    show_record_pages(caller)


def receive(caller, protocol, node):
    """D, the protocol key, and rz on the caller's side of the socket; the
    received files and the name the door showed."""
    caller.send("D")
    shown = caller.wait_for(r"Filename: \S+\.rec")
    name = re.search(r"Filename: (\S+\.rec)", shown).group(1)
    caller.wait_for(r"\[A\]bort")
    check(os.path.exists(os.path.join(node, name)), f"{name} is not in the door's folder")
    folder = tempfile.mkdtemp(prefix="vinylorn-rz-")
    command = {"X": ["rz", "--xmodem", "--with-crc", name], "Y": ["rz", "--ymodem"], "Z": ["rz"]}[protocol]
    caller.socket.settimeout(None)
    caller.send(protocol + "\r")
    result = subprocess.run(command, stdin=caller.socket.fileno(), stdout=caller.socket.fileno(),
                            stderr=subprocess.PIPE, cwd=folder, timeout=60)
    caller.socket.settimeout(10)
    check(result.returncode == 0, f"rz {protocol} failed: {result.stderr.decode(errors='replace')}")
    received = {entry: open(os.path.join(folder, entry), "rb").read() for entry in os.listdir(folder)}
    return name, received


def downloads_with_each_protocol():
    door = Door(BINARY, DATA, ["--listen", "127.0.0.1:0", "--headless", "door.cfg"])
    caller = None
    try:
        expected = expected_text(record_fields(door.file("music.dat")))
        caller = TelnetCaller(listening_address(door))
        to_record_menu(caller)
        for protocol in "XYZ":
            name, received = receive(caller, protocol, door.node)
            check(list(received) == [name], f"{protocol}: received {list(received)}, not {name}")
            data = received[name]
            if protocol == "X":
                # Xmodem sends whole blocks: the end of the last one is padding.
                check(data.startswith(expected) and not data[len(expected):].strip(b"\x1a"),
                      f"X: received {len(data)} bytes that are not the 45 lines and padding")
            else:
                check(data == expected, f"{protocol}: received file differs:\n{data!r}")
            show_record_pages(caller)
            check(not door.exists(name), f"{name} was left in the door's folder after {protocol}")
        caller.send("Q")
        caller.wait_for(r"\[Q\]uit to BBS or \[A\]dd to Database :", row=23)
        caller.send("Q")
        check(door.wait_exit() == 0, "the door did not end with status 0", door.terminal)
    finally:
        if caller:
            caller.close()
        door.close()


def a_hostile_title_downloads_under_a_safe_name():
    titles = [";$(touch PWNED)", "../../escaped"]
    music = b"".join(music_record(title) for title in titles)
    door = Door(BINARY, DATA, ["--listen", "127.0.0.1:0", "--headless", "door.cfg"],
                node_files={"music.dat": music})
    caller = None
    try:
        caller = TelnetCaller(listening_address(door))
        to_record_menu(caller, 1)
        for k, safe in ((1, "___t"), (2, "____")):
            name, received = receive(caller, "Z", door.node)
            check(re.fullmatch(r"\d{4}" + re.escape(safe) + r"\.rec", name), f"unsafe file name {name!r}")
            check(list(received) == [name], f"received {list(received)}")
            check(received[name] == expected_text(record_fields(music, k)), "the file differs")
            show_record_pages(caller)
            if k == 1:
                caller.send("N")
                show_record_pages(caller)
        check(not door.exists("PWNED"), "the title ran a command")
        check(not os.path.exists(os.path.join(os.path.dirname(door.node), "escaped")), "a file left the folder")
        check(not any(entry.endswith(".rec") for entry in os.listdir(door.node)), "a record file was left")
    finally:
        if caller:
            caller.close()
        door.close()


def the_scripts_refuse_names_that_are_not_plain_files():
    for script in ("xdown.bat", "ydown.bat", "zdown.bat"):
        for bad in ("-x", "../music.dat", "/etc/passwd", "", "missing.rec"):
            result = subprocess.run([os.path.join(DATA, script), "1", bad], cwd=DATA, capture_output=True,
                                    stdin=subprocess.DEVNULL, timeout=10)
            check(result.returncode == 2, f"{script} {bad!r}: status {result.returncode}")
            check(b"refusing" in result.stderr or b"no file" in result.stderr, f"{script} {bad!r}: {result.stderr!r}")


run_cases([
    the_scripts_refuse_names_that_are_not_plain_files,
    downloads_with_each_protocol,
    a_hostile_title_downloads_under_a_safe_name,
])
