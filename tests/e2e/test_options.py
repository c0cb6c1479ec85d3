#!/usr/bin/python3
"""The door's own options: help, version, and clear refusals of bad ones."""
import subprocess

from doorlib import arguments, check, run_cases

BINARY, DATA = arguments()


def run(*words):
    return subprocess.run([BINARY, *words], capture_output=True, text=True, timeout=20, stdin=subprocess.DEVNULL)


def version_and_help_end_at_once():
    result = run("--version")
    check(result.returncode == 0 and result.stdout == "vinylorn 1.0\n", f"--version: {result}")
    result = run("--help")
    check(result.returncode == 0 and "--listen [HOST:]PORT" in result.stdout and "--monitor-dir DIR" in result.stdout,
          f"--help: {result}")


def bad_options_are_refused_with_status_two():
    cases = [
        (["--bogus", "door.cfg"], "unknown option --bogus"),
        (["--socket"], "--socket needs"),
        (["--socket", "x3"], "not a descriptor number"),
        (["--listen", "host:port"], "not a port number"),
        (["--connect", "2323"], "needs HOST:PORT"),
        (["--stdio", "--listen", "2323"], "only one of"),
        (["--raw", "--stdio"], "--raw works with --socket only"),
        (["--headless=yes"], "takes no value"),
        (["--monitor-dir"], "--monitor-dir needs a folder"),
        (["--no-monitor=yes"], "takes no value"),
        (["--init", ""], "--init needs a folder"),
    ]
    for words, message in cases:
        result = run(*words)
        check(result.returncode == 2, f"{words}: status {result.returncode}")
        check(message in result.stderr, f"{words}: said {result.stderr!r}")
        check(result.stdout == "", f"{words}: wrote {result.stdout!r} to the caller's side")


run_cases([version_and_help_end_at_once, bad_options_are_refused_with_status_two])
