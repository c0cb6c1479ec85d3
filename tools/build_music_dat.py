#!/usr/bin/env python3
"""Builds the sample music.dat from its readable source, data/music.txt.

Each block of the source is one record (see the notes at the top of
music.txt). The output is the door's record layout: 1018-byte records,
blank-filled CP437 text, the year as a little-endian int16, performers and
songs upper-cased, both rating fields 0.0. A bad entry stops the build with
the line it is on, so a typo never ships as a cut or shifted record.

    tools/build_music_dat.py [SOURCE [OUTPUT]]
"""

import struct
import sys
from pathlib import Path

RECORD_SIZE = 1018
WIDTHS = {"Title": 40, "Artist": 40, "Genre": 15, "Time": 5}
ENTRY_WIDTH = 30
MAX_PERFORMERS = 10
MAX_SONGS = 20
SINGLE_FIELDS = ("Title", "Artist", "Year", "Genre", "Time")


class SourceError(Exception):
    pass


def upper_ascii(text):
    """The door upper-cases only a..z."""
    return "".join(chr(ord(c) - 32) if "a" <= c <= "z" else c for c in text)


def field(text, width):
    return text.encode("cp437").ljust(width, b" ")


def parse_blocks(source):
    """Yields (line number, {field: value or list}) for each record block."""
    block, start = None, 0
    for number, raw in enumerate(source.splitlines(), 1):
        line = raw.rstrip()
        if line.startswith("#"):
            continue
        if not line:
            if block is not None:
                yield start, block
                block = None
            continue
        name, colon, value = line.partition(":")
        if not colon:
            raise SourceError(f"line {number}: expected 'Field: value', got {line!r}")
        name, value = name.strip(), value.strip()
        if block is None:
            block, start = {"Performer": [], "Song": []}, number
        if name in ("Performer", "Song"):
            block[name].append((number, value))
        elif name in SINGLE_FIELDS:
            if name in block:
                raise SourceError(f"line {number}: second {name} in one record")
            block[name] = (number, value)
        else:
            raise SourceError(f"line {number}: unknown field {name!r}")
    if block is not None:
        yield start, block


def check_text(number, name, value, width):
    if not value:
        raise SourceError(f"line {number}: empty {name}")
    try:
        value.encode("cp437")
    except UnicodeEncodeError:
        raise SourceError(f"line {number}: {name} is not CP437 text: {value!r}") from None
    if any(ord(c) < 32 or ord(c) > 126 for c in value):
        raise SourceError(f"line {number}: {name} must be printable ASCII: {value!r}")
    if len(value) > width:
        raise SourceError(f"line {number}: {name} has {len(value)} characters, at most {width}: {value!r}")


def encode_record(start, block):
    for name in ("Title", "Artist", "Year", "Genre"):
        if name not in block:
            raise SourceError(f"record at line {start}: no {name}")
    for name, width in WIDTHS.items():
        if name in block:
            check_text(block[name][0], name, block[name][1], width)
    year_line, year_text = block["Year"]
    if not year_text.isdigit() or not 0 < int(year_text) < 32768:
        raise SourceError(f"line {year_line}: year must be a whole number 1..32767: {year_text!r}")
    performers, songs = block["Performer"], block["Song"]
    if not songs:
        raise SourceError(f"record at line {start}: no Song")
    if len(performers) > MAX_PERFORMERS:
        raise SourceError(f"record at line {start}: {len(performers)} performers, at most {MAX_PERFORMERS}")
    if len(songs) > MAX_SONGS:
        raise SourceError(f"record at line {start}: {len(songs)} songs, at most {MAX_SONGS}")
    for number, value in performers:
        check_text(number, "Performer", value, ENTRY_WIDTH)
        if " \\ " not in value:
            raise SourceError(f"line {number}: performer must read 'name \\ role': {value!r}")
    for number, value in songs:
        check_text(number, "Song", value, ENTRY_WIDTH)

    def text(name):
        return block[name][1] if name in block else ""

    out = bytearray()
    out += field(text("Title"), 40)
    out += field(text("Artist"), 40)
    out += struct.pack("<h", int(year_text))
    out += field(text("Genre"), 15)
    out += field(text("Time"), 5)
    for i in range(MAX_PERFORMERS):
        out += field(upper_ascii(performers[i][1]) if i < len(performers) else "", ENTRY_WIDTH)
    for i in range(MAX_SONGS):
        out += field(upper_ascii(songs[i][1]) if i < len(songs) else "", ENTRY_WIDTH)
    out += struct.pack("<dd", 0.0, 0.0)
    assert len(out) == RECORD_SIZE
    return bytes(out)


def build(source_text):
    records = [encode_record(start, block) for start, block in parse_blocks(source_text)]
    if not records:
        raise SourceError("no records")
    return b"".join(records), len(records)


def main(argv):
    root = Path(__file__).resolve().parent.parent
    source = Path(argv[1]) if len(argv) > 1 else root / "data" / "music.txt"
    output = Path(argv[2]) if len(argv) > 2 else root / "data" / "music.dat"
    try:
        data, count = build(source.read_text(encoding="ascii"))
    except (SourceError, UnicodeDecodeError) as error:
        print(f"{source}: {error}", file=sys.stderr)
        return 1
    output.write_bytes(data)
    print(f"{output}: {count} records")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
