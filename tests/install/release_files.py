#!/usr/bin/python3
"""Reads the release files as a user gets them and checks what they hold:

    release_files.py GROUP BUILD_DIR VERSION --source DIR

GROUP is one of
  files         the checksums, exactly the files in the zip, their texts, the
                stripped exe, the names and labels of the version, the commit named
  notices       every piece of others in the exe named in THIRD-PARTY-NOTICES.txt,
                found from the linker's map
  manifests     the winget and Scoop manifests against their schemas, agreeing with
                each other and with the release files' hashes
  reproducible  a clone of the last commit packaged, then docs/releases.md's rebuild recipe
                followed from a clean clone of the commit the release names, in
                another folder, time zone and umask: the same bytes and SHA256SUMS

BUILD_DIR holds dist/ (the dist target's files) and the link map; DIR is the
source tree. Needs Debian's python3 with python3-pefile, python3-yaml and
python3-jsonschema, and the mingw-w64 binutils; a missing one fails and is named.
"""

import argparse
import copy
import hashlib
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile

OBJDUMP = "x86_64-w64-mingw32-objdump"
REPO_URL = "https://github.com/Tarnbrook/Quorvane"
UNINSTALL_NAME = "Quorvane"  # HKCU\...\Uninstall\Quorvane, the installer's ProductCode
ZIP_NAMES = ["Quorvane.exe", "LICENSE", "THIRD-PARTY-NOTICES.txt", "README.txt", "CHANGELOG.md", "COMMIT.txt"]
# The texts of the tree that the zip carries, with Windows line ends.
ZIP_TEXTS = {"README.txt": "docs/README.txt", "CHANGELOG.md": "CHANGELOG.md", "LICENSE": "LICENSE"}
EXE_LIMIT = 1536 * 1024


class Fails(list):
    def check(self, ok, what):
        if not ok:
            self.append(what)
        return ok

    def expect(self, what, want, got):
        return self.check(want == got, "%s: expected %r, got %r" % (what, want, got))

    def report(self, group):
        """Prints each failure and the verdict; the exit code."""
        print("".join("FAIL %s\n" % line for line in self) + "%s: %s" % (group, "FAILED" if self else "ok"))
        return int(bool(self))


class Release:
    def __init__(self, build, version, source):
        self.build, self.version, self.source = build, version, source
        self.dist = os.path.join(build, "dist")
        self.base = "Quorvane-%s-x64" % version
        self.zip = os.path.join(self.dist, self.base + ".zip")
        self.setup = os.path.join(self.dist, self.base + "-setup.exe")


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.file_digest(f, "sha256").hexdigest()


def need_module(name, package):
    try:
        return __import__(name)
    except ImportError:
        sys.exit("release_files.py: %s is missing (Debian: %s)" % (name, package))


def need_tool(tool, package):
    if not shutil.which(tool):
        sys.exit("release_files.py: %s is missing (Debian: %s)" % (tool, package))


def run(cmd, **kw):
    return subprocess.run(cmd, capture_output=True, text=True, **kw)


