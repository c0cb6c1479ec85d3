#!/usr/bin/python3
"""vinylorn-db at the scale of a league: import, stats, check, list and
export of 100,000 and 1,000,000 records, each beside the plain operation on
the same bytes in the same run.

Usage: dbtool_bench.py [VINYLORN_DB] [COUNT ...]

- import: beside copying the music.dat it made and syncing the copy; with
  its peak memory (the rows are read one at a time, so it stays the same
  whatever the input's size);
- stats, check, list: beside reading music.dat in 64 KB blocks (dd, a
  process started the same way); with the peak memory of list;
- export (CSV and JSON): beside writing the same bytes to a file.
Each verb runs five times, each run right after its plain operation, the
files in the page cache; a figure is the median of the five ratios, with
their range, as the machine's other work moves single runs.
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

TOOL = sys.argv[1] if len(sys.argv) > 1 else "build/dbtool/vinylorn-db"
COUNTS = [int(word) for word in sys.argv[2:]] or [100_000, 1_000_000]
RUNS = 5


def write_csv(path, count):
    with open(path, "w", encoding="utf-8", newline="") as out:
        out.write("title,artist,releaseYear,genre,runningTime,performers,songs,ratingCount,ratingTotal\r\n")
        for k in range(count):
            performers = "\n".join(f"Player {k % 97} {n}" for n in range(3))
            songs = "\n".join(f"Song {n} of record {k}" for n in range(8))
            out.write(f"Album number {k},Band {k % 5003},{1950 + k % 70},Rock,42:{k % 60:02},"
                      f"\"{performers}\",\"{songs}\",0,0\r\n")


def tool_run(folder, *words):
    """Seconds and peak memory (KB) of one run of the tool. The memory is
    measured by GNU time: this process's own rusage of a child would count
    the pages of the fork before the tool replaced it."""
    with tempfile.NamedTemporaryFile("r") as peak:
        start = time.perf_counter()
        done = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", peak.name, TOOL, "--folder", folder, *words],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        seconds = time.perf_counter() - start
        if done.returncode != 0:
            sys.exit(f"vinylorn-db {' '.join(words)} failed with {done.returncode}")
        return seconds, int(peak.read().split()[-1])


def paired(tool, plain):
    """The median ratio of tool to plain over RUNS runs of each, one after
    the other, with the lowest and highest ratio and the median seconds."""
    runs = [(tool(), plain()) for _ in range(RUNS)]
    ratios = sorted(t / p for t, p in runs)
    return (ratios[RUNS // 2], ratios[0], ratios[-1], statistics.median(t for t, _ in runs),
            statistics.median(p for _, p in runs))


def figure(label, result, plain_words):
    ratio, low, high, seconds, plain = result
    print(f"  {label:<11} {seconds:7.3f} s  {ratio:5.2f}x ({low:.2f}x to {high:.2f}x) {plain_words} ({plain:.3f} s)")


def copy_and_sync(source, target):
    start = time.perf_counter()
    with open(source, "rb") as old, open(target, "wb") as new:
        while block := old.read(1 << 20):
            new.write(block)
        new.flush()
        os.fsync(new.fileno())
    return time.perf_counter() - start


def block_read(path):
    """dd reading the file in 64 KB blocks, started as the tool is, so that
    both pay for a process start (at 100,000 records it is as long as the
    read itself)."""
    start = time.perf_counter()
    done = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", os.devnull, "dd", f"if={path}", "of=/dev/null",
                           "bs=64K", "status=none"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    seconds = time.perf_counter() - start
    if done.returncode != 0:
        sys.exit(f"dd of {path} failed with {done.returncode}")
    return seconds


def plain_write(source, target):
    """Writing the bytes of source to target, source already in memory."""
    with open(source, "rb") as data:
        content = data.read()
    start = time.perf_counter()
    with open(target, "wb") as out:
        for at in range(0, len(content), 1 << 20):
            out.write(content[at:at + (1 << 20)])
    return time.perf_counter() - start


def bench(count, scratch):
    csv = os.path.join(scratch, "in.csv")
    write_csv(csv, count)
    folder = os.path.join(scratch, "door")
    music = os.path.join(folder, "music.dat")
    peaks = []

    def one_import():
        os.makedirs(folder, exist_ok=True)
        if os.path.exists(music):
            os.remove(music)
        seconds, kb = tool_run(folder, "import", "--format", "csv", csv)
        peaks.append(kb)
        return seconds

    one_import()
    imported = paired(one_import, lambda: copy_and_sync(music, os.path.join(scratch, "copy.dat")))
    os.remove(os.path.join(scratch, "copy.dat"))
    os.remove(csv)
    print(f"{count:,} records, music.dat {os.path.getsize(music) / 1e6:,.0f} MB")
    figure("import", imported, "a copy and sync of music.dat")
    print(f"  {'':<11} peak memory {max(peaks) / 1024:,.1f} MB")
    for verb in (["stats"], ["check"], ["list"]):
        figure(verb[0], paired(lambda: tool_run(folder, *verb)[0], lambda: block_read(music)),
               "a 64 KB block read loop of music.dat")
    print(f"  {'':<11} peak memory of list {tool_run(folder, 'list')[1] / 1024:,.1f} MB (it keeps the cells of the "
          "rows it shows until the column widths are known)")
    for form in ("csv", "json"):
        exported = os.path.join(scratch, f"out.{form}")
        tool_run(folder, "export", "--format", form, exported)
        size = os.path.getsize(exported)
        figure(f"export {form}", paired(lambda: tool_run(folder, "export", "--format", form, exported)[0],
                                        lambda: plain_write(exported, os.path.join(scratch, "plain"))),
               f"writing the same {size / 1e6:,.0f} MB")
        os.remove(exported)
        os.remove(os.path.join(scratch, "plain"))
    os.remove(music)


def main():
    for count in COUNTS:
        with tempfile.TemporaryDirectory(prefix="vinylorn-db-bench-", dir=os.environ.get("BENCH_DIR")) as scratch:
            bench(count, scratch)


main()
