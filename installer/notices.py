"""Writes THIRD-PARTY-NOTICES.txt: the notices and licences of the code of
others that the shipped exe really contains.

    notices.py MAP OUT

MAP is GNU ld's map file of the exe's link (-Wl,-Map). The pieces are
found from it: every object file and archive member the link took in from
outside the build, less the members of import libraries (they only tell
the loader which DLL to ask: no code of the library is in the exe), each
named with the Debian package it came from and that package's copyright
file. PicoJSON is a header the program compiles in, so no archive shows
it: it is named explicitly. The texts come from this machine's packages,
so the file always matches the toolchain that linked the exe.
"""
import collections
import hashlib
import os
import re
import subprocess
import sys

# What each known piece is, for the summary; an unknown one is still listed
# (as "run-time library") and its package's licence text is still included.
KNOWN = {
    "crt2u.o": "mingw-w64 C run time: program start-up",
    "crt2.o": "mingw-w64 C run time: program start-up",
    "libmingw32.a": "mingw-w64 C run time: start-up and thread support",
    "libmingwex.a": "mingw-w64 C run time: C99 functions missing from msvcrt",
    "libmsvcrt.a": "mingw-w64 C run time: helpers linked with the msvcrt.dll imports",
    "libmoldname.a": "mingw-w64 C run time: old POSIX names",
    "libpthread.a": "winpthreads (mingw-w64): POSIX threads for std::thread and std::mutex",
    "libwinpthread.a": "winpthreads (mingw-w64): POSIX threads for std::thread and std::mutex",
    "crtbegin.o": "GCC run time: start and end of the constructor tables",
    "crtend.o": "GCC run time: start and end of the constructor tables",
    "libgcc.a": "GCC low-level run time (libgcc)",
    "libgcc_eh.a": "GCC exception unwinding (libgcc_eh)",
    "libstdc++.a": "GNU C++ standard library (libstdc++)",
}
LICENCE = {
    "mingw-w64-x86-64-dev": "ZPL-2.1, with parts in the public domain and under "
                            "BSD-style and MIT-style licences (see below)",
    "gcc-mingw-w64-x86-64-posix": "GPL-3+ with the GCC Runtime Library Exception 3.1",
    "g++-mingw-w64-x86-64-posix": "GPL-3+ with the GCC Runtime Library Exception 3.1",
    "picojson-dev": "BSD-2-clause",
}
# Licence texts that a copyright file names by reference only.
COMMON = {
    "GPL-3": "/usr/share/common-licenses/GPL-3",
}
PICOJSON_HEADER = "/usr/include/picojson.h"


def linked_pieces(map_text, base):
    """{path: [members]} of the files the link took in, import members left out.
    BASE is the folder the link ran in, which relative paths start from."""
    def real(p):
        return os.path.realpath(os.path.join(base, p))

    head, _, rest = map_text.partition("\nDiscarded input sections")
    included = collections.defaultdict(set)
    for m in re.finditer(r"^(\S[^\n(]*\.a)\(([^)\n]+)\)", head, re.M):
        included[real(m.group(1))].add(m.group(2))
    for m in re.finditer(r"^LOAD (\S+\.o)$", map_text, re.M):
        included[real(m.group(1))].add("")

    # The sections of each input file, kept or discarded: a member with an
    # .idata$ section belongs to an import library.
    sections = collections.defaultdict(set)
    pending = None
    for line in rest.splitlines():
        m = re.match(r"^ (\S+)\s*$", line)
        if m:
            pending = m.group(1)
            continue
        m = re.match(r"^ (\S+)?\s+0x[0-9a-f]+\s+0x[0-9a-f]+\s+(\S.*)$", line)
        name = (m.group(1) or pending) if m else None
        pending = None
        if not m or not name:
            continue
        f = m.group(2).strip()
        am = re.match(r"^(.*\.a)\((.*)\)$", f)
        key = (real(am.group(1)), am.group(2)) if am else (real(f), "")
        sections[key].add(name)

    pieces = {}
    for path, members in included.items():
        code = sorted(mb for mb in members
                      if not any(s.startswith(".idata") for s in sections.get((path, mb), ())))
        if code:
            pieces[path] = code
    return pieces


def package_of(path):
    out = subprocess.run(["dpkg-query", "-S", path], capture_output=True, text=True)
    if out.returncode != 0:
        return None
    return out.stdout.split(":", 1)[0].strip()


def package_version(pkg):
    return subprocess.run(["dpkg-query", "-W", "-f=${Version}", pkg],
                          capture_output=True, text=True, check=True).stdout.strip()


def main(map_path, out_path):
    build_dir = os.path.realpath(os.path.dirname(map_path))
    with open(map_path, encoding="utf-8", errors="replace") as f:
        pieces = linked_pieces(f.read(), build_dir)
    by_package = collections.defaultdict(list)
    for path in sorted(pieces):
        if path.startswith(build_dir + os.sep):
            continue  # Quorvane's own objects
        pkg = package_of(path)
        if pkg is None:
            sys.exit(f"notices.py: {path} belongs to no Debian package; its licence is unknown")
        by_package[pkg].append(path)
    if not os.path.exists(PICOJSON_HEADER):
        sys.exit(f"notices.py: {PICOJSON_HEADER} not found (Debian: picojson-dev)")
    by_package[package_of(PICOJSON_HEADER) or "picojson-dev"].append(PICOJSON_HEADER)

    out = []
    w = out.append
    w("Third-party notices for Quorvane.exe")
    w("====================================")
    w("")
    w("Quorvane's own code is under the MIT licence (see LICENSE). Quorvane.exe")
    w("is linked statically, so it also contains the pieces of others listed")
    w("here, found from the linker's map of this very build. Their copyright")
    w("notices and licence texts follow, as the Debian packages they were")
    w("built from state them. Windows' own DLLs, which Quorvane.exe only calls,")
    w("are not part of it.")
    w("")
    for pkg in sorted(by_package):
        w(f"{pkg} {package_version(pkg)}")
        w(f"  licence: {LICENCE.get(pkg, 'see its copyright file below')}")
        for path in by_package[pkg]:
            name = os.path.basename(path)
            if path == PICOJSON_HEADER:
                w(f"  - PicoJSON ({path}): the JSON parser reading the release answer")
            else:
                what = KNOWN.get(name, "run-time library")
                w(f"  - {name} ({path}): {what}")
        w("")

    seen = {}
    needs_common = set()
    for pkg in sorted(by_package):
        copyright_file = f"/usr/share/doc/{pkg}/copyright"
        with open(copyright_file, encoding="utf-8", errors="replace") as f:
            text = f.read()
        digest = hashlib.sha256(text.encode()).hexdigest()
        w("")
        w("=" * 76)
        w(f"{pkg}: {copyright_file}")
        w("=" * 76)
        if digest in seen:
            w(f"(the same text as {seen[digest]}'s, above)")
            continue
        seen[digest] = pkg
        w(text.rstrip("\n"))
        for name, common in COMMON.items():
            if common in text:
                needs_common.add(name)
    for name in sorted(needs_common):
        w("")
        w("=" * 76)
        w(f"{name}: {COMMON[name]} (named by the texts above)")
        w("=" * 76)
        with open(COMMON[name], encoding="utf-8") as f:
            w(f.read().rstrip("\n"))

    with open(out_path, "w", encoding="utf-8", newline="\r\n") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: notices.py MAP OUT")
    main(sys.argv[1], sys.argv[2])
