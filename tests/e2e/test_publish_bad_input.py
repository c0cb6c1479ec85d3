#!/usr/bin/python3
"""vinylorn-db publish on bad input: a damaged music.dat, missing files or
folders, a folder it may not write beside, a folder of another kind at
DIR, a broken bulletin template. Each is a clear message and exit status
1, and the site (or the bulletins) published before are left as they were."""
import os
import shutil
import stat
import tempfile

from doorlib import arguments, check, run_cases
from sitelib import run_tool

BINARY, DATA = arguments()


def snapshot_of(folder):
    """Every file under folder (links followed) with its bytes."""
    found = {}
    for root, _, names in os.walk(folder, followlinks=True):
        for name in names:
            path = os.path.join(root, name)
            with open(path, "rb") as f:
                found[os.path.relpath(path, folder)] = f.read()
    return found


def damage_music(node, web):
    with open(os.path.join(node, "music.dat"), "ab") as music:
        music.write(b"half a record")


def remove_music(node, web):
    os.remove(os.path.join(node, "music.dat"))


def remove_node(node, web):
    shutil.rmtree(node)


def forbid_writing(node, web):
    os.chmod(web, stat.S_IRUSR | stat.S_IXUSR | stat.S_IRGRP | stat.S_IXGRP | stat.S_IROTH | stat.S_IXOTH)


# (what goes wrong, how, the tool's words after --folder NODE, a part of its message)
SITE_CASES = [
    ("a damaged music.dat", damage_music, ["publish"], "music.dat is damaged: it ends inside record 155"),
    ("no music.dat", remove_music, ["publish"], "no music.dat in"),
    ("no door folder", remove_node, ["publish"], "no folder"),
    ("a folder it may not write in", forbid_writing, ["publish"], "cannot write the site beside"),
]


def as_user():
    """Root may write anywhere: the unwritable folder is tried as nobody."""
    return "nobody" if os.geteuid() == 0 else None


def each_bad_input_leaves_the_site_as_it_was():
    for name, spoil, words, message in SITE_CASES:
        with tempfile.TemporaryDirectory(prefix="vinylorn-publish-bad-") as top:
            node, web = os.path.join(top, "node"), os.path.join(top, "web")
            shutil.copytree(DATA, node)
            os.makedirs(web)
            site = os.path.join(web, "site")
            first = run_tool(BINARY, "--folder", node, "publish", site)
            check(first.returncode == 0, f"{name}: the first publish failed: {first.stderr!r}")
            before, link = snapshot_of(site), os.readlink(site)
            spoil(node, web)
            user = as_user() if spoil is forbid_writing else None
            if user:
                os.chmod(top, 0o755)
            done = run_tool(BINARY, "--folder", node, *words, site, user=user)
            error = done.stderr.decode(errors="replace")
            check(done.returncode == 1, f"{name}: exit status {done.returncode}, {error!r}")
            check(message in error and error.startswith("vinylorn-db: ") and error.count("\n") == 1,
                  f"{name}: said {error!r}")
            check(os.readlink(site) == link and snapshot_of(site) == before, f"{name}: the site changed")
            check(sorted(os.listdir(web)) == sorted([".site.1", ".site.lock", "site"]),
                  f"{name}: left {sorted(os.listdir(web))}")
            os.chmod(web, 0o755)


def a_folder_of_its_own_at_dir_is_left_alone():
    with tempfile.TemporaryDirectory(prefix="vinylorn-publish-bad-") as top:
        site = os.path.join(top, "site")
        os.makedirs(site)
        with open(os.path.join(site, "index.html"), "wb") as page:
            page.write(b"the board's own page")
        done = run_tool(BINARY, "--folder", DATA, "publish", site)
        check(done.returncode == 1 and b"already exists and is no site the publisher wrote" in done.stderr,
              f"said {done.stderr!r}")
        check(snapshot_of(site) == {"index.html": b"the board's own page"}, "the folder changed")


def a_broken_template_leaves_every_bulletin_as_it_was():
    with tempfile.TemporaryDirectory(prefix="vinylorn-publish-bad-") as top:
        templates, out = os.path.join(top, "templates"), os.path.join(top, "bulletins")
        os.makedirs(templates)
        for name in ("bulletin.ans.tpl", "bulletin.asc.tpl"):
            shutil.copy(os.path.join(DATA, name), templates)
        first = run_tool(BINARY, "--folder", DATA, "publish", "--bulletins", "--templates", templates, out)
        check(first.returncode == 0, f"the first bulletins failed: {first.stderr!r}")
        before = snapshot_of(out)
        with open(os.path.join(templates, "bulletin.asc.tpl"), "ab") as template:
            template.write(b"{{#newest}} never closed\r\n")
        cases = [(templates, "bulletin.asc.tpl line"), (os.path.join(top, "none"), "no template folder")]
        for folder, message in cases:
            done = run_tool(BINARY, "--folder", DATA, "publish", "--bulletins", "--templates", folder, out)
            check(done.returncode == 1 and message.encode() in done.stderr, f"{folder}: said {done.stderr!r}")
            check(snapshot_of(out) == before, f"{folder}: the bulletins changed")


if __name__ == "__main__":
    run_cases([each_bad_input_leaves_the_site_as_it_was, a_folder_of_its_own_at_dir_is_left_alone,
               a_broken_template_leaves_every_bulletin_as_it_was])
