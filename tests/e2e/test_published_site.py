#!/usr/bin/python3
"""The web catalogue in a real browser: vinylorn-db publish writes the sample
database (with votes and comments added) and a hostile album as a site, which
is served on loopback and visited in the system's headless Chromium. The
stars are those the door itself shows, the search runs in the page, hostile
texts show as written without running, every page validates, and the pages
are kept as pictures at phone and desktop width."""
import json
import os
import re
import tempfile

from boardlib import reach_menu
from doorlib import Door, arguments, check, run_cases
from sitelib import (artefact_folder, comment_record, run_tool, validate_html, visit, with_votes, ServedSite)

BINARY, DATA = arguments()
ESC = b"\x1b"

# (record, votes, their total): 4.5 averages to 4 stars, as the door rounds halves to even.
VOTES = {3: (2.0, 9.0), 5: (3.0, 15.0), 10: (1.0, 3.0)}
HOSTILE_TITLE = "<script>window.pwned=1</script>"
HOSTILE_ARTIST = '"><img src=x onerror=window.pwned=1>'
HOSTILE_COMMENT = [ESC + b"[31mRED" + ESC + b"[0m " + ESC + b"]0;owned title\x07 after the OSC",
                   b"</textarea><script>window.pwned=1</script>"]


def node_files():
    with open(os.path.join(DATA, "music.dat"), "rb") as source:
        music = with_votes(source.read(), VOTES)
    comments = (comment_record(b"ANN EXAMPLE", 1, [b"So What is the ~best~ opening there is.", b"%^Blink^ twice."]) +
                comment_record(b"BOB", 1, [b"Freddie swings."]) +
                comment_record(b"ANN EXAMPLE", 3, [b"Take Five!"]))
    return {"music.dat": music, "comments.dat": comments, "trivia.dat": b"CAROL\r\n 7\r\n"}


def add_hostile_album(folder):
    listing = os.path.join(folder, "hostile.json")
    with open(listing, "w", encoding="utf-8") as out:
        json.dump([{"title": HOSTILE_TITLE, "artist": HOSTILE_ARTIST, "releaseYear": 1999, "genre": "<b>Noise",
                    "runningTime": "6:66", "performers": ["A & B"], "songs": ["HOSTILE SONG"]}], out)
    imported = run_tool(BINARY, "--folder", folder, "import", "--format", "json", listing)
    check(imported.returncode == 0, f"import failed: {imported.stderr!r}")
    with open(os.path.join(folder, "music.dat"), "rb") as music:
        number = len(music.read()) // 1018
    with open(os.path.join(folder, "comments.dat"), "ab") as comments:
        comments.write(comment_record(b"MALLORY", number, HOSTILE_COMMENT))
    return number


def stars_the_door_shows(door, number):
    """From the main menu to the record's first page, and its Rating row there."""
    door.send("1")
    door.wait_for(r"Enter Record Number to Start:")
    door.send(f"{number}\r")
    door.wait_for(r"Record Page 1 of 2")
    door.wait_for(rf"# +{number}\b", row=4)
    row = door.wait_for(r"Rating \S*\s*\*", row=8)
    return re.search(r"\*+", row).group(0)


