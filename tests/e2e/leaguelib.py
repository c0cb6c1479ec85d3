"""Boards of one league on this machine for the end-to-end tests: each a
door folder of its own (scripted_caller.Board) with its key, league file,
the coordinator's signed roster and a binkd of its own on a free loopback
port, which carries the packets vinylorn-db leaves in the outbound."""
import json
import os
import signal
import socket
import subprocess
import time

from doorlib import fail
from scripted_caller import MUSIC_SIZE, Board, decode_music, records

LEAGUE = "E2E League"


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class LeagueBoard(Board):
    """One board: node number node of net 1 in zone 21."""

    def __init__(self, binary, data_dir, node, name, empty):
        super().__init__(binary, data_dir)
        self.tool_path = os.path.join(os.path.dirname(binary), "dbtool", "vinylorn-db")
        self.node, self.name, self.port, self.binkd = node, name, free_port(), None
        self.address = f"21:1/{node}"
        if empty:
            for data in ("music.dat", "rating.dat", "comments.dat"):
                open(os.path.join(self.folder, data), "wb").close()
        for sub in ("outb", "inbound", "inbound-insecure", "inbound-temp"):
            os.makedirs(os.path.join(self.folder, sub), exist_ok=True)
        self.public_key = json.loads(self.tool("--json", "net", "keygen").stdout)["publicKey"]

    def tool(self, *words, check_status=True):
        shown = subprocess.run([self.tool_path, "--folder", self.folder, *words], capture_output=True, timeout=120)
        if check_status and shown.returncode != 0:
            fail(f"vinylorn-db {' '.join(words)} on {self.address}: {shown.returncode} {shown.stderr!r}")
        return shown

    def write_league(self, coordinator):
        role = "coordinator" if coordinator is self else "member"
        with open(os.path.join(self.folder, "league.cfg"), "w") as out:
            out.write(f"league = {LEAGUE}\naddress = {self.address}\nrole = {role}\n"
                      f"coordinator = {coordinator.address}\ncoordinator-key = {coordinator.public_key}\n"
                      "outbound = outb\ninbound = inbound\n")

    def start_binkd(self, links):
        """binkd in the foreground on this board's port, calling links (boards) when mail waits for them."""
        lines = [f"domain fidonet {self.folder}/outb 21", f"address {self.address}@fidonet",
                 f'sysname "{self.name}"', 'sysop "Test Sysop"', 'location "Loopback"', "nodeinfo TCP,BINKP",
                 f"iport {self.port}", "bindaddr 127.0.0.1", f"log {self.folder}/binkd.log", "loglevel 4",
                 f"pid-file {self.folder}/binkd.pid", f"inbound {self.folder}/inbound",
                 f"inbound-nonsecure {self.folder}/inbound-insecure", f"temp-inbound {self.folder}/inbound-temp",
                 "rescan-delay 1", "call-delay 1", "try 100", "hold 1"]
        for link in links:
            lines.append(f"node {link.address}@fidonet 127.0.0.1:{link.port} {session_password(self, link)}")
        config = os.path.join(self.folder, "binkd.cfg")
        with open(config, "w") as out:
            out.write("\n".join(lines) + "\n")
        self.binkd = subprocess.Popen(["binkd", "-q", config], cwd=self.folder, stdin=subprocess.DEVNULL,
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)

    def wait_for_packets(self, count=1, timeout=60):
        """Until count packets lie in the secure inbound (binkd renames them in when complete)."""
        inbound = os.path.join(self.folder, "inbound")
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if len([n for n in os.listdir(inbound) if n.endswith(".vlp")]) >= count:
                return
            time.sleep(0.1)
        fail(f"no packet came to {self.address}; binkd log:\n{self.file('binkd.log').decode(errors='replace')[-3000:]}")

    def quarantined(self):
        folder = os.path.join(self.folder, "league.bad")
        return os.listdir(folder) if os.path.isdir(folder) else []

    def albums(self):
        """Title -> (votes, total) of music.dat."""
        return {record["title"].rstrip(): (record["count"], record["total"])
                for record in (decode_music(chunk) for chunk in records(self.file("music.dat"), MUSIC_SIZE))}

    def close(self):
        if self.binkd and self.binkd.poll() is None:
            self.binkd.send_signal(signal.SIGTERM)
            try:
                self.binkd.wait(10)
            except subprocess.TimeoutExpired:
                self.binkd.kill()
                self.binkd.wait()
        super().close()


def session_password(one, other):
    low, high = sorted((one.node, other.node))
    return f"pw{low}x{high}"


def make_league(binary, data_dir, nodes):
    """Boards for nodes, the first the coordinator with the sample data, the others empty; roster signed and given."""
    boards = [LeagueBoard(binary, data_dir, node, f"Board {node}", empty=i > 0) for i, node in enumerate(nodes)]
    coordinator = boards[0]
    for board in boards:
        board.write_league(coordinator)
    roster = os.path.join(coordinator.folder, "roster.txt")
    with open(roster, "w") as out:
        out.write(f"league {LEAGUE}\n")
        for board in boards:
            out.write(f"board {board.address} {board.public_key} {board.name}\n")
    coordinator.tool("net", "roster", "sign", roster)
    signed = coordinator.file("league.roster")
    for board in boards[1:]:
        with open(os.path.join(board.folder, "league.roster"), "wb") as out:
            out.write(signed)
    return boards
