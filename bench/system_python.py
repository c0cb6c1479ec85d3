"""The benchmarks' callers read the screen with Debian's python3-pyte, which
another python3 on PATH may not see: such a run starts again under Debian's
own interpreter."""
import os
import sys

SYSTEM_PYTHON = "/usr/bin/python3"


def run_under_system_python():
    try:
        import pyte  # noqa: F401 - the callers' terminal emulator
    except ImportError:
        if sys.executable != SYSTEM_PYTHON and os.path.exists(SYSTEM_PYTHON):
            os.execv(SYSTEM_PYTHON, [SYSTEM_PYTHON, *sys.argv])
        raise
