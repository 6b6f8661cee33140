#!/usr/bin/env python3
"""Every relative link and every #anchor in the repository's Markdown pages
leads somewhere, by GitHub's rules for heading anchors.

  check_links.py check SOURCE      the pages of SOURCE (README.md,
                                   CONTRIBUTING.md, CHANGELOG.md, docs/*.md,
                                   installer/schemas/README.md)
  check_links.py damaged SOURCE    the check shown able to fail: each damage
                                   below, made to a copy of the pages, must
                                   be reported, and the copy as it is passes
  check_links.py anchors           GitHub's anchors for a table of headings

Links to other sites (a scheme such as https: or mailto:) are not followed.
"""
import glob
import os
import re
import shutil
import sys
import tempfile
import unicodedata

PAGES = ["README.md", "CONTRIBUTING.md", "CHANGELOG.md", "docs/*.md", "installer/schemas/README.md"]

FENCE = re.compile(r"^ {0,3}(```|~~~)")
HEADING = re.compile(r"^ {0,3}(#{1,6})[ \t]+(.*?)[ \t#]*$")
SETEXT = re.compile(r"^ {0,3}(=+|-+)[ \t]*$")
# [text](target "title") and ![alt](target), the text holding no brackets
# but those of an image inside it.
INLINE = re.compile(r"!?\[(?:[^\[\]]|!\[[^\]]*\]\([^)]*\))*\]\(\s*(<[^>]*>|[^)\s]*)(?:\s+(?:\"[^\"]*\"|'[^']*'))?\s*\)")
REFERENCE = re.compile(r"^ {0,3}\[[^\]]+\]:\s*(<[^>]*>|\S+)")
HTML_ID = re.compile(r"<(?:a|[a-z][a-z0-9]*)\b[^>]*\b(?:id|name)\s*=\s*[\"']([^\"']+)[\"']", re.I)
HTML_HREF = re.compile(r"<(?:a|img)\b[^>]*\b(?:href|src)\s*=\s*[\"']([^\"']+)[\"']", re.I)
SCHEME = re.compile(r"^[a-z][a-z0-9+.-]*:", re.I)


def prose_lines(text):
    """The page's lines outside fenced code blocks, with their numbers."""
    fence = None
    for number, line in enumerate(text.splitlines(), 1):
        m = FENCE.match(line)
        if fence:
            if m and line.strip().startswith(fence):
                fence = None
            continue
        if m:
            fence = m.group(1)
            continue
        yield number, line


def without_code_spans(line):
    return re.sub(r"(`+)(.+?)\1", "", line)


def heading_text(raw):
    """What GitHub makes the anchor of: the heading as it reads, without
    its markup (links keep their text, images their alt text)."""
    text = re.sub(r"!?\[([^\]]*)\]\([^)]*\)", r"\1", raw)
    text = re.sub(r"<[^>]+>", "", text)
    text = text.replace("`", "")
    return text


def slug(text):
    """GitHub's anchor for a heading: lower case, every character that is
    not a letter, a digit, a space, '-' or '_' dropped, each space a '-'."""
    out = []
    for ch in heading_text(text).strip().lower():
        if ch == " ":
            out.append("-")
        elif ch in "-_" or unicodedata.category(ch)[0] in "LNM":
            out.append(ch)
    return "".join(out)


def anchors(text):
    """Every anchor a page has: its headings' (a repeated one gets -1, -2,
    ... as on GitHub) and the ids of its HTML elements."""
    found, seen = set(), {}
    previous = None
    for _, line in prose_lines(text):
        m = HEADING.match(line)
        title = m.group(2) if m else None
        if title is None and previous and previous.strip() and SETEXT.match(line) \
                and not HEADING.match(previous) and not previous.lstrip().startswith(("-", "*", "|", ">")):
            title = previous.strip()
        if title is not None:
            base = slug(title)
            n = seen.get(base, 0)
            seen[base] = n + 1
            found.add(base if n == 0 else "%s-%d" % (base, n))
        for m in HTML_ID.finditer(line):
            found.add(m.group(1))
        previous = line
    return found


