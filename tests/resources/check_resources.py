#!/usr/bin/python3
"""Reads the resources back from a built Quorvane.exe and compares them with
what the program relies on: the string table, tray menu 103, dialog 1000,
the version resource, the application manifest and icon group 102.

    check_resources.py GROUP EXE [--source DIR]

GROUP is one of strings, menu, dialog, version, manifest, icon, or
mutations. "mutations" damages one field at a time in a copy of the exe
and demands that the matching group then fails, so a check that quietly
accepts anything is caught. DIR is the source tree, for the committed
Quorvane.ico and Quorvane.manifest the exe must carry unchanged.

Needs Debian's python3-pefile (system /usr/bin/python3).
"""

import argparse
import os
import struct
import sys
import xml.etree.ElementTree as ET

try:
    import pefile
except ImportError:
    sys.exit("python3-pefile is missing: apt-get install python3-pefile")

RT_ICON, RT_MENU, RT_DIALOG, RT_STRING = 3, 4, 5, 6
RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 14, 16, 24
LANG_EN_US = 1033

# ---------------------------------------------------------------- tables --

def read_texts(path):
    """The texts a user sees, by name, from the file the C++ tests read too
    (its own first lines say how it is written)."""
    texts, last = {}, None
    with open(path, encoding="utf-8") as f:
        for line in f.read().split("\n"):
            if not line or line.startswith("#"):
                continue
            if line.startswith("  ") and last:
                texts[last] += unescape(line[2:])
                continue
            name, sep, text = line.partition(": ")
            if sep:
                last = name
                texts[name] = unescape(text)
    return texts


def unescape(text):
    out, i = [], 0
    while i < len(text):
        if text[i] == "\\" and i + 1 < len(text):
            i += 1
            out.append({"r": "\r", "n": "\n"}.get(text[i], text[i]))
        else:
            out.append(text[i])
        i += 1
    return "".join(out)


TEXTS = read_texts(os.path.join(os.path.dirname(os.path.abspath(__file__)), "texts.txt"))
HELP_PARAGRAPHS = TEXTS["help"].split("\r\n\r\n")
# Texts of texts.txt that are literals in the program's code, not resources.
PROGRAM_TEXTS = [name for name in TEXTS if name.split("_")[0] in ("update", "log", "about")]

# id: (text, size of the buffer the program loads it into)
STRINGS = {
    100: (TEXTS["class_name"], 64),
    101: (TEXTS["app_name"], 64),
    109: (TEXTS["help"], 1536),
    110: (TEXTS["err_generic"], None),
    111: (TEXTS["err_regclass"], None),
    112: (TEXTS["err_createwnd"], None),
    113: (TEXTS["err_trayicon"], None),
    114: (TEXTS["err_loadmenu"], None),
    115: (TEXTS["err_popupmenu"], None),
    116: (TEXTS["err_hook"], None),
    117: (TEXTS["err_timer"], None),
    118: (TEXTS["err_heap"], None),
    119: (TEXTS["err_wndstate"], None),
    120: (TEXTS["err_running"], None),
}

MF_POPUP, MF_END = 0x0010, 0x0080
SEPARATOR = (0, "")
# Menu 103: one popup whose items are (command, text); (0, "") is a separator.
MENU = [
    ("PopupMenu", [
        (104, TEXTS["menu_hide_icon"]),
        (105, TEXTS["menu_use_workarea"]),
        (130, TEXTS["menu_autocenter"]),
        (131, TEXTS["menu_bringback"]),
        SEPARATOR,
        (106, TEXTS["menu_help"]),
        (107, TEXTS["menu_about"]),
        SEPARATOR,
        (108, TEXTS["menu_exit"]),
    ]),
]

DIALOG_HEADER = {
    "dlgVer": 1, "signature": 0xFFFF, "helpID": 0,
    "exStyle": 0x00000008, "style": 0x00C00AC8, "cDlgItems": 13,
    "x": 0, "y": 0, "cx": 246, "cy": 116,
    "menu": None, "windowClass": None, "title": "",
    "pointsize": 8, "weight": 400, "italic": 0, "charset": 1,
    "typeface": "MS Shell Dlg",
}

