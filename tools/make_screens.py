#!/usr/bin/env python3
"""Generates the door's sample screens in data/.

brief.ans/.asc (welcome), 1.ans/.asc (main menu), 2.ans and 3.ans (the two
record-page backgrounds). Each .ans is CP437 bytes with ANSI colours and
positions, drawn on rows 1-22 and at most 79 columns (the door's prompt goes
on row 23, and nothing touches column 80 so no terminal wraps). The .asc
twins are plain ASCII for callers without ANSI.

The record pages leave blank, black cells where the door prints its fields:
the record number at row 4 column 8, title to stars at rows 3-8 from column
39, performers at rows 11-20 column 6 (page 1), songs at rows 11-20 columns
5 and 42 (page 2), each 30 wide.

    tools/make_screens.py [OUTPUT_FOLDER]
"""

import math
import sys
from pathlib import Path

ROWS, COLS = 22, 79
ESC = "\x1b"
# The door never shows a screen file's last byte (DOS files end in this
# mark); without it the final line end would be lost and a plain caller's
# prompt would overwrite the bottom line.
EOF_MARK = b"\x1a"
# PC colour number (0-7) to ANSI colour digit.
ANSI_DIGIT = [0, 4, 2, 6, 1, 5, 3, 7]

# CP437 characters used below, by name.
H2, V2 = "\xcd", "\xba"
TL2, TR2, BL2, BR2 = "\xc9", "\xbb", "\xc8", "\xbc"
LT2, RT2 = "\xcc", "\xb9"
H1, V1 = "\xc4", "\xb3"
LT21, RT21 = "\xc7", "\xb6"   # double vertical, single horizontal
BT21 = "\xcf"                 # double horizontal, single vertical up
TEE_DOWN = "\xc2"
TL1, TR1, BL1, BR1 = "\xda", "\xbf", "\xc0", "\xd9"
FULL, UPPER, LOWER = "\xdb", "\xdf", "\xdc"
LIGHT, MEDIUM, DARK = "\xb0", "\xb1", "\xb2"
SQUARE, DOT = "\xfe", "\xf9"

ASCII_FOR = {
    H2: "=", V2: "|", TL2: "+", TR2: "+", BL2: "+", BR2: "+", LT2: "+", RT2: "+",
    H1: "-", V1: "|", LT21: "+", RT21: "+", BT21: "+", TEE_DOWN: "+",
    TL1: "+", TR1: "+", BL1: "+", BR1: "+",
    FULL: "#", UPPER: "\"", LOWER: "_", LIGHT: ".", MEDIUM: ":", DARK: "%",
    SQUARE: "*", DOT: ".",
}

FONT = {
    "V": ["#   #", "#   #", "#   #", " # # ", "  #  "],
    "I": ["###", " # ", " # ", " # ", "###"],
    "N": ["#   #", "##  #", "# # #", "#  ##", "#   #"],
    "Y": ["#   #", " # # ", "  #  ", "  #  ", "  #  "],
    "L": ["#   ", "#   ", "#   ", "#   ", "####"],
    "O": [" ### ", "#   #", "#   #", "#   #", " ### "],
    "R": ["#### ", "#   #", "#### ", "#  # ", "#   #"],
}


