#!/usr/bin/python3
"""The shipped sample data: music.dat and the screens are exactly what their
generators make from the sources in the repository, and the record pages
leave the cells the door prints its fields into empty."""
import os
import struct
import subprocess
import sys
import tempfile

import pyte

from doorlib import arguments, check, run_cases

BINARY, DATA = arguments()
TOOLS = os.path.join(os.path.dirname(DATA), "tools")
RECORD = 1018


def read(path):
    with open(path, "rb") as f:
        return f.read()


def music_dat_is_the_build_of_music_txt():
    with tempfile.TemporaryDirectory() as folder:
        built = os.path.join(folder, "music.dat")
        subprocess.run([sys.executable, os.path.join(TOOLS, "build_music_dat.py"),
                        os.path.join(DATA, "music.txt"), built], check=True, capture_output=True)
        check(read(built) == read(os.path.join(DATA, "music.dat")),
              "data/music.dat differs from tools/build_music_dat.py's output: rebuild and commit it")


def music_dat_holds_enough_whole_records():
    data = read(os.path.join(DATA, "music.dat"))
    check(len(data) % RECORD == 0, f"length {len(data)} is not whole records")
    count = len(data) // RECORD
    check(count >= 100, f"only {count} records")
    genres, decades = set(), set()
    for k in range(count):
        record = data[k * RECORD:(k + 1) * RECORD]
        title = record[0:40].rstrip(b" ")
        (year,) = struct.unpack("<h", record[80:82])
        performers = [record[102 + 30 * i:132 + 30 * i] for i in range(10)]
        songs = [record[402 + 30 * i:432 + 30 * i] for i in range(20)]
        check(title and record[40:80].strip(b" "), f"record {k + 1} lacks title or artist")
        check(1900 < year < 2100, f"record {k + 1}: year {year}")
        check(songs[0].strip(b" "), f"record {k + 1} has no song")
        for entry in performers + songs:
            check(entry == entry.upper(), f"record {k + 1}: {entry!r} is not upper case")
        check(struct.unpack("<dd", record[1002:1018]) == (0.0, 0.0), f"record {k + 1} has ratings")
        genres.add(record[82:97].strip(b" ").lower())
        decades.add(year // 10)
    check(len(genres) >= 12, f"only {len(genres)} genres")
    check({195, 196, 197, 198, 199, 200, 201, 202} <= decades, f"decades: {sorted(decades)}")


def a_bad_entry_stops_the_build():
    cases = [
        ("Title: X\nArtist: Y\nYear: 1999\nGenre: Rock\nSong: " + "s" * 31 + "\n", "Song has 31"),
        ("Title: X\nArtist: Y\nYear: 1999\nGenre: Rock and Roll Revival\nSong: a\n", "Genre has"),
        ("Title: X\nArtist: Y\nYear: 1999\nGenre: Rock\nTime: 123:45\nSong: a\n", "Time has"),
        ("Title: X\nArtist: Y\nYear: 1999\nGenre: Rock\n" + "Song: a\n" * 21, "21 songs"),
        ("Title: X\nArtist: Y\nYear: 1999\nGenre: Rock\n" + "Performer: a \\ b\n" * 11
         + "Song: a\n", "11 performers"),
        ("Title: X\nArtist: Y\nYear: 99999\nGenre: Rock\nSong: a\n", "year must be"),
        ("Title: X\nYear: 1999\nGenre: Rock\nSong: a\n", "no Artist"),
        ("Title: X\nArtist: Y\nYear: 1999\nGenre: Rock\nPerformer: nobody\nSong: a\n", "name \\ role"),
        ("Title: X\nArtist: Y\nYear: 1999\nGenre: Rock\nSongs: a\n", "unknown field"),
    ]
    with tempfile.TemporaryDirectory() as folder:
        source, output = os.path.join(folder, "music.txt"), os.path.join(folder, "music.dat")
        for text, message in cases:
            with open(source, "w") as f:
                f.write(text)
            result = subprocess.run([sys.executable, os.path.join(TOOLS, "build_music_dat.py"),
                                     source, output], capture_output=True, text=True)
            check(result.returncode != 0, f"accepted: {text!r}")
            check(message in result.stderr, f"{message!r} not in {result.stderr!r}")
            check(not os.path.exists(output), f"wrote music.dat for {text!r}")


def screens_are_the_generator_output():
    with tempfile.TemporaryDirectory() as folder:
        subprocess.run([sys.executable, os.path.join(TOOLS, "make_screens.py"), folder],
                       check=True, capture_output=True)
        for name in ("brief.ans", "brief.asc", "1.ans", "1.asc", "2.ans", "3.ans"):
            check(read(os.path.join(folder, name)) == read(os.path.join(DATA, name)),
                  f"data/{name} differs from tools/make_screens.py's output")


def render(name):
    screen = pyte.Screen(80, 25)
    stream = pyte.Stream(screen)
    stream.feed(read(os.path.join(DATA, name)).decode("cp437"))
    return screen


def screens_stay_on_rows_1_to_22_within_79_columns():
    for name in ("brief.ans", "brief.asc", "1.ans", "1.asc", "2.ans", "3.ans"):
        data = read(os.path.join(DATA, name))
        # The door leaves out a file's last byte: the end-of-file mark, so the last line end is shown.
        check(data.endswith(b"\r\n\x1a"), f"{name} does not end with a line end and the end-of-file mark")
        data = data[:-1]
        check(all(b >= 32 or b in (13, 10, 27) for b in data), f"{name} holds a control byte")
        check(b"\n" not in data.replace(b"\r\n", b""), f"{name} has a bare LF")
        screen = render(name)
        for row in range(22, 25):
            check(not screen.display[row].strip(), f"{name} writes on row {row + 1}")
        for row in range(25):
            check(screen.display[row][79] == " ", f"{name} writes column 80 on row {row + 1}")
    menu = render("1.ans")
    shown = "\n".join(menu.display)
    for key in "1234567AQ":
        check(f"[{key}]" in shown, f"1.ans does not list key {key}")


def record_pages_leave_the_fields_empty():
    fields = {
        "2.ans": [(4, 8, 6)] + [(row, 39, 40) for row in range(3, 9)]
                 + [(row, 6, 30) for row in range(11, 21)],
        "3.ans": [(4, 8, 6)] + [(row, 39, 40) for row in range(3, 9)]
                 + [(row, col, 30) for row in range(11, 21) for col in (5, 42)],
    }
    for name, areas in fields.items():
        screen = render(name)
        for row, col, width in areas:
            cells = [screen.buffer[row - 1][c - 1] for c in range(col, col + width)]
            text = "".join(cell.data for cell in cells)
            check(not text.strip(), f"{name} row {row} columns {col}-{col + width - 1}: {text!r}")
            check(all(cell.bg in ("default", "black") for cell in cells),
                  f"{name} row {row} column {col}: coloured background under a field")


run_cases([
    music_dat_is_the_build_of_music_txt,
    music_dat_holds_enough_whole_records,
    a_bad_entry_stops_the_build,
    screens_are_the_generator_output,
    screens_stay_on_rows_1_to_22_within_79_columns,
    record_pages_leave_the_fields_empty,
])