BUTTON, EDIT, STATIC = 0x80, 0x81, 0x82
NO_ID = 0xFFFFFFFF
S_LABEL, S_NUMBER, S_READONLY = 0x5002000C, 0x50812081, 0x50800881
S_PUSH, S_DEFPUSH = 0x50010000, 0x50010001
WS_EX_RIGHT = 0x00001000
# class, id, text, x, y, cx, cy, style, exStyle
DIALOG_CONTROLS = [
    (EDIT,   1005,  "",        6,   6,  234, 14, S_READONLY, 0),
    (EDIT,   1006,  "",        6,   24, 234, 14, S_READONLY, 0),
    (STATIC, NO_ID, "X:",      30,  49, 16,  8,  S_LABEL,    WS_EX_RIGHT),
    (EDIT,   1001,  "",        54,  48, 48,  14, S_NUMBER,   0),
    (STATIC, NO_ID, "Y:",      30,  73, 16,  8,  S_LABEL,    WS_EX_RIGHT),
    (EDIT,   1002,  "",        54,  72, 48,  14, S_NUMBER,   0),
    (STATIC, NO_ID, "Width:",  128, 49, 22,  8,  S_LABEL,    WS_EX_RIGHT),
    (EDIT,   1003,  "",        155, 48, 49,  14, S_NUMBER,   0),
    (STATIC, NO_ID, "Height:", 126, 73, 24,  8,  S_LABEL,    WS_EX_RIGHT),
    (EDIT,   1004,  "",        155, 72, 49,  14, S_NUMBER,   0),
    (BUTTON, 1007,  "Set",     6,   96, 54,  14, S_PUSH,     0),
    (BUTTON, 1008,  "Center",  96,  96, 54,  14, S_PUSH,     0),
    (BUTTON, 1009,  "Close",   186, 96, 54,  14, S_DEFPUSH,  0),
]

VERSION = (1, 4, 0, 180)
VERSION_FIXED = {
    "dwSignature": 0xFEEF04BD,
    "dwStrucVersion": 0x00010000,
    "dwFileVersionMS": (VERSION[0] << 16) | VERSION[1],
    "dwFileVersionLS": (VERSION[2] << 16) | VERSION[3],
    "dwProductVersionMS": (VERSION[0] << 16) | VERSION[1],
    "dwProductVersionLS": (VERSION[2] << 16) | VERSION[3],
    "dwFileFlags": 0,
    "dwFileOS": 0x00040004,   # VOS_NT_WINDOWS32
    "dwFileType": 1,          # VFT_APP
}
VERSION_STRINGS_BLOCK = "040904B0"
VERSION_STRINGS = {
    "CompanyName": "Tarnbrook",
    "FileDescription": "Centers current active window on desktop by hotkey",
    "FileVersion": "1.4.0.180",
    "InternalName": "Quorvane",
    "LegalCopyright": "Copyright (c) 2026 Tarnbrook",
    "OriginalFilename": "Quorvane.exe",
    "ProductName": "Quorvane",
    "ProductVersion": "1.4.0.180",
}
VERSION_TRANSLATION = (0x0409, 1200)

NS = {
    "v1": "urn:schemas-microsoft-com:asm.v1",
    "v3": "urn:schemas-microsoft-com:asm.v3",
    "compat": "urn:schemas-microsoft-com:compatibility.v1",
    "ws2005": "http://schemas.microsoft.com/SMI/2005/WindowsSettings",
    "ws2016": "http://schemas.microsoft.com/SMI/2016/WindowsSettings",
    "ws2020": "http://schemas.microsoft.com/SMI/2020/WindowsSettings",
}
# path below the root <assembly>, attribute (None: the element's text), value
MANIFEST_VALUES = [
    ("v1:dependency/v1:dependentAssembly/v1:assemblyIdentity", "type", "win32"),
    ("v1:dependency/v1:dependentAssembly/v1:assemblyIdentity", "name", "Microsoft.Windows.Common-Controls"),
    ("v1:dependency/v1:dependentAssembly/v1:assemblyIdentity", "version", "6.0.0.0"),
    ("v1:dependency/v1:dependentAssembly/v1:assemblyIdentity", "processorArchitecture", "*"),
    ("v1:dependency/v1:dependentAssembly/v1:assemblyIdentity", "publicKeyToken", "6595b64144ccf1df"),
    ("v1:dependency/v1:dependentAssembly/v1:assemblyIdentity", "language", "*"),
    ("v3:trustInfo/v3:security/v3:requestedPrivileges/v3:requestedExecutionLevel", "level", "asInvoker"),
    ("v3:trustInfo/v3:security/v3:requestedPrivileges/v3:requestedExecutionLevel", "uiAccess", "false"),
    ("v3:application/v3:windowsSettings/ws2005:dpiAware", None, "true/PM"),
    ("v3:application/v3:windowsSettings/ws2016:dpiAwareness", None, "PerMonitorV2,PerMonitor"),
    ("v3:application/v3:windowsSettings/ws2016:longPathAware", None, "true"),
    ("v3:application/v3:windowsSettings/ws2020:heapType", None, "SegmentHeap"),
]
SUPPORTED_OS = [
    "{e2011457-1546-43c5-a5fe-008deee3d3f0}",  # Vista
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  # 7
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  # 8
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  # 8.1
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  # 10 and 11
]