def the_site_in_chromium():
    shots = artefact_folder(BINARY, "published-site")
    with Door(BINARY, DATA, ["--stdio", "door.cfg"], encoding="cp437", answer_probe=True,
              node_files=node_files()) as door, tempfile.TemporaryDirectory(prefix="vinylorn-site-") as web:
        reach_menu(door)
        door_stars = stars_the_door_shows(door, 3)
        site = os.path.join(web, "site")
        # Published while the caller is on a record page: the copy takes the door's locks.
        published = run_tool(BINARY, "--folder", door.node, "publish", site)
        check(published.returncode == 0, f"publish failed: {published.stderr!r}")

        with ServedSite(site) as served:
            steps = [{"page": "index.html", "width": 1280, "screenshot": os.path.join(shots, "index-1280.png")},
                     {"page": "index.html", "width": 380, "screenshot": os.path.join(shots, "index-380.png")},
                     {"page": "album/1.html", "width": 380, "screenshot": os.path.join(shots, "album-380.png")},
                     {"page": "search.html", "type": {"into": "#words", "text": "freddie freeloader",
                                                      "waitFor": "#results li"}}]
            index, phone, album, search = visit(DATA, served.base, steps)

            # The hostile album comes in the next incremental run, served from the same address.
            hostile = add_hostile_album(door.node)
            again = run_tool(BINARY, "--folder", door.node, "publish", "--incremental", site)
            check(again.returncode == 0, f"publish --incremental failed: {again.stderr!r}")
            steps = [{"page": "index.html"},
                     {"page": f"album/{hostile}.html", "width": 1280,
                      "screenshot": os.path.join(shots, "hostile-1280.png")},
                     {"page": "search.html", "type": {"into": "#words", "text": "<script>", "waitFor": "#results li"}},
                     {"page": "artists.html"}]
            newer, bad, bad_search, artists = visit(DATA, served.base, steps)
        findings = validate_html(DATA, site)

    # The index: newest first, the top rated by stars with the door's stars.
    newest = index["main"].split("Newest listings")[1].split("Top rated")[0]
    check(newest.index("Future Nostalgia") < newest.index("Sour") < newest.index("When We All Fall Asleep"),
          f"newest listings: {newest!r}")
    check(re.search(r"Published 155 albums .*: \d+ pages written, \d+ kept as they were", again.stdout.decode()),
          f"the incremental run said {again.stdout!r}")
    check(newer["main"].split("Newest listings")[1].index(HOSTILE_TITLE) <
          newer["main"].split("Newest listings")[1].index("Future Nostalgia"), f"after the new album: {newer['main']!r}")
    top = index["main"].split("Top rated")[1].split("Most commented")[0]
    check(re.search(r"Brilliant Corners.*\*\*\*\*\*.*\n.*Time Out.*\*\*\*\*.*\n.*Ella and Louis.*\*\*\*", top),
          f"top rated: {top!r}")
    check(door_stars == "****" and "Time Out The Dave Brubeck Quartet 1959 " + door_stars + " (2 votes)" in top,
          f"the door shows {door_stars!r} for Time Out; the index: {top!r}")
    check("CAROL with a score of 7" in index["main"], f"trivia champion: {index['main']!r}")
    check(phone["scrollWidth"] <= 380, f"the index is {phone['scrollWidth']} px wide on a 380 px phone")

    # An album page: songs, comments with their authors, colour codes as colours.
    for text in ["SO WHAT", "FLAMENCO SKETCHES", "MILES DAVIS \\ TRUMPET", "Comments by ANN EXAMPLE",
                 "So What is the best opening there is.", "Blink twice.", "Comments by BOB", "Freddie swings."]:
        check(text in album["main"], f"album page lacks {text!r}: {album['main']!r}")
    check(not re.search(r"[~^%]", album["main"]), f"colour codes shown raw: {album['main']!r}")
    check(album["scrollWidth"] <= 380, f"the album page is {album['scrollWidth']} px wide on a phone")

    # The search finds an album by a song title.
    check("Kind of Blue" in search["main"] and "Miles Davis" in search["main"], f"search: {search['main']!r}")

    # Hostile texts: nothing runs, everything shows as written, nothing becomes an element.
    for seen in (newer, bad, bad_search, artists):
        check(seen["pwned"] == "undefined" and seen["errors"] == [], f"{seen['title']}: ran {seen['errors']}")
        check(seen["images"] == 0, f"{seen['title']}: an image element came from stored text")
    for text in [HOSTILE_TITLE, HOSTILE_ARTIST, "<b>Noise", "A & B", "RED", "after the OSC",
                 "</textarea><script>window.pwned=1</script>"]:
        check(text in bad["main"], f"hostile album page lacks {text!r}: {bad['main']!r}")
    check(not re.search("owned title|\\[31m|\\[0m|\x1b|\x07", bad["title"] + bad["main"]),
          f"control sequences reached the page: {bad['main']!r}")
    check(HOSTILE_TITLE in bad_search["main"] and HOSTILE_ARTIST in artists["main"],
          f"search and artists: {bad_search['main']!r}")
    check(findings == "", f"html-validate: {findings}")


if __name__ == "__main__":
    run_cases([the_site_in_chromium])