def links(text):
    """(line number, target) of every link and image of a page."""
    for number, line in prose_lines(text):
        plain = without_code_spans(line)
        for m in INLINE.finditer(plain):
            yield number, m.group(1).strip("<>")
        m = REFERENCE.match(plain)
        if m:
            yield number, m.group(1).strip("<>")
        for m in HTML_HREF.finditer(plain):
            yield number, m.group(1)


def pages(source):
    found = []
    for pattern in PAGES:
        found.extend(sorted(glob.glob(os.path.join(source, pattern))))
    return found


def problems(source):
    """What leads nowhere, one line each, as 'page:line: why'."""
    source = os.path.abspath(source)
    texts, out = {}, []

    def text_of(path):
        if path not in texts:
            with open(path, encoding="utf-8") as f:
                texts[path] = f.read()
        return texts[path]

    for page in pages(source):
        name = os.path.relpath(page, source)
        for number, target in links(text_of(page)):
            if not target or SCHEME.match(target) or target.startswith("//"):
                continue
            path, _, anchor = target.partition("#")
            path = re.sub(r"%20", " ", path.split("?")[0])
            where = "%s:%d: %s" % (name, number, target)
            dest = os.path.normpath(os.path.join(os.path.dirname(page), path)) if path else page
            if path.startswith("/"):
                dest = os.path.normpath(os.path.join(source, path.lstrip("/")))
            if not os.path.exists(dest):
                out.append("%s: no such file or folder %s" % (where, os.path.relpath(dest, source)))
                continue
            if not os.path.commonpath([dest, source]) == source:
                out.append("%s: leads out of the repository" % where)
                continue
            if anchor:
                if not dest.endswith(".md") or not os.path.isfile(dest):
                    out.append("%s: an anchor into a file that is not a Markdown page" % where)
                elif anchor not in anchors(text_of(dest)):
                    out.append("%s: %s has no heading whose anchor is #%s" % (where, os.path.relpath(dest, source), anchor))
    return out


def check(source):
    found = pages(source)
    if not found or not os.path.isfile(os.path.join(source, "README.md")):
        print("FAILED: no README.md under %s" % source)
        return 1
    count = sum(len(list(links(open(p, encoding="utf-8").read()))) for p in found)
    bad = problems(source)
    for line in bad:
        print("FAILED: " + line)
    print("%d pages, %d links and images, %d leading nowhere" % (len(found), count, len(bad)))
    return 1 if bad else 0


