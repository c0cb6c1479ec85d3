#!/usr/bin/python3
"""The bulletins vinylorn-db publish --bulletins writes from the shipped
templates: the .ans bulletin, shown on an 80-column terminal emulator (pyte),
has every line in place, the same lines as the plain .asc, also when stored
texts hold terminal sequences from an old file; the .inc.html fragment holds
the same lists HTML-escaped."""
import os
import struct
import tempfile

import pyte

from doorlib import arguments, check, run_cases
from sitelib import comment_record, run_tool, with_votes

BINARY, DATA = arguments()
RECORD = 1018
# An old listing whose title would clear the screen and move the cursor.
LOUD_TITLE = b"<script>\x1b[2J\x1b[5;5HLoud"


def loud_record():
    record = bytearray(LOUD_TITLE.ljust(40, b" ") + b"Old File Band".ljust(40, b" ") + struct.pack("<h", 1987))
    record += b"Noise".ljust(15, b" ") + b"40:00" + b" " * 900 + struct.pack("<dd", 1.0, 5.0)
    return bytes(record)


def make_node(folder):
    with open(os.path.join(DATA, "music.dat"), "rb") as source:
        music = with_votes(source.read(), {3: (2.0, 9.0), 5: (3.0, 15.0)})
    with open(os.path.join(folder, "music.dat"), "wb") as out:
        out.write(music + loud_record())
    with open(os.path.join(folder, "comments.dat"), "wb") as out:
        out.write(comment_record(b"ANN", 3, [b"Take Five!"]) + comment_record(b"BOB", 3, [b"Yes."]))
    with open(os.path.join(folder, "trivia.dat"), "wb") as out:
        out.write(b"CAROL\x1b[1;1H\r\n 9\r\n")


def screen_of(ans, rows):
    screen = pyte.Screen(80, rows)
    stream = pyte.Stream(screen)
    stream.feed(ans.decode("cp437"))
    return [line.rstrip() for line in screen.display]


def the_ans_bulletin_keeps_every_line_in_place():
    with tempfile.TemporaryDirectory(prefix="vinylorn-bulletins-") as folder:
        make_node(folder)
        out = os.path.join(folder, "bulletins")
        done = run_tool(BINARY, "--folder", folder, "publish", "--bulletins", "--templates", DATA, out)
        check(done.returncode == 0, f"publish --bulletins failed: {done.stderr!r}")
        with open(os.path.join(out, "bulletin.ans"), "rb") as f:
            ans = f.read()
        with open(os.path.join(out, "bulletin.asc"), "rb") as f:
            asc = f.read()
        with open(os.path.join(out, "bulletin.inc.html"), "rb") as f:
            html = f.read().decode("utf-8")

    plain = asc.decode("cp437").split("\r\n")[:-1]
    check(all(len(line) <= 79 for line in plain), f"a plain line is wider than 79 columns: {plain!r}")
    check(b"\x1b" not in asc, "the plain bulletin holds an escape code")
    shown = screen_of(ans, len(plain) + 2)
    for row, line in enumerate(plain):
        check(shown[row].replace("\u2550", "=") == line.rstrip(), f"row {row + 1}: {shown[row]!r} != {line!r}")
    check(shown[len(plain)] == "", f"a line below the bulletin: {shown[len(plain)]!r}")
    newest = plain.index(" Newest listings") + 1
    check(plain[newest].startswith("  1. <script>Loud") and plain[newest].endswith("1987"),
          f"the old listing's row: {plain[newest]!r}")
    check(any(line.startswith("  1. Brilliant Corners") and "*****     3 votes" in line for line in plain),
          f"top rated: {plain!r}")
    check(any(line.startswith(" Music trivia champion: CAROL") for line in plain), "the champion line")
    check("<li>&lt;script&gt;Loud <span class=\"artist\">Old File Band</span> 1987</li>" in html,
          f"the fragment: {html!r}")
    check("\x1b" not in html and "<script" not in html, "the fragment holds raw stored text")


if __name__ == "__main__":
    run_cases([the_ans_bulletin_keeps_every_line_in_place])
