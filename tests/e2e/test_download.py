#!/usr/bin/python3
"""Record downloads over a telnet connection: the caller receives the record's
text file with lrzsz's rz in Xmodem, Ymodem and Zmodem, through the door's
sample transfer scripts and the real sz."""
import os
import re
import subprocess

from doorlib import arguments, check, run_cases
from transfer_caller import (Call, download, downloads, expected_text, music_record, record_fields,
                             show_record_pages, to_record_menu)

BINARY, DATA = arguments()


def downloads_with_each_protocol():
    with open(os.path.join(DATA, "music.dat"), "rb") as source:
        music = source.read()
    with Call(BINARY, DATA, "listen", music) as call:
        print(f"sample database: {downloads(call, {'X': 1, 'Y': 1, 'Z': 1}, music[:1018])} downloads intact")


def a_hostile_title_downloads_under_a_safe_name():
    titles = [b";$(touch PWNED)", b"../../escaped"]
    music = b"".join(music_record(title) for title in titles)
    with Call(BINARY, DATA, "listen", music) as call:
        caller = call.caller
        to_record_menu(caller, 1)
        for k, safe in ((1, "___t"), (2, "____")):
            name, received = download(caller, "Z", call.node)
            check(re.fullmatch(r"\d{4}" + re.escape(safe) + r"\.rec", name), f"unsafe file name {name!r}")
            check(received == expected_text(record_fields(music, k)), "the file differs")
            show_record_pages(caller)
            if k == 1:
                caller.send("N")
                show_record_pages(caller)
        check(not call.exists("PWNED"), "the title ran a command")
        check(not os.path.exists(os.path.join(os.path.dirname(call.node), "escaped")), "a file left the folder")
        check(not any(entry.endswith(".rec") for entry in os.listdir(call.node)), "a record file was left")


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