class Screen:
    def __init__(self):
        # Each cell: (character, foreground, background); None is untouched.
        self.cells = [[None] * COLS for _ in range(ROWS)]

    def put(self, row, col, text, fg=7, bg=0):
        for i, ch in enumerate(text):
            c = col + i
            if not 1 <= row <= ROWS or not 1 <= c <= COLS:
                raise ValueError(f"outside the screen: row {row} column {c}")
            self.cells[row - 1][c - 1] = (ch, fg, bg)

    def centre(self, row, text, fg=7, bg=0, left=1, right=COLS):
        self.put(row, left + (right - left + 1 - len(text)) // 2, text, fg, bg)

    def frame(self, top, left, bottom, right, fg, bg=0, double=True):
        h, v = (H2, V2) if double else (H1, V1)
        corners = (TL2, TR2, BL2, BR2) if double else (TL1, TR1, BL1, BR1)
        self.put(top, left, corners[0] + h * (right - left - 1) + corners[1], fg, bg)
        self.put(bottom, left, corners[2] + h * (right - left - 1) + corners[3], fg, bg)
        for row in range(top + 1, bottom):
            self.put(row, left, v, fg, bg)
            self.put(row, right, v, fg, bg)

    def blank_area(self, row, col, width):
        """Cells the door prints over: black and empty."""
        for c in range(col, col + width):
            self.cells[row - 1][c - 1] = None

    def ans(self):
        out = [ESC + "[0m" + ESC + "[2J"]
        for r, line in enumerate(self.cells, 1):
            last = max((i for i, cell in enumerate(line) if cell is not None), default=-1)
            if last < 0:
                continue
            out.append(f"{ESC}[{r};1H")
            attribute = None
            for cell in line[: last + 1]:
                ch, fg, bg = cell if cell is not None else (" ", 7, 0)
                if (fg, bg) != attribute:
                    bright = "1;" if fg > 7 else ""
                    out.append(f"{ESC}[0;{bright}3{ANSI_DIGIT[fg & 7]};4{ANSI_DIGIT[bg]}m")
                    attribute = (fg, bg)
                out.append(ch)
            out.append(ESC + "[0m\r\n")
        return "".join(out).encode("latin-1") + EOF_MARK

    def asc(self):
        lines = []
        for line in self.cells:
            text = "".join(ASCII_FOR.get(c[0], c[0]) if c else " " for c in line)
            lines.append(text.rstrip())
        while lines and not lines[-1]:
            lines.pop()
        return ("\r\n".join(lines) + "\r\n").encode("ascii") + EOF_MARK


def logo(screen, top, left):
    """VINYLORN in block letters, shaded from bright to dark cyan."""
    word = "VINYLORN"
    shades = [15, 11, 11, 3, 3]
    for r in range(5):
        col = left
        for letter in word:
            for ch in FONT[letter][r]:
                if ch == "#":
                    screen.put(top + r, col, FULL, shades[r])
                col += 1
            col += 2


def logo_width():
    return sum(len(FONT[c][0]) for c in "VINYLORN") + 2 * (len("VINYLORN") - 1)


def vinyl(screen, top, left, width=31, height=9):
    """A record seen from above: grooves, a red label, the spindle hole."""
    cx, cy = (width - 1) / 2, (height - 1) / 2
    for r in range(height):
        for c in range(width):
            d = math.hypot((c - cx) / (width / 2), (r - cy) / (height / 2))
            if d > 1.0:
                continue
            if r == cy and c == cx:
                screen.put(top + r, left + c, DOT, 0, 4)
            elif d < 0.3:
                screen.put(top + r, left + c, " ", 0, 4)
            elif d < 0.36:
                screen.put(top + r, left + c, LOWER if r > cy else UPPER if r < cy else " ", 8, 4)
            else:
                shade = [MEDIUM, LIGHT, MEDIUM, DARK][int(d * 12) % 4]
                screen.put(top + r, left + c, shade, 8, 0)


def title_bar(screen, text):
    screen.frame(1, 1, 21, COLS, 9)
    screen.put(1, 4, f" {text} ", 15, 1)


def record_header(screen, page):
    """Rows 1-9, shared by both record pages."""
    title_bar(screen, f"{SQUARE} Vinylorn Music Database {DOT} Record Page {page} of 2")
    # The record number box; the door prints the number at row 4, column 8.
    screen.frame(2, 3, 6, 17, 3, double=False)
    screen.put(3, 5, "Record", 11)
    screen.put(4, 5, "#", 11)
    screen.blank_area(4, 8, 6)
    screen.put(5, 5, f"{MEDIUM * 3} Vinyl", 8)
    labels = ["Album/Title", "Artist/Group", "Released", "Genre", "Running Time", "Rating"]
    for i, label in enumerate(labels):
        row = 3 + i
        text = f"{label} {SQUARE}"
        screen.put(row, 37 - len(text), text, 14 if i < 5 else 13)
    screen.put(9, 1, LT21 + H1 * (COLS - 2) + RT21, 9)


def record_page_1():
    s = Screen()
    record_header(s, 1)
    s.put(10, 4, f"{SQUARE} Performers {H1} and what they do", 11)
    for i in range(10):
        s.put(11 + i, 3, f"{i + 1:2}", 8)
    vinyl(s, 11, 44)
    s.put(20, 52, "33 1/3 rpm long player", 8)
    s.centre(22, "Press any key for the track list", 8)
    return s


def record_page_2():
    s = Screen()
    record_header(s, 2)
    s.put(10, 4, f"{SQUARE} Tracks", 11)
    s.put(9, 37, TEE_DOWN, 9)
    for i in range(10):
        s.put(11 + i, 2, f"{i + 1:2}", 8)
        s.put(11 + i, 39, f"{i + 11:2}", 8)
    for row in range(10, 21):
        s.put(row, 37, V1, 9)
    s.put(21, 37, BT21, 9)
    s.put(10, 41, f"{SQUARE} Tracks, side two", 11)
    s.centre(22, "Choose from the record menu below", 8)
    return s


def brief():
    s = Screen()
    title_bar(s, f"{SQUARE} Welcome")
    left = (COLS - logo_width()) // 2 + 1
    logo(s, 3, left)
    s.centre(9, f"{H1 * 6} the music database of this board {H1 * 6}", 9)
    text = [
        (11, "Thousands of songs start with a single record. Here you can page", 7),
        (12, "through the albums and singles other callers have listed, or search", 7),
        (13, "them by title, artist, song, year of release and genre.", 7),
        (15, f"{SQUARE} Rate a record from 1 to 5 and see its average as stars.", 15),
        (16, f"{SQUARE} Leave a comment of up to five lines and read everybody's.", 15),
        (17, f"{SQUARE} Download a record's listing as a text file.", 15),
        (18, f"{SQUARE} Add your own albums, and beat the high score at Music Trivia.", 15),
    ]
    for row, line, fg in text:
        s.put(row, 6, line, fg)
    s.centre(20, "Enjoy the music!", 14)
    return s


def main_menu():
    s = Screen()
    title_bar(s, f"{SQUARE} Vinylorn {DOT} Main Menu")
    left = (COLS - logo_width()) // 2 + 1
    logo(s, 3, left)
    s.frame(9, 6, 20, 74, 3, double=False)
    s.put(9, 9, f" {SQUARE} Choose a command ", 11)
    entries = [
        ("1", "Browse the Records by Number"),
        ("2", "Search by Album Title"),
        ("3", "Search by Artist/Group"),
        ("4", "Search by Song Title"),
        ("5", "Search by Release Year"),
        ("6", "Search by Genre"),
        ("7", "Music Trivia"),
        ("A", "Add a Listing"),
        ("Q", "Quit to the BBS"),
    ]
    for i, (key, text) in enumerate(entries):
        row, col = (11 + 2 * i, 12) if i < 5 else (11 + 2 * (i - 5), 46)
        s.put(row, col, "[", 8)
        s.put(row, col + 1, key, 15)
        s.put(row, col + 2, "]", 8)
        s.put(row, col + 4, text, 7 if key not in "AQ" else 13)
    return s


def main(argv):
    folder = Path(argv[1]) if len(argv) > 1 else Path(__file__).resolve().parent.parent / "data"
    screens = {"brief": brief(), "1": main_menu()}
    for name, screen in screens.items():
        (folder / f"{name}.ans").write_bytes(screen.ans())
        (folder / f"{name}.asc").write_bytes(screen.asc())
    (folder / "2.ans").write_bytes(record_page_1().ans())
    (folder / "3.ans").write_bytes(record_page_2().ans())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
