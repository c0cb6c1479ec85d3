#!/usr/bin/python3
"""Names every source and test file that no CMakeLists.txt lists: the build
lists its files, so one left out would go unbuilt or, for a test, never run.
A file counts as listed when the CMakeLists.txt of its folder (or of the
nearest folder above that has one) names its path from there or its stem."""
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1])
files = sorted(root.glob("*/*.cpp")) + sorted(root.glob("tests/*/*.cpp")) + sorted(root.glob("tests/e2e/test_*.py"))
missing = []
for path in files:
    folder = path.parent
    while not (folder / "CMakeLists.txt").exists():
        folder = folder.parent
    words = set(re.split(r"[\s()]+", (folder / "CMakeLists.txt").read_text()))
    if path.relative_to(folder).as_posix() not in words and path.stem not in words:
        missing.append(path.relative_to(root).as_posix())
for name in missing:
    print(f"{name} is in no CMakeLists.txt")
sys.exit(1 if missing else 0)
