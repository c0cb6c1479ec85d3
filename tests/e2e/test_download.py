#!/usr/bin/python3
"""Record downloads over a telnet connection: the caller receives the record's
text file with lrzsz's rz in Xmodem, Ymodem and Zmodem, through the door's
sample transfer scripts and the real sz."""
import os
import re
import select
import subprocess

from doorlib import arguments, check, run_cases, temporary_folder
from transfer_caller import (RZ, Call, at_once, choose_protocol, download, downloads, expected_text, music_record, record_fields,
                             record_files, show_record_pages, to_record_menu)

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


def receive_record(caller, music, k, name):
    """Zmodem for the record file the door named: rz on the caller's side
    must receive it under that name, holding record k."""
    caller.wait_for(r"\[A\]bort")
    caller.send("Z\r")
    with temporary_folder("vinylorn-rz-") as folder:
        status, errors = caller.run_rz(RZ["Z"], folder, 60)
        check(status == 0, f"rz failed with status {status}: {errors}", caller.terminal)
        received = {entry: open(os.path.join(folder, entry), "rb").read() for entry in os.listdir(folder)}
    check(list(received) == [name], f"received {list(received)}, not {name}")
    check(received[name] == expected_text(record_fields(music, k)),
          f"record {k} asked for, received {received[name][:80]!r}")
    show_record_pages(caller)


def two_nodes_in_the_same_second_each_receive_their_own_record():
    """Two doors on one data folder: titles that begin alike, downloaded in
    the same second, get the same file name, and each caller receives the
    record that caller asked for."""
    music = music_record(b"The Dark Side of the Moon") + music_record(b"The Joshua Tree")
    with Call(BINARY, DATA, "listen", music) as first, \
            Call(BINARY, DATA, "listen", music, shared_node=first.node) as second:
        nodes = ((first.caller, 1), (second.caller, 2))
        at_once([(f"record {k}", lambda caller=caller, k=k: to_record_menu(caller, k)) for caller, k in nodes])
        same_second = 0
        for _ in range(10):
            for caller, _k in nodes:
                caller.send("D")
            names = [re.search(r"Filename: (\S+\.rec)", caller.wait_for(r"Filename: \S+\.rec")).group(1)
                     for caller, _k in nodes]
            same_second += names[0] == names[1]
            at_once([(f"record {k}", lambda caller=caller, k=k, name=name: receive_record(caller, music, k, name))
                     for (caller, k), name in zip(nodes, names)])
            if same_second == 3:
                break
        check(same_second == 3, f"only {same_second} of 10 rounds fell in one second")
        check(not record_files(first.node), f"left: {record_files(first.node)}")


def a_download_that_cannot_start_is_told_and_logged():
    """zdown.bat missing, or sz not on PATH: the caller reads that the
    download is not available, and HNGWAY.ERR and stderr name what was
    missing; the call goes on."""
    with open(os.path.join(DATA, "music.dat"), "rb") as source:
        music = source.read()[:1018]
    cases = [
        ("zdown.bat missing", {}, r"zdown\.bat is neither in \S+ nor on PATH: no download"),
        ("sz not on PATH", {"PATH": "/nonexistent"},
         r"zdown\.bat found no program to run: zdown\.bat: sz not found on PATH \(Debian package lrzsz\): no download"),
    ]
    for what, env, logged in cases:
        with Call(BINARY, DATA, "listen", music, env=env) as call:
            if not env:
                os.remove(os.path.join(call.node, "zdown.bat"))
            caller = call.caller
            to_record_menu(caller, 1)
            caller.send("D")
            caller.wait_for(r"\[A\]bort")
            caller.send("Z\r")
            caller.wait_for(r"This Download is Not Available\.")
            caller.send("\r")
            show_record_pages(caller)
            caller.send("Q")
            caller.wait_for(r"\[Q\]uit to BBS or \[A\]dd to Database :", row=23)
            caller.send("Q")
            status = call.wait_exit(20)
            check(status == 0, f"{what}: the door ended with status {status}")
            log = call.read("HNGWAY.ERR").decode("cp437")
            check(re.search(r"Hingeway: WARNING \S*" + logged + r"  ON \d\d-\d\d-\d{4} AT ", log),
                  f"{what}: HNGWAY.ERR says {log!r}")
            errors = call.read("stderr.log").decode("cp437", "replace")
            check(re.search(r"vinylorn: warning: \S*" + logged, errors), f"{what}: stderr says {errors!r}")
            check(not record_files(call.node), f"{what}: left {record_files(call.node)}")


def a_terminal_that_swallows_the_redraw_gets_it_again():
    """minicom shows a box of its own when rz ends and drops what the door
    draws meanwhile, the door's cursor request included; the caller's next
    key then brings the screen again instead of acting on a screen the
    caller never saw."""
    with open(os.path.join(DATA, "music.dat"), "rb") as source:
        music = source.read()[:1018]
    with Call(BINARY, DATA, "listen", music) as call:
        caller = call.caller
        to_record_menu(caller, 1)
        download(caller, "Z", call.node)
        swallowed = b""
        while b"\x1b[6n" not in swallowed:
            ready, _, _ = select.select([caller.socket], [], [], 15)
            check(ready, f"the door asked for no confirmation: {swallowed[-200:]!r}")
            data = caller.socket.recv(65536)
            check(data, "the door closed the line")
            swallowed += data
        check(b"Record Page 1 of 2" in swallowed, "the door drew no record page after the transfer")
        check("Record Page" not in caller.terminal.text(), "the caller's screen shows the page it never got")
        caller.send("\r")
        show_record_pages(caller)
        caller.send("Q")
        caller.wait_for(r"\[Q\]uit to BBS or \[A\]dd to Database :", row=23)


def abort_leaves_no_record_file():
    with open(os.path.join(DATA, "music.dat"), "rb") as source:
        music = source.read()[:1018]
    with Call(BINARY, DATA, "listen", music) as call:
        caller = call.caller
        to_record_menu(caller, 1)
        name = choose_protocol(caller, "A", call.node)
        show_record_pages(caller)
        check(not record_files(call.node), f"{name} left after [A]bort: {record_files(call.node)}")
        check(not any(entry.startswith("download-") for entry in os.listdir(call.node)),
              "the download's folder was left after [A]bort")


def the_scripts_refuse_names_that_are_not_plain_files():
    for script in ("xdown.bat", "ydown.bat", "zdown.bat", "zdown-escaped.bat"):
        for bad in ("-x", "../music.dat", "/etc/passwd", "", "missing.rec"):
            result = subprocess.run([os.path.join(DATA, script), "1", bad], cwd=DATA, capture_output=True,
                                    stdin=subprocess.DEVNULL, timeout=10)
            check(result.returncode == 2, f"{script} {bad!r}: status {result.returncode}")
            check(b"refusing" in result.stderr or b"no file" in result.stderr, f"{script} {bad!r}: {result.stderr!r}")


run_cases([
    the_scripts_refuse_names_that_are_not_plain_files,
    downloads_with_each_protocol,
    a_hostile_title_downloads_under_a_safe_name,
    two_nodes_in_the_same_second_each_receive_their_own_record,
    a_download_that_cannot_start_is_told_and_logged,
    abort_leaves_no_record_file,
    a_terminal_that_swallows_the_redraw_gets_it_again,
])