def damaged(source):
    """Each damage to a copy of the pages must be reported, naming the page
    and the target; the undamaged copy must pass."""
    found = [(os.path.relpath(p, source), t) for p in pages(source)
             for _, t in links(open(p, encoding="utf-8").read())]
    relative = [(p, t) for p, t in found if t and not SCHEME.match(t) and not t.startswith("#")]
    internal = [(p, t) for p, t in found if t.startswith("#")]
    into_page = [(p, t) for p, t in found if re.match(r"[^#:]+\.md#", t)]
    if not (relative and internal and into_page):
        print("FAILED: the pages need a relative link, an #anchor and a page#anchor to damage: %r %r %r"
              % (relative, internal, into_page))
        return 1
    other, _, anchor = into_page[0][1].partition("#")
    cases = [
        # what | the page and its link | what the link becomes | what must be reported
        ("a file that is not there", relative[0], relative[0][1] + ".gone", "no such file"),
        ("an anchor of the same page misspelt", internal[0], internal[0][1] + "x", "no heading whose anchor"),
        ("an anchor in another page that it lacks", into_page[0], "%s#%s-gone" % (other, anchor),
         "no heading whose anchor"),
        ("an anchor in upper case", internal[0], internal[0][1].upper(), "no heading whose anchor"),
    ]
    failed = 0
    work = tempfile.mkdtemp(prefix="qv-links.", dir=os.environ.get("TMPDIR"))
    try:
        copy = os.path.join(work, "src")
        for p in pages(source):
            rel = os.path.relpath(p, source)
            os.makedirs(os.path.dirname(os.path.join(copy, rel)), exist_ok=True)
            shutil.copy(p, os.path.join(copy, rel))
        # The files the pages link to, as empty stand-ins.
        for page, t in relative:
            dest = os.path.normpath(os.path.join(copy, os.path.dirname(page), t.partition("#")[0]))
            real = os.path.join(source, os.path.relpath(dest, copy))
            if os.path.commonpath([dest, copy]) == copy and not os.path.exists(dest):
                if os.path.isdir(real):
                    os.makedirs(dest, exist_ok=True)
                elif os.path.isfile(real):
                    os.makedirs(os.path.dirname(dest), exist_ok=True)
                    open(dest, "w").close()
        before = problems(copy)
        if before:
            print("FAILED: the undamaged copy already reports: %s" % before)
            failed = 1
        for what, (page, old), new, reported in cases:
            target = os.path.join(copy, page)
            text = open(target, encoding="utf-8").read()
            damaged_text = text.replace("](%s)" % old, "](%s)" % new, 1)
            if damaged_text == text:
                print("FAILED: %s: the damage did not apply (%s in %s)" % (what, old, page))
                failed = 1
                continue
            with open(target, "w", encoding="utf-8") as f:
                f.write(damaged_text)
            got = [line for line in problems(copy) if line.startswith(page + ":") and line.split(": ")[1] == new]
            if len(got) == 1 and reported in got[0]:
                print("found: %s: %s" % (what, got[0]))
            else:
                print("FAILED: %s: %s -> %s in %s reported as %r" % (what, old, new, page, problems(copy)))
                failed = 1
            with open(target, "w", encoding="utf-8") as f:
                f.write(text)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return failed


# heading | GitHub's anchor for it
ANCHOR_CASES = [
    ("Install", "install"),
    ("What Quorvane sees, keeps and sends", "what-quorvane-sees-keeps-and-sends"),
    ("Keys, switches and chords", "keys-switches-and-chords"),
    ("`/autocenter` and `/hide`", "autocenter-and-hide"),
    ("Windows 7 SP1 (TLS 1.2)", "windows-7-sp1-tls-12"),
    ("Rebuild it: byte for byte", "rebuild-it-byte-for-byte"),
    ("The [installer](docs/releases.md)", "the-installer"),
    ("Debian 12 or 13", "debian-12-or-13"),
    ("snake_case and a-dash", "snake_case-and-a-dash"),
    ("Two  spaces", "two--spaces"),
    ("Ünïcode Überschrift", "ünïcode-überschrift"),
    ("Windows' own shortcuts", "windows-own-shortcuts"),
]


def anchor_table():
    failed = 0
    for heading, expected in ANCHOR_CASES:
        got = slug(heading)
        if got != expected:
            print("FAILED: %r: anchor %r, GitHub's is %r" % (heading, got, expected))
            failed = 1
    page = "# Notes\n\n## Notes\n\nSetext\n------\n\n```\n# not a heading\n```\n<a id=\"kept\"></a>\n## Notes\n"
    expected = {"notes", "notes-1", "notes-2", "setext", "kept"}
    got = anchors(page)
    if got != expected:
        print("FAILED: repeated, setext and HTML anchors %s, expected %s" % (sorted(got), sorted(expected)))
        failed = 1
    if not failed:
        print("%d headings and a page of repeats: GitHub's anchors" % len(ANCHOR_CASES))
    return failed


def main(argv):
    if argv[1:2] == ["anchors"]:
        return anchor_table()
    if len(argv) != 3 or argv[1] not in ("check", "damaged"):
        print(__doc__)
        return 2
    return check(argv[2]) if argv[1] == "check" else damaged(argv[2])


if __name__ == "__main__":
    sys.exit(main(sys.argv))
