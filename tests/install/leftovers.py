#!/usr/bin/python3
"""What the release cases leave outside the build folder: /tmp and the
home folder, looked at before the first case and after the last.

    leftovers.py snapshot FILE    records what /tmp and the home folder hold
    leftovers.py compare FILE     fails on what came since from this run's
                                  programs, and names the rest

Other programs of the machine write to /tmp as well, and other runs may
be going on beside this one, so not every new entry is this run's. The
check counts a new entry when one of this run's programs makes entries of
that kind (a table below) and it outlives a short wait: a concurrent
run's file that its program removes again once done (makensis's copy of a
signed uninstaller is one) is not counted. Every other new entry is
printed as a note. X's and Wine's sockets and locks are left alone: they
go to /tmp by design.
"""
import fnmatch
import json
import os
import sys
import time

TMP = "/tmp"
# Sockets and locks of X and of Wine's servers, and what the system keeps.
ALLOWED = [".X11-unix", ".X*-lock", ".ICE-unix", ".XIM-unix", ".font-unix", ".Test-unix",
           ".wine-*", "systemd-private-*", "snap-private-tmp"]
# name pattern in /tmp | the program of this run that makes it
THIS_RUNS_TMP = [
    ("makensis*", "makensis (NSIS), which takes no TMPDIR"),
    ("qv-*", "the tests' own temporary folders, when TMPDIR was lost"),
    ("nsu*.tmp", "an NSIS uninstaller copying itself away"),
    ("~nsu*.tmp", "an NSIS uninstaller copying itself away"),
    ("Quorvane*", "the program or its installer"),
    ("wine*", "Wine"),
    ("quorvane*", "the scripts"),
]
# What Wine writes into a home folder when a prefix links its shell
# folders there or its menu builder runs, and where Wine keeps a prefix
# by default: every entry below these counts.
HOME_WATCHED = [".wine", ".local/share/applications", ".local/share/icons", ".local/share/desktop-directories",
                ".config/menus", ".local/share/mime", "Desktop", "Documents", "Downloads", "Music",
                "Pictures", "Videos", "Templates"]
SETTLE_S = 20


def entries(home):
    """Every entry to look at: /tmp's own, the home folder's own, and all
    below the watched folders, each with its inode."""
    found = {}

    def add(path):
        try:
            found[path] = os.lstat(path).st_ino
        except OSError:
            pass

    for name in os.listdir(TMP):
        add(os.path.join(TMP, name))
    if home and os.path.isdir(home):
        for name in os.listdir(home):
            add(os.path.join(home, name))
        for watched in HOME_WATCHED:
            top = os.path.join(home, watched)
            if not os.path.lexists(top):
                continue
            add(top)
            for folder, dirs, files in os.walk(top):
                for name in dirs + files:
                    add(os.path.join(folder, name))
    return found


def wine_server_folder(path):
    """Debian's Wine, started without TMPDIR, keeps each server's socket and
    lock in /tmp/wine-XXXXXX/server-*/, and the folder stays after it."""
    try:
        return fnmatch.fnmatch(os.path.basename(path), "wine-??????") and os.path.isdir(path) and \
            all(n.startswith("server-") for n in os.listdir(path))
    except OSError:
        return False


def allowed(path):
    return os.path.dirname(path) == TMP and (
        any(fnmatch.fnmatch(os.path.basename(path), p) for p in ALLOWED) or wine_server_folder(path))


def this_runs(path, home):
    """Why PATH is a kind of entry this run's programs make, or None."""
    if os.path.dirname(path) == TMP:
        for pattern, why in THIS_RUNS_TMP:
            if fnmatch.fnmatch(os.path.basename(path), pattern):
                return why
        return None
    rel = os.path.relpath(path, home)
    for watched in HOME_WATCHED:
        if rel == watched or rel.startswith(watched + "/"):
            return "Wine (a prefix's shell folders, its menu builder, or a prefix of its own)"
    return None


def describe(path):
    try:
        st = os.lstat(path)
        kind = "folder" if os.path.isdir(path) else "%d bytes" % st.st_size
        return "%s (%s, %s)" % (path, kind, time.strftime("%H:%M:%S", time.localtime(st.st_mtime)))
    except OSError:
        return path + " (gone)"


def main(argv):
    if len(argv) != 3 or argv[1] not in ("snapshot", "compare"):
        print(__doc__)
        return 2
    home = os.environ.get("HOME", "")
    if argv[1] == "snapshot":
        os.makedirs(os.path.dirname(os.path.abspath(argv[2])), exist_ok=True)
        with open(argv[2], "w") as f:
            json.dump({"home": home, "time": time.time(), "entries": entries(home)}, f)
        return 0
    try:
        before = json.load(open(argv[2]))
    except (OSError, ValueError) as e:
        print("FAILED: no snapshot of /tmp and the home folder from before (%s): %s" % (argv[2], e))
        return 1
    if before["home"] != home:
        print("FAILED: HOME was %r at the snapshot and is %r now" % (before["home"], home))
        return 1
    new = lambda: {p for p, ino in entries(home).items()
                   if before["entries"].get(p) != ino and not allowed(p)}
    counted = {p for p in new() if this_runs(p, home)}
    # Young entries may be another run's, on their way out again.
    young = [p for p in counted if os.path.lexists(p) and time.time() - os.lstat(p).st_mtime < SETTLE_S]
    if young:
        time.sleep(SETTLE_S)
        counted = {p for p in counted if os.path.lexists(p)}
    failed = 0
    for p in sorted(counted):
        print("FAILED: left behind: %s, made by %s" % (describe(p), this_runs(p, home)))
        failed = 1
    others = sorted(new() - counted)
    for p in others[:10]:
        print("note: new since the snapshot, not of a kind this run makes: %s" % describe(p))
    if len(others) > 10:
        print("note: and %d more such entries" % (len(others) - 10))
    print("/tmp and %s: %d entries left behind by this run's programs (looked at %d entries)"
          % (home or "(no home folder)", len(counted), len(before["entries"])))
    return failed


if __name__ == "__main__":
    sys.exit(main(sys.argv))