def version_strings(pe_bytes):
    """FileVersion and ProductVersion of a PE file's version resource."""
    pefile = need_module("pefile", "python3-pefile")
    pe = pefile.PE(data=pe_bytes, fast_load=True)
    pe.parse_data_directories([pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
    found = {}
    for info in getattr(pe, "FileInfo", []) or []:
        for entry in info:
            for table in getattr(entry, "StringTable", []):
                for k, v in table.entries.items():
                    found[k.decode()] = v.decode()
    return found.get("FileVersion"), found.get("ProductVersion")


def pe_magic(data):
    """The optional header's magic: 0x20b for a 64-bit program (PE32+)."""
    pe_offset = int.from_bytes(data[60:64], "little")
    return int.from_bytes(data[pe_offset + 24:pe_offset + 26], "little")


def pe_time_stamp(data):
    pe_offset = int.from_bytes(data[60:64], "little")
    return int.from_bytes(data[pe_offset + 8:pe_offset + 12], "little")


def commit_named(text):
    """The commit a COMMIT.txt names (its first line), and whether it says
    the work tree had changes."""
    lines = text.split("\r\n")
    return lines[0], any(line.startswith("with changes not committed") for line in lines)


# ------------------------------------------------------------------ files --

def check_files(rel, fails):
    sums = open(os.path.join(rel.dist, "SHA256SUMS"), encoding="ascii").read()
    want = "".join("%s  %s\n" % (sha256(os.path.join(rel.dist, n)), n)
                   for n in (rel.base + ".zip", rel.base + "-setup.exe"))
    fails.expect("SHA256SUMS (the zip's and the installer's, as sha256sum -c reads them)", want, sums)

    with zipfile.ZipFile(rel.zip) as z:
        fails.expect("the zip tests clean", None, z.testzip())
        fails.expect("files in the zip, in their order", ZIP_NAMES, z.namelist())
        members = {n: z.read(n) for n in z.namelist()}

    exe = members.get("Quorvane.exe", b"")
    fails.check(len(exe) <= EXE_LIMIT, "the shipped exe is %d bytes, more than 1.5 MB" % len(exe))
    need_tool(OBJDUMP, "binutils-mingw-w64-x86-64")
    with tempfile.TemporaryDirectory(dir=rel.build) as tmp:
        path = os.path.join(tmp, "Quorvane.exe")
        with open(path, "wb") as f:
            f.write(exe)
        sections = run([OBJDUMP, "-h", path]).stdout
        fails.check(".debug" not in sections, "the shipped exe keeps debug sections")
        fails.check("]" not in run([OBJDUMP, "-t", path]).stdout, "the shipped exe keeps its symbol table")

    for member, source in ZIP_TEXTS.items():
        text = open(os.path.join(rel.source, source), encoding="utf-8", newline="").read()
        fails.expect("the zip's %s is %s with Windows line ends" % (member, source),
                     text.replace("\n", "\r\n").encode("utf-8"), members.get(member))

    # The version names the files and labels the programs; the changelog
    # opens with its section.
    setup = open(rel.setup, "rb").read()
    fails.expect("the installer is a 64-bit program (PE32+)", 0x20B, pe_magic(setup))
    fails.expect("the installer's file and product version", (rel.version, rel.version), version_strings(setup))
    fails.expect("the exe's file and product version", (rel.version, rel.version), version_strings(exe))
    changelog = members.get("CHANGELOG.md", b"").decode("utf-8")
    headings = re.findall(r"^## (.*?)\r?$", changelog, re.M)
    fails.expect("the changelog's first section", rel.version, headings[0] if headings else None)
    fails.check(not any("unreleased" in h.lower() for h in headings),
                "the changelog of a release has an unreleased section: %r" % headings)

    # COMMIT.txt: a commit of this repository on its first line, and what
    # it is for.
    text = members.get("COMMIT.txt", b"").decode("utf-8")
    commit, _ = commit_named(text)
    if fails.check(re.fullmatch(r"[0-9a-f]{40}", commit), "COMMIT.txt's first line is no commit: %r" % commit):
        if run(["git", "-C", rel.source, "rev-parse", "--git-dir"]).returncode == 0:
            fails.check(run(["git", "-C", rel.source, "cat-file", "-e", commit + "^{commit}"]).returncode == 0,
                        "COMMIT.txt names %s, which is no commit of %s" % (commit, rel.source))
    fails.check(("Quorvane %s was built from this commit of %s." % (rel.version, REPO_URL)) in text,
                "COMMIT.txt does not say what the commit is: %r" % text)
    fails.check("\n" not in text.replace("\r\n", ""), "COMMIT.txt has a line end that is not CRLF")


# ---------------------------------------------------------------- notices --

MEMBER_LINE = re.compile(r"^([^\s(][^(]*\.a)\(([^)]+)\)")


def map_inputs(build, link_map):
    """What the linker took in from outside the build: {archive: members}
    from the map's "Archive member included" part, and the objects it
    loaded whole."""
    members, objects, inside = {}, [], False
    with open(link_map, encoding="utf-8", errors="replace") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("Archive member included"):
                inside = True
            elif line.startswith("Discarded input sections"):
                inside = False
            m = MEMBER_LINE.match(line) if inside else None
            if m:
                archive = os.path.realpath(os.path.join(build, m.group(1)))
                if not archive.startswith(build + os.sep):
                    members.setdefault(archive, set()).add(m.group(2))
            load = re.match(r"^LOAD (.*\.o)$", line)
            if load:
                obj = os.path.realpath(os.path.join(build, load.group(1)))
                if not obj.startswith(build + os.sep):
                    objects.append(obj)
    return members, objects


def import_members(archive):
    """Members of ARCHIVE that hold an .idata section (import stubs)."""
    out = run([OBJDUMP, "-h", archive]).stdout
    stubs, member = set(), None
    for line in out.splitlines():
        m = re.match(r"^(\S+):\s+file format", line)
        if m:
            member = m.group(1)
        elif member and re.match(r"^\s*\d+\s+\.idata", line):
            stubs.add(member)
    return stubs


def check_notices(rel, fails):
    need_tool(OBJDUMP, "binutils-mingw-w64-x86-64")
    link_map = os.path.join(rel.build, "Quorvane.map")
    if not fails.check(os.path.isfile(link_map), "no link map %s" % link_map):
        return
    with zipfile.ZipFile(rel.zip) as z:
        if not fails.check("THIRD-PARTY-NOTICES.txt" in z.namelist(), "the zip holds no THIRD-PARTY-NOTICES.txt"):
            return
        text = z.read("THIRD-PARTY-NOTICES.txt").decode("utf-8").replace("\r\n", "\n")
    build = os.path.realpath(rel.build)
    members, objects = map_inputs(build, link_map)
    fails.check(members, "the map names no archive member")
    contributing, imports = list(objects), []
    for archive, taken in sorted(members.items()):
        # An archive all of whose members taken are import stubs adds no code.
        (imports if taken <= import_members(archive) else contributing).append(archive)
    for archive in contributing:
        fails.check("- %s (%s)" % (os.path.basename(archive), archive) in text,
                    "the notices do not name %s, which the exe contains" % archive)
    for archive in imports:
        fails.check("- %s (" % os.path.basename(archive) not in text,
                    "the notices name the import library %s as contained" % archive)
    names = {os.path.basename(a) for a in contributing}
    for must in ("libstdc++.a", "libgcc.a", "libmingwex.a", "libpthread.a"):
        fails.check(must in names, "the map shows no %s: the check above read it wrongly" % must)
    for what, line in (
            ("PicoJSON", "- PicoJSON (/usr/include/picojson.h)"),
            ("PicoJSON's copyright", "Copyright: 2009-2010, Cybozu Labs, Inc."),
            ("PicoJSON's licence (BSD-2-clause)", "2. Redistributions in binary form must reproduce the above copyright"),
            ("the GCC Runtime Library Exception", "GCC RUNTIME LIBRARY EXCEPTION"),
            ("the GPL the exception adds to", "GNU GENERAL PUBLIC LICENSE"),
            ("mingw-w64's copyright", "Copyright: 2009-2016 the mingw-w64 project")):
        fails.check(line in text, "the notices lack %s" % what)
    print("contained: %s PicoJSON" % " ".join(sorted(names)))
    print("import libraries (no code): %s" % " ".join(sorted(os.path.basename(a) for a in imports)))


# -------------------------------------------------------------- manifests --

IDENT = "Tarnbrook.Quorvane"
MANIFEST_VERSION = "1.28.0"


def check_manifests(rel, fails):
    yaml = need_module("yaml", "python3-yaml")
    jsonschema = need_module("jsonschema", "python3-jsonschema")
    schemas = os.path.join(rel.source, "installer", "schemas")

    def schema(name):
        with open(os.path.join(schemas, name)) as f:
            return json.load(f)

    def errors(doc, s):
        return [e.message for e in jsonschema.Draft7Validator(s).iter_errors(doc)]

    files = {"version": IDENT + ".yaml", "installer": IDENT + ".installer.yaml",
             "defaultLocale": IDENT + ".locale.en-US.yaml"}
    docs = {}
    for kind, name in files.items():
        with open(os.path.join(rel.dist, name)) as f:
            docs[kind] = yaml.safe_load(f)
        e = errors(docs[kind], schema("manifest.%s.%s.json" % (kind, MANIFEST_VERSION)))
        fails.check(not e, "%s against its schema: %s" % (name, e))
        fails.expect("%s: ManifestType" % name, kind, docs[kind].get("ManifestType"))
    for key in ("PackageIdentifier", "PackageVersion", "ManifestVersion"):
        values = {kind: d.get(key) for kind, d in docs.items()}
        fails.check(len(set(values.values())) == 1, "the winget files disagree on %s: %s" % (key, values))
    fails.expect("PackageIdentifier", IDENT, docs["version"]["PackageIdentifier"])
    fails.expect("PackageVersion", rel.version, docs["version"]["PackageVersion"])
    fails.expect("ManifestVersion", MANIFEST_VERSION, docs["version"]["ManifestVersion"])
    fails.expect("DefaultLocale and PackageLocale", ("en-US", "en-US"),
                 (docs["version"]["DefaultLocale"], docs["defaultLocale"]["PackageLocale"]))
    inst = docs["installer"]
    for key, want in (("InstallerType", "nullsoft"), ("Scope", "user"), ("UpgradeBehavior", "install"),
                      ("ProductCode", UNINSTALL_NAME)):
        fails.expect("installer %s" % key, want, inst.get(key))
    download = "%s/releases/download/v%s" % (REPO_URL, rel.version)
    entries = inst.get("Installers", [])
    if fails.expect("installer entries", 1, len(entries)):
        entry = entries[0]
        fails.expect("InstallerUrl", "%s/%s-setup.exe" % (download, rel.base), entry.get("InstallerUrl"))
        fails.expect("InstallerSha256 (the setup's)", sha256(rel.setup), entry.get("InstallerSha256", "").lower())
        fails.expect("Architecture", "x64", entry.get("Architecture"))

    with open(os.path.join(rel.dist, "quorvane.json")) as f:
        scoop = json.load(f)
    scoop_schema = schema("scoop.schema.json")
    e = errors(scoop, scoop_schema)
    fails.check(not e, "quorvane.json against its schema: %s" % e)
    arch = scoop["architecture"]["64bit"]
    fails.expect("scoop version", rel.version, scoop.get("version"))
    fails.expect("scoop url", "%s/%s.zip" % (download, rel.base), arch.get("url"))
    fails.expect("scoop hash (the zip's)", sha256(rel.zip), arch.get("hash", "").lower())
    fails.expect("scoop shortcut", [["Quorvane.exe", "Quorvane"]], scoop.get("shortcuts"))
    fails.check("github" in scoop.get("checkver", {}), "scoop checkver has no github")
    au = scoop.get("autoupdate", {}).get("architecture", {}).get("64bit", {})
    fails.check(au.get("url", "").endswith("/v$version/Quorvane-$version-x64.zip"),
                "scoop autoupdate url %r" % au.get("url"))

    # The short description says which chord centres: the middle button
    # alone does nothing.
    short = docs["defaultLocale"].get("ShortDescription", "")
    fails.expect("Scoop's description is winget's short one", short, scoop.get("description"))
    for chord in ("Ctrl+Win+C", "Ctrl+Win+middle click"):
        fails.check(chord in short, "the short description does not name %s: %r" % (chord, short))

    # The validators refuse what they should: a broken copy fails each schema.
    bad = copy.deepcopy(inst)
    bad["Installers"][0]["InstallerSha256"] = "00"
    fails.check(errors(bad, schema("manifest.installer.%s.json" % MANIFEST_VERSION)),
                "the installer schema took a short hash")
    bad = copy.deepcopy(scoop)
    bad["architecture"]["64bit"]["hash"] = "nothex"
    fails.check(errors(bad, scoop_schema), "the Scoop schema took a bad hash")


# ----------------------------------------------------------- reproducible --

RECIPE_PAGE = "docs/releases.md"


def recipe(source):
    """The "Rebuild it" commands of the releases page, as a user copies them."""
    page = open(os.path.join(source, RECIPE_PAGE), encoding="utf-8").read()
    m = re.search(r"\*\*Rebuild it\.\*\*.*?```sh\n(.*?)```", page, re.S)
    return m.group(1) if m else None


def package_clone(source, folder, log):
    """A clone of the last commit in FOLDER, packaged by its package.sh."""
    subprocess.run(["git", "clone", "-q", source, folder], check=True)
    env = {k: v for k, v in os.environ.items()
           if k not in ("SOURCE_DATE_EPOCH", "QV_SIGN_PKCS12", "QV_SIGN_PASSWORD", "QV_SIGN_TIMESTAMP_URL",
                        "QV_BUILD_DIR")}
    with open(log, "w") as out:
        return subprocess.run(["bash", os.path.join(folder, "scripts", "package.sh")], cwd=folder, env=env,
                              stdout=out, stderr=subprocess.STDOUT).returncode


def check_reproducible(rel, fails):
    if not fails.check(run(["git", "-C", rel.source, "rev-parse", "HEAD"]).returncode == 0,
                       "%s has no git history to clone" % rel.source):
        return
    if run(["git", "-C", rel.source, "status", "--porcelain", "--untracked-files=no"]).stdout:
        print("note: the work tree has changes not committed; the clones package %s"
              % run(["git", "-C", rel.source, "rev-parse", "--short", "HEAD"]).stdout.strip())
    steps = recipe(rel.source)
    if not fails.check(steps and "COMMIT.txt" in steps and REPO_URL in steps,
                       "%s has no rebuild recipe with the repository and COMMIT.txt: %r" % (RECIPE_PAGE, steps)):
        return
    # A folder of this case alone: the signing case packages its clone beside it.
    work = os.path.join(rel.build, "tests", "install", "rebuild")
    first, second = os.path.join(work, "first"), os.path.join(work, "recipe")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    if not fails.expect("package.sh in a clone of the last commit", 0, package_clone(rel.source, first, first + ".log")):
        print(open(first + ".log").read())
        return
    head = run(["git", "-C", first, "rev-parse", "HEAD"]).stdout.strip()
    first_dist = os.path.join(first, "dist")
    with zipfile.ZipFile(os.path.join(first_dist, rel.base + ".zip")) as z:
        if not fails.check("COMMIT.txt" in z.namelist(), "the clone's zip names no commit (COMMIT.txt)"):
            return
        shipped = z.read("COMMIT.txt")
        commit, dirty = commit_named(shipped.decode("utf-8"))
    fails.expect("the commit the clone's release names", head, commit)
    fails.check(not dirty, "a clean clone's release says it had changes not committed")

    # The recipe as written, beside the COMMIT.txt the zip ships (its
    # Windows line ends and all), from a fresh clone of the commit named:
    # GitHub is a folder here with a copy of this repository where GitHub
    # has it. Later, in a folder of another name, under another time zone
    # and umask, and with the checkout's files of another time.
    github = os.path.join(work, "github.com")
    subprocess.run(["git", "clone", "-q", "--mirror", rel.source, os.path.join(github, REPO_URL.split("github.com/")[1])],
                   check=True)
    time.sleep(2)
    lines = []
    for line in steps.replace("https://github.com", github).splitlines():
        lines.append(line)
        if line.strip().startswith("git checkout"):
            lines.append("find . -path ./.git -prune -o -exec touch -h -d '2011-05-05 10:00:00' {} +")
    if not fails.check(any(line.startswith("find .") for line in lines), "the recipe checks out no commit"):
        return
    script = "set -e\numask 077\n" + "\n".join(lines) + "\n"
    os.makedirs(second)
    with open(os.path.join(second, "COMMIT.txt"), "wb") as f:
        f.write(shipped)
    env = {k: v for k, v in os.environ.items() if k not in ("SOURCE_DATE_EPOCH", "QV_BUILD_DIR")}
    env["TZ"] = "Pacific/Kiritimati"
    with open(second + ".log", "w") as out:
        rc = subprocess.run(["bash", "-c", script], cwd=second, env=env, stdout=subprocess.PIPE,
                            stderr=out, text=True)
    if not fails.expect("the rebuild recipe's exit code", 0, rc.returncode):
        print(open(second + ".log").read())
        return
    clone = os.path.join(second, "Quorvane")
    first_sums = open(os.path.join(first_dist, "SHA256SUMS")).read()
    fails.check(first_sums in rc.stdout, "the recipe printed other checksums:\n%s\nnot\n%s" % (rc.stdout, first_sums))
    names = sorted(os.listdir(first_dist))
    fails.expect("the same release files", names, sorted(os.listdir(os.path.join(clone, "dist"))))
    for name in names:
        other = os.path.join(clone, "dist", name)
        fails.check(os.path.isfile(other) and sha256(other) == sha256(os.path.join(first_dist, name)),
                    "%s differs between the two builds" % name)
    print("SHA256SUMS of the clone:\n" + first_sums + "SHA256SUMS the recipe printed:\n" + rc.stdout)

    # Every time stored is the commit's.
    epoch = int(run(["git", "-C", first, "log", "-1", "--format=%ct"]).stdout)
    with zipfile.ZipFile(os.path.join(first_dist, rel.base + ".zip")) as z:
        fails.expect("the exe's PE time stamp", epoch, pe_time_stamp(z.read("Quorvane.exe")))
        stamp = time.gmtime(max(epoch, 315532800))[:6]
        want = stamp[:5] + (stamp[5] - stamp[5] % 2,)  # a zip holds even seconds
        fails.expect("the zip's file times", {n: want for n in z.namelist()},
                     {i.filename: i.date_time for i in z.infolist()})
    shutil.rmtree(work, ignore_errors=True)


GROUPS = {"files": check_files, "notices": check_notices, "manifests": check_manifests,
          "reproducible": check_reproducible}


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("group", choices=sorted(GROUPS))
    ap.add_argument("build")
    ap.add_argument("version")
    ap.add_argument("--source", required=True)
    args = ap.parse_args()
    fails = Fails()
    GROUPS[args.group](Release(os.path.realpath(args.build), args.version, os.path.realpath(args.source)), fails)
    return fails.report(args.group)


if __name__ == "__main__":
    sys.exit(main())
