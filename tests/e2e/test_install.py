#!/usr/bin/python3
"""A fresh install: cmake --install to a temporary prefix (the door, the
database tool and the node monitor, each with its man page), --init a node folder from the
installed kit, and a remote run from that folder reaches the main menu."""
import os
import subprocess

from doorlib import Door, arguments, check, run_cases, temporary_folder

BINARY, DATA = arguments()
BUILD = os.path.dirname(BINARY)


def installed_door_sets_up_a_node_folder_that_runs():
    with temporary_folder("vinylorn-prefix-") as prefix:
        done = subprocess.run(["cmake", "--install", BUILD, "--prefix", prefix], capture_output=True, text=True)
        check(done.returncode == 0, f"cmake --install failed:\n{done.stdout}{done.stderr}")
        installed = os.path.join(prefix, "bin", "vinylorn")
        share = os.path.join(prefix, "share", "vinylorn")
        for name in ("1.ans", "1.asc", "brief.ans", "brief.asc", "2.ans", "3.ans", "music.dat", "door.cfg",
                     "DOOR.SYS", "xdown.bat", "ydown.bat", "zdown.bat"):
            check(os.path.isfile(os.path.join(share, name)), f"{name} is not installed")
        check(os.access(os.path.join(share, "zdown.bat"), os.X_OK), "the transfer scripts are not executable")
        for program, options in (("vinylorn", ("--init",)), ("vinylorn-db", ("--skip-bad", "publish", "--incremental",
                                                                             "--bulletins", "--templates")),
                                 ("vinylorn-monitor", ("--detach-key",))):
            page = os.path.join(prefix, "share", "man", "man1", program + ".1")
            check(os.path.isfile(page), f"no man page {program}(1)")
            shown = subprocess.run(["man", "-l", page], capture_output=True, text=True,
                                   env=dict(os.environ, MANWIDTH="80"))
            if shown.returncode == 0:
                check("SYNOPSIS" in shown.stdout, f"the {program} man page does not render")
                for option in options:
                    check(option in shown.stdout, f"the {program} man page does not tell of {option}")

        monitor = os.path.join(prefix, "bin", "vinylorn-monitor")
        tool = os.path.join(prefix, "bin", "vinylorn-db")
        for program, option, expected in ((installed, "--version", "vinylorn 1.0"), (installed, "--help", "--init DIR"),
                                          (monitor, "--version", "vinylorn-monitor 1.0"),
                                          (tool, "--version", "vinylorn-db 1.0")):
            answer = subprocess.run([program, option], capture_output=True, text=True)
            check(answer.returncode == 0 and expected in answer.stdout, f"{program} {option}: {answer.stdout!r}")

        node = os.path.join(prefix, "bbs", "vinylorn")
        made = subprocess.run([installed, "--init", node], capture_output=True, text=True)
        check(made.returncode == 0, f"--init failed: {made.stderr}")
        check(share in made.stdout, f"--init did not use the installed kit: {made.stdout}")
        check(os.access(os.path.join(node, "xdown.bat"), os.X_OK), "the scripts lost their execute bit")
        for unit in ("vinylorn-publish.service", "vinylorn-publish.timer"):
            check(os.path.isfile(os.path.join(prefix, "share", "doc", "vinylorn", "examples", unit)),
                  f"the sample {unit} is not installed")

        # The installed tool fills the kit's bulletin templates in the node folder.
        bulletins = os.path.join(prefix, "bulletins")
        published = subprocess.run([os.path.join(prefix, "bin", "vinylorn-db"), "--folder", node, "publish",
                                    "--bulletins", bulletins], capture_output=True, text=True)
        check(published.returncode == 0, f"publish --bulletins failed: {published.stderr}")
        check(sorted(os.listdir(bulletins)) == ["bulletin.ans", "bulletin.asc", "bulletin.inc.html"],
              f"bulletins written: {os.listdir(bulletins)}")

        # A build tree's --init copies the same kit from data/.
        from_build = os.path.join(prefix, "from-build")
        built = subprocess.run([BINARY, "--init", from_build], capture_output=True, text=True)
        check(built.returncode == 0, f"--init from the build tree failed: {built.stderr}")
        check(sorted(os.listdir(from_build)) == sorted(os.listdir(share)),
              f"the build tree's kit {sorted(os.listdir(from_build))} is not the installed {sorted(os.listdir(share))}")

        # A second --init keeps what the sysop has changed.
        with open(os.path.join(node, "door.cfg"), "rb") as config:
            configured = config.read().replace(b"Vinyl Haven BBS", b"Fresh Install BBS")
        with open(os.path.join(node, "door.cfg"), "wb") as config:
            config.write(configured)
        again = subprocess.run([installed, "--init", node], capture_output=True, text=True)
        check(again.returncode == 0 and "0 files copied" in again.stdout, f"second --init: {again.stdout}")

        # The installed program in (a copy of) the folder as --init left it.
        with Door(installed, node, ["--stdio", "door.cfg"], encoding="cp437", answer_probe=True) as door:
            door.wait_for(r"Vinylorn.*1\.0", timeout=25)
            door.wait_for(r"Press \(ENTER\) to Continue")
            door.send("\r")
            door.wait_gone(r"The Artists, Songs")
            door.wait_for(r"Press \(ENTER\) to Continue")
            door.send("\r")
            door.wait_for(r"\[Q\]uit to BBS or \[A\]dd to Database :")
            door.send("Q")
            door.wait_for(r"Please wait while Fresh Install BBS reloads\.")
            check(door.wait_exit() == 0, "the run did not end with status 0", door.terminal)


run_cases([installed_door_sets_up_a_node_folder_that_runs])