ICON_SIZES = [256, 128, 64, 48, 32, 24, 16]
ICON_PNG_SIZES = {256}

# ------------------------------------------------------ resource access --


class Resources:
    """The resource directory of one PE image held in memory."""

    def __init__(self, data):
        self.data = data
        self.pe = pefile.PE(data=data, fast_load=True)
        self.pe.parse_data_directories(
            directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
        # (type, name) -> {lang: (file offset, size)}
        self.table = {}
        root = getattr(self.pe, "DIRECTORY_ENTRY_RESOURCE", None)
        for rtype in (root.entries if root else []):
            tkey = rtype.id if rtype.id is not None else str(rtype.name)
            for rname in rtype.directory.entries:
                nkey = rname.id if rname.id is not None else str(rname.name)
                langs = self.table.setdefault((tkey, nkey), {})
                for rlang in rname.directory.entries:
                    st = rlang.data.struct
                    langs[rlang.id] = (self.pe.get_offset_from_rva(st.OffsetToData), st.Size)

    def names(self, rtype):
        return sorted(n for (t, n) in self.table if t == rtype)

    def langs(self, rtype, name):
        return sorted(self.table.get((rtype, name), {}))

    def get(self, rtype, name, lang=LANG_EN_US):
        where = self.table.get((rtype, name), {}).get(lang)
        if where is None:
            return None
        off, size = where
        return self.data[off:off + size]

    def span(self, rtype, name, lang=LANG_EN_US):
        return self.table[(rtype, name)][lang]


class Failures(list):
    def expect(self, what, got, want):
        if got != want:
            self.append("%s: got %r, expected %r" % (what, got, want))
        return got == want


def need(res, fails, rtype, name, label):
    """The data of one resource, which must exist in English (US) only."""
    langs = res.langs(rtype, name)
    if not langs:
        fails.append("%s is missing" % label)
        return None
    fails.expect("%s languages" % label, langs, [LANG_EN_US])
    return res.get(rtype, name)


def read_wstr(data, pos):
    """A zero-terminated UTF-16 string at pos: (text, position after it)."""
    end = pos
    while True:
        if end + 2 > len(data):
            raise ValueError("unterminated string at %d" % pos)
        if data[end:end + 2] == b"\0\0":
            break
        end += 2
    return data[pos:end].decode("utf-16-le"), end + 2


def read_sz_or_ord(data, pos):
    """The sz_Or_Ord of a dialog template: None, an ordinal or a string."""
    first = struct.unpack_from("<H", data, pos)[0]
    if first == 0:
        return None, pos + 2
    if first == 0xFFFF:
        return struct.unpack_from("<H", data, pos + 2)[0], pos + 4
    return read_wstr(data, pos)


def align4(pos):
    return (pos + 3) & ~3

# ---------------------------------------------------------------- groups --


def check_strings(res, source):
    fails = Failures()
    blocks = {}
    for block in res.names(RT_STRING):
        data = need(res, fails, RT_STRING, block, "string block %s" % block)
        if data is None:
            continue
        pos = 0
        for i in range(16):
            if pos + 2 > len(data):
                fails.append("string block %s ends after %d strings" % (block, i))
                break
            (length,) = struct.unpack_from("<H", data, pos)
            pos += 2
            text = data[pos:pos + 2 * length].decode("utf-16-le")
            pos += 2 * length
            blocks[(block - 1) * 16 + i] = text
    for sid, (want, buffer) in sorted(STRINGS.items()):
        got = blocks.get(sid)
        if got is None:
            fails.append("string %d is missing" % sid)
            continue
        if fails.expect("string %d" % sid, got, want) is False and sid == 109:
            for n, (g, w) in enumerate(zip(got.split("\r\n\r\n"), HELP_PARAGRAPHS), 1):
                fails.expect("  help paragraph %d" % n, g, w)
        if buffer is not None and len(got) >= buffer:
            fails.append("string %d has %d characters, more than its %d-character buffer holds"
                         % (sid, len(got), buffer))
    for sid, text in sorted(blocks.items()):
        if sid not in STRINGS and text:
            fails.append("unexpected string %d: %r" % (sid, text))
    # The texts the program writes in its code, each a whole wide literal.
    for name in PROGRAM_TEXTS:
        if u16(TEXTS[name]) + b"\0\0" not in res.data:
            fails.append("text %s is not in the exe: %r" % (name, TEXTS[name]))
    return fails


def parse_menu_items(data, pos, fails, depth):
    items = []
    while True:
        (flags,) = struct.unpack_from("<H", data, pos)
        pos += 2
        if flags & MF_POPUP:
            text, pos = read_wstr(data, pos)
            children, pos = parse_menu_items(data, pos, fails, depth + 1)
            items.append((text, children))
            label = "popup %r" % text
        else:
            (cmd,) = struct.unpack_from("<H", data, pos)
            text, pos = read_wstr(data, pos + 2)
            items.append((cmd, text))
            label = "item %d %r" % (cmd, text)
        fails.expect("flags of %s" % label, flags & ~(MF_POPUP | MF_END), 0)
        if flags & MF_END:
            return items, pos
        if pos >= len(data):
            fails.append("menu level %d has no last item" % depth)
            return items, pos


def check_menu(res, source):
    fails = Failures()
    data = need(res, fails, RT_MENU, 103, "menu 103")
    if data is None:
        return fails
    version, header = struct.unpack_from("<HH", data, 0)
    fails.expect("menu template version", version, 0)
    fails.expect("menu header size", header, 0)
    items, end = parse_menu_items(data, 4 + header, fails, 0)
    fails.expect("menu 103", items, MENU)
    fails.expect("bytes after the menu", len(data) - end, 0)
    return fails


def parse_dialog(data):
    h = {}
    (h["dlgVer"], h["signature"], h["helpID"], h["exStyle"], h["style"], h["cDlgItems"],
     h["x"], h["y"], h["cx"], h["cy"]) = struct.unpack_from("<HHIIIHhhhh", data, 0)
    pos = 26
    h["menu"], pos = read_sz_or_ord(data, pos)
    h["windowClass"], pos = read_sz_or_ord(data, pos)
    h["title"], pos = read_wstr(data, pos)
    if h["style"] & 0x40:  # DS_SETFONT, which DS_SHELLFONT includes
        h["pointsize"], h["weight"], h["italic"], h["charset"] = struct.unpack_from("<HHBB", data, pos)
        h["typeface"], pos = read_wstr(data, pos + 6)
    controls = []
    for _ in range(h["cDlgItems"]):
        pos = align4(pos)
        help_id, ex_style, style, x, y, cx, cy, cid = struct.unpack_from("<IIIhhhhI", data, pos)
        pos += 24
        cls, pos = read_sz_or_ord(data, pos)
        text, pos = read_sz_or_ord(data, pos)
        (extra,) = struct.unpack_from("<H", data, pos)
        pos += 2 + extra
        controls.append({"helpID": help_id, "extra": extra,
                         "row": (cls, cid, "" if text is None else text, x, y, cx, cy, style, ex_style)})
    return h, controls


def check_dialog(res, source):
    fails = Failures()
    data = need(res, fails, RT_DIALOG, 1000, "dialog 1000")
    if data is None:
        return fails
    header, controls = parse_dialog(data)
    for field, want in DIALOG_HEADER.items():
        got = header.get(field)
        if field in ("style", "exStyle") and got != want:
            fails.append("dialog %s: got 0x%08X, expected 0x%08X" % (field, got, want))
        else:
            fails.expect("dialog %s" % field, got, want)
    fails.expect("number of controls", len(controls), len(DIALOG_CONTROLS))
    names = ("class", "id", "text", "x", "y", "cx", "cy", "style", "exStyle")
    for n, (ctl, want) in enumerate(zip(controls, DIALOG_CONTROLS), 1):
        fails.expect("control %d helpID" % n, ctl["helpID"], 0)
        fails.expect("control %d creation data" % n, ctl["extra"], 0)
        for name, g, w in zip(names, ctl["row"], want):
            shown = (lambda v: "0x%08X" % v) if name in ("style", "exStyle") else (lambda v: v)
            if g != w:
                fails.append("control %d %s: got %s, expected %s" % (n, name, shown(g), shown(w)))
    return fails


def parse_version_node(data, pos):
    """One VS_VERSIONINFO-style node: (key, value, children, end)."""
    length, value_length, vtype = struct.unpack_from("<HHH", data, pos)
    end = pos + length
    key, p = read_wstr(data, pos + 6)
    p = align4(p)
    if vtype == 1:
        value = data[p:p + 2 * value_length].decode("utf-16-le")
        p += 2 * value_length
    else:
        value = data[p:p + value_length]
        p += value_length
    children = []
    p = align4(p)
    while p < end:
        child = parse_version_node(data, p)
        children.append(child)
        p = align4(child[3])
    return key, value, children, end


def check_version(res, source):
    fails = Failures()
    data = need(res, fails, RT_VERSION, 1, "version resource 1")
    if data is None:
        return fails
    key, fixed, children, _ = parse_version_node(data, 0)
    fails.expect("version root key", key, "VS_VERSION_INFO")
    fields = ("dwSignature", "dwStrucVersion", "dwFileVersionMS", "dwFileVersionLS",
              "dwProductVersionMS", "dwProductVersionLS", "dwFileFlagsMask", "dwFileFlags",
              "dwFileOS", "dwFileType", "dwFileSubtype", "dwFileDateMS", "dwFileDateLS")
    if len(fixed) != 52:
        fails.append("VS_FIXEDFILEINFO has %d bytes" % len(fixed))
        return fails
    values = dict(zip(fields, struct.unpack("<13I", fixed)))
    for field, want in VERSION_FIXED.items():
        got = values[field]
        if got != want:
            fails.append("%s: got 0x%08X, expected 0x%08X" % (field, got, want))
    by_key = {c[0]: c for c in children}
    fails.expect("version blocks", sorted(by_key), ["StringFileInfo", "VarFileInfo"])
    sfi = by_key.get("StringFileInfo")
    if sfi:
        tables = {c[0]: c for c in sfi[2]}
        fails.expect("string tables", sorted(tables), [VERSION_STRINGS_BLOCK])
        table = tables.get(VERSION_STRINGS_BLOCK)
        got = {c[0]: c[1].rstrip("\0") for c in table[2]} if table else {}
        fails.expect("version string names", sorted(got), sorted(VERSION_STRINGS))
        for name, want in VERSION_STRINGS.items():
            if name in got:
                fails.expect("version string %s" % name, got[name], want)
    vfi = by_key.get("VarFileInfo")
    if vfi:
        var = {c[0]: c[1] for c in vfi[2]}
        raw = var.get("Translation", b"")
        fails.expect("Translation", struct.unpack("<HH", raw) if len(raw) == 4 else raw,
                     VERSION_TRANSLATION)
    return fails


def check_manifest(res, source):
    fails = Failures()
    fails.expect("manifest resources", [(n, res.langs(RT_MANIFEST, n)) for n in res.names(RT_MANIFEST)],
                 [(1, [LANG_EN_US])])
    data = res.get(RT_MANIFEST, 1)
    if data is None:
        return fails
    if source:
        with open(os.path.join(source, "res", "Quorvane.manifest"), "rb") as f:
            if f.read() != data:
                fails.append("manifest differs from res/Quorvane.manifest")
    try:
        root = ET.fromstring(data)
    except ET.ParseError as e:
        fails.append("manifest is not well-formed XML: %s" % e)
        return fails
    fails.expect("manifest root", root.tag, "{%s}assembly" % NS["v1"])
    fails.expect("manifestVersion", root.get("manifestVersion"), "1.0")
    for path, attr, want in MANIFEST_VALUES:
        found = root.findall(path, NS)
        if len(found) != 1:
            fails.append("%s: %d elements, expected 1" % (path, len(found)))
            continue
        got = found[0].get(attr) if attr else (found[0].text or "").strip()
        fails.expect("%s%s" % (path, "@" + attr if attr else ""), got, want)
    fails.expect("dependencies", len(root.findall("v1:dependency", NS)), 1)
    ids = [e.get("Id") for e in root.findall("compat:compatibility/compat:application/compat:supportedOS", NS)]
    fails.expect("supportedOS ids", ids, SUPPORTED_OS)
    desc = root.findall("v1:description", NS)
    text = (desc[0].text or "") if len(desc) == 1 else ""
    if not ("\n" not in text.strip() and "centre" in text and "window" in text and "hot key" in text):
        fails.append("description should be one line saying that windows are centred by hot key: %r" % text)
    return fails


def ico_images(path):
    """{size: bytes} of the images in an .ico file."""
    with open(path, "rb") as f:
        data = f.read()
    _, _, count = struct.unpack_from("<HHH", data, 0)
    images = {}
    for i in range(count):
        w, h, _, _, _, _, size, offset = struct.unpack_from("<BBBBHHII", data, 6 + 16 * i)
        images[w or 256] = data[offset:offset + size]
    return images


def check_icon(res, source):
    fails = Failures()
    data = need(res, fails, RT_GROUP_ICON, 102, "icon group 102")
    if data is None:
        return fails
    reserved, rtype, count = struct.unpack_from("<HHH", data, 0)
    fails.expect("icon group header", (reserved, rtype), (0, 1))
    entries = [struct.unpack_from("<BBBBHHIH", data, 6 + 14 * i) for i in range(count)]
    fails.expect("icon sizes", [e[0] or 256 for e in entries], ICON_SIZES)
    committed = ico_images(os.path.join(source, "res", "Quorvane.ico")) if source else {}
    for w, h, colors, res_b, planes, bits, size, nid in entries:
        side = w or 256
        label = "icon %d px" % side
        fails.expect("%s height" % label, h or 256, side)
        fails.expect("%s colours, reserved, planes, bits" % label, (colors, res_b, planes, bits), (0, 0, 1, 32))
        image = need(res, fails, RT_ICON, nid, "%s (RT_ICON %d)" % (label, nid))
        if image is None:
            continue
        fails.expect("%s size in the group" % label, size, len(image))
        if side in ICON_PNG_SIZES:
            if not fails.expect("%s stored as PNG" % label, image[:8], b"\x89PNG\r\n\x1a\n"):
                continue
            pw, ph, depth, ctype = struct.unpack_from(">IIBB", image, 16)
            fails.expect("%s PNG width, height, depth, colour type" % label,
                         (pw, ph, depth, ctype), (side, side, 8, 6))
        else:
            hdr = struct.unpack_from("<IiiHHI", image, 0)
            if not fails.expect("%s BITMAPINFOHEADER (size, w, 2h, planes, bits, BI_RGB)" % label,
                                hdr, (40, side, 2 * side, 1, 32, 0)):
                continue
            mask_row = (side + 31) // 32 * 4
            fails.expect("%s bytes" % label, len(image), 40 + side * side * 4 + mask_row * side)
            alpha = image[40 + 3:40 + side * side * 4:4]
            if not (0 in alpha and any(alpha)):
                fails.append("%s should have both transparent and drawn pixels" % label)
        if committed and committed.get(side) != image:
            fails.append("%s differs from res/Quorvane.ico" % label)
    return fails


GROUPS = {
    "strings": check_strings,
    "menu": check_menu,
    "dialog": check_dialog,
    "version": check_version,
    "manifest": check_manifest,
    "icon": check_icon,
}

# ------------------------------------------------------------- mutations --


def u16(text):
    return text.encode("utf-16-le")


# group, what is damaged, resource (type, name), bytes to find (or an
# offset into the resource), replacement, which occurrence inside the
# resource. Same length, so nothing else moves. These run without the
# source tree, so each damage has to be caught by the field checks
# themselves, not by the comparison with the committed files.
MUTATIONS = [
    ("strings", "caption one letter off", (RT_STRING, 7), u16("Quorvane"), u16("Quorvana"), 0),
    ("strings", "line break after 'by a' lost", (RT_STRING, 7), u16("by a\r\n`"), u16("by a  `"), 0),
    ("strings", "grave accent replaced", (RT_STRING, 7), u16("`/hide`"), u16("'/hide'"), 0),
    ("strings", "paragraph break halved", (RT_STRING, 7), u16(".\r\n\r\nIf"), u16(". \r\n If"), 0),
    ("strings", "error text of 120 changed", (RT_STRING, 8), u16("already"), u16("alreadY"), 0),
    ("strings", "string 102 given a text", (RT_STRING, 7), u16("Quorvane") + b"\0\0\0\0", u16("Quorvane") + b"\1\0A\0", 0),
    ("menu", "Use workarea checked", (RT_MENU, 103), b"\0\0i\0" + u16("Use"), b"\x08\0i\0" + u16("Use"), 0),
    ("menu", "Help gets command 107", (RT_MENU, 103), b"j\0" + u16("Help"), b"k\0" + u16("Help"), 0),
    ("menu", "About text changed", (RT_MENU, 103), u16("About..."), u16("About.. "), 0),
    ("menu", "separator greyed", (RT_MENU, 103), u16("windows\0") + b"\0\0", u16("windows\0") + b"\x01\0", 1),
    ("dialog", "system menu added", (RT_DIALOG, 1000), struct.pack("<I", 0x00C00AC8), struct.pack("<I", 0x00C80AC8), 0),
    ("dialog", "not topmost", (RT_DIALOG, 1000), struct.pack("<II", 8, 0x00C00AC8), struct.pack("<II", 0, 0x00C00AC8), 0),
    ("dialog", "bold font", (RT_DIALOG, 1000), struct.pack("<HHBB", 8, 400, 0, 1), struct.pack("<HHBB", 8, 700, 0, 1), 0),
    ("dialog", "Close no longer default", (RT_DIALOG, 1000), struct.pack("<I", S_DEFPUSH), struct.pack("<I", S_PUSH), 0),
    ("dialog", "title field in tab order", (RT_DIALOG, 1000), struct.pack("<I", S_READONLY), struct.pack("<I", S_READONLY | 0x10000), 0),
    ("dialog", "label not right-aligned", (RT_DIALOG, 1000), struct.pack("<II", WS_EX_RIGHT, S_LABEL), struct.pack("<II", 0, S_LABEL), 2),
    ("dialog", "width field one unit narrower", (RT_DIALOG, 1000), struct.pack("<hhhh", 155, 48, 49, 14), struct.pack("<hhhh", 155, 48, 48, 14), 0),
    ("dialog", "X field made static", (RT_DIALOG, 1000), struct.pack("<HH", 0xFFFF, EDIT), struct.pack("<HH", 0xFFFF, STATIC), 0),
    ("dialog", "label text changed", (RT_DIALOG, 1000), u16("Height:"), u16("Heigth:"), 0),
    ("dialog", "control id 1006 becomes 1007", (RT_DIALOG, 1000), struct.pack("<I", 1006), struct.pack("<I", 1007), 0),
    ("version", "file version revision", (RT_VERSION, 1), struct.pack("<II", VERSION_FIXED["dwFileVersionMS"], VERSION_FIXED["dwFileVersionLS"]), struct.pack("<II", VERSION_FIXED["dwFileVersionMS"], VERSION_FIXED["dwFileVersionLS"] - 1), 0),
    ("version", "product version minor", (RT_VERSION, 1), struct.pack("<I", VERSION_FIXED["dwProductVersionMS"]), struct.pack("<I", VERSION_FIXED["dwProductVersionMS"] + 1), 1),
    ("version", "FileVersion string", (RT_VERSION, 1), u16(VERSION_STRINGS["FileVersion"]), u16(VERSION_STRINGS["FileVersion"][:-1] + "9"), 0),
    ("version", "ProductVersion string", (RT_VERSION, 1), u16(VERSION_STRINGS["ProductVersion"]), u16(VERSION_STRINGS["ProductVersion"][::-1]), 1),
    ("version", "company name", (RT_VERSION, 1), u16("Tarnbrook"), u16("Tarnbrooc"), 0),
    ("version", "original file name", (RT_VERSION, 1), u16("Quorvane.exe"), u16("Quorvane.com"), 0),
    ("version", "description", (RT_VERSION, 1), u16("hotkey"), u16("hotkee"), 0),
    ("version", "string block language", (RT_VERSION, 1), u16("040904B0"), u16("040704B0"), 0),
    ("version", "translation code page", (RT_VERSION, 1), struct.pack("<HH", 0x0409, 1200), struct.pack("<HH", 0x0409, 1252), 0),
    ("manifest", "execution level", (RT_MANIFEST, 1), b"asInvoker", b"asInvokex", 0),
    ("manifest", "uiAccess", (RT_MANIFEST, 1), b'uiAccess="false"', b'uiAccess="fals "', 0),
    ("manifest", "common controls version", (RT_MANIFEST, 1), b'"6.0.0.0"', b'"5.8.0.0"', 0),
    ("manifest", "public key token", (RT_MANIFEST, 1), b"6595b64144ccf1df", b"6595b64144ccf1dd", 0),
    ("manifest", "DPI awareness", (RT_MANIFEST, 1), b"PerMonitorV2,PerMonitor", b"PerMonitorV1,PerMonitor", 0),
    ("manifest", "old DPI element", (RT_MANIFEST, 1), b"true/PM", b"true/pm", 0),
    ("manifest", "long path namespace", (RT_MANIFEST, 1), b"SMI/2016", b"SMI/2017", 1),
    ("manifest", "heap type namespace", (RT_MANIFEST, 1), b"SMI/2020", b"SMI/2016", 0),
    ("manifest", "heap type", (RT_MANIFEST, 1), b"SegmentHeap", b"SegmentHeaq", 0),
    ("manifest", "Windows 8.1 id", (RT_MANIFEST, 1), b"1f676c76", b"1f676c77", 0),
    ("manifest", "description", (RT_MANIFEST, 1), b"hot key", b"hotkey ", 0),
    ("manifest", "broken XML", (RT_MANIFEST, 1), b"</assembly>", b"</assembly ", 0),
    ("icon", "16 px image 24 bits", (RT_GROUP_ICON, 102), struct.pack("<BBBBHH", 16, 16, 0, 0, 1, 32), struct.pack("<BBBBHH", 16, 16, 0, 0, 1, 24), 0),
    ("icon", "24 px entry says 25", (RT_GROUP_ICON, 102), struct.pack("<BB", 24, 24), struct.pack("<BB", 25, 25), 0),
    ("icon", "256 px not PNG", (RT_ICON, 1), b"\x89PNG", b"\x89PNH", 0),
    ("icon", "32 px image not 32-bit", (RT_ICON, 5), struct.pack("<HH", 1, 32), struct.pack("<HH", 1, 24), 0),
]

# Damage that only the comparison with the committed files can see.
SOURCE_MUTATIONS = [
    ("icon", "one pixel of the 16 px image", (RT_ICON, 7), 40 + (8 * 16 + 8) * 4, b"\x00\x00\xff\xff", 0),
    ("manifest", "same XML, other bytes", (RT_MANIFEST, 1), b'<?xml version="1.0"', b"<?xml version='1.0'", 0),
]


def mutate(data, res, rtype_name, old, new, occurrence):
    if LANG_EN_US not in res.langs(*rtype_name):
        return None
    off, size = res.span(*rtype_name)
    region = data[off:off + size]
    if isinstance(old, int):
        at = old
        if at + len(new) > size or region[at:at + len(new)] == new:
            return None
    else:
        assert len(old) == len(new), "mutation must keep the length"
        at = -1
        for _ in range(occurrence + 1):
            at = region.find(old, at + 1)
            if at < 0:
                return None
    out = bytearray(data)
    out[off + at:off + at + len(new)] = new
    return bytes(out)


def run_mutations(data, source):
    fails = Failures()
    res = Resources(data)
    for group, check in GROUPS.items():
        clean = check(res, source)
        if clean:
            fails.append("group %s fails on the undamaged exe: %s" % (group, clean[0]))
    if not source:
        fails.append("mutations need --source")
        return fails
    runs = [(m, None) for m in MUTATIONS] + [(m, source) for m in SOURCE_MUTATIONS]
    for (group, what, where, old, new, occurrence), tree in runs:
        damaged = mutate(data, res, where, old, new, occurrence)
        if damaged is None:
            fails.append("%s / %s: bytes to damage not found in resource %s" % (group, what, where))
            continue
        caught = GROUPS[group](Resources(damaged), tree)
        if not caught:
            fails.append("%s / %s: the damage went unnoticed" % (group, what))
        else:
            print("caught %-8s %-32s -> %s" % (group, what, caught[0]))
    return fails


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("group", choices=sorted(GROUPS) + ["mutations"])
    ap.add_argument("exe")
    ap.add_argument("--source", help="source tree, for res/Quorvane.ico and res/Quorvane.manifest")
    args = ap.parse_args()
    with open(args.exe, "rb") as f:
        data = f.read()
    if args.group == "mutations":
        fails = run_mutations(data, args.source)
    else:
        fails = GROUPS[args.group](Resources(data), args.source)
    for line in fails:
        print("FAIL " + line)
    print("%s: %s" % (args.group, "FAILED" if fails else "ok"))
    return 1 if fails else 0


if __name__ == "__main__":
    sys.exit(main())
