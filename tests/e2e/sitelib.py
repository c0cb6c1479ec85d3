"""Helpers of the publisher's end-to-end tests: a node folder with votes and
comments in it, the site served on loopback, and the system's Chromium
driven by tests/browser/visit_pages.mjs."""
import functools
import http.server
import json
import os
import shutil
import struct
import subprocess
import threading

RECORD = 1018
COMMENT = 438


def tool_path(binary):
    return os.path.join(os.path.dirname(binary), "dbtool", "vinylorn-db")


def browser_folder(data):
    return os.path.join(os.path.dirname(data), "tests", "browser")


def artefact_folder(binary, name):
    """Kept after the run under the build tree, for a person to look at."""
    folder = os.path.join(os.path.dirname(binary), "test-artefacts", name)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    return folder


def with_votes(music, votes):
    """music.dat's bytes with (count, total) set on the records given by number."""
    data = bytearray(music)
    for number, (count, total) in votes.items():
        offset = (number - 1) * RECORD + 1002
        data[offset:offset + 16] = struct.pack("<dd", count, total)
    return bytes(data)


def comment_record(author, number, lines):
    """One comments.dat record: author and lines are bytes as stored."""
    body = b"".join(line.ljust(80, b" ")[:80] for line in (lines + [b""] * 5)[:5])
    return author.ljust(30, b" ")[:30] + struct.pack("<d", number) + body


def run_tool(binary, *words, user=None):
    command = [tool_path(binary), *words]
    if user:
        command = ["runuser", "-u", user, "--", *command]
    return subprocess.run(command, capture_output=True, timeout=120)


class ServedSite:
    """The folder served over HTTP on a loopback port the system picks."""

    def __init__(self, folder):
        handler = functools.partial(QuietHandler, directory=folder)
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()
        self.base = f"http://127.0.0.1:{self.server.server_address[1]}/"

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.server.shutdown()
        self.server.server_close()


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def visit(data, base, steps):
    """What Chromium shows of each step's page (see visit_pages.mjs)."""
    folder = browser_folder(data)
    if not os.path.isdir(os.path.join(folder, "node_modules")):
        raise AssertionError(f"the browser tools are not installed: run npm ci in {folder} (tools/test does)")
    done = subprocess.run(["node", os.path.join(folder, "visit_pages.mjs"), base, json.dumps(steps)],
                          capture_output=True, timeout=240, cwd=folder)
    if done.returncode != 0:
        raise AssertionError(f"the browser run failed: {done.stderr.decode(errors='replace')[-3000:]}")
    return json.loads(done.stdout)


def validate_html(data, site):
    """html-validate's findings on every page of the site; empty when valid."""
    folder = browser_folder(data)
    pages = [os.path.join(root, name) for root, _, names in os.walk(site) for name in names if name.endswith(".html")]
    done = subprocess.run([os.path.join(folder, "node_modules", ".bin", "html-validate"),
                           "--config", os.path.join(folder, ".htmlvalidate.json"), *pages],
                          capture_output=True, timeout=240, cwd=folder)
    return "" if done.returncode == 0 else (done.stdout + done.stderr).decode(errors="replace")
