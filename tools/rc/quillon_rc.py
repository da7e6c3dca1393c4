#!/usr/bin/env python3
"""Resource compiler: turns a Windows .rc script into a C++ source holding each resource in
its Win32 binary form, with the directory that platform/wince/resource.h describes.

    quillon_rc.py SCRIPT.rc -o OUT.cpp [-I DIR] [--module-name NAME] [--symbol SYMBOL]

Understands the part of the .rc language a small program needs: #include, #define, #ifdef,
#ifndef, #if defined(...), #else, #endif, #pragma code_page; STRINGTABLE, MENU, ACCELERATORS,
DIALOG (with STYLE, EXSTYLE, CAPTION, FONT, CLASS, MENU), ICON and BITMAP. Every name is an
ordinal. Anything it does not understand is an error with the file and line, never a guess.
"""

import argparse
import os
import re
import struct
import sys

# ---- the constants <windows.h> would give rc.exe ----
CONSTANTS = {
    # window styles
    "WS_OVERLAPPED": 0x00000000, "WS_POPUP": 0x80000000, "WS_CHILD": 0x40000000,
    "WS_MINIMIZE": 0x20000000, "WS_VISIBLE": 0x10000000, "WS_DISABLED": 0x08000000,
    "WS_CLIPSIBLINGS": 0x04000000, "WS_CLIPCHILDREN": 0x02000000, "WS_MAXIMIZE": 0x01000000,
    "WS_CAPTION": 0x00C00000, "WS_BORDER": 0x00800000, "WS_DLGFRAME": 0x00400000,
    "WS_VSCROLL": 0x00200000, "WS_HSCROLL": 0x00100000, "WS_SYSMENU": 0x00080000,
    "WS_THICKFRAME": 0x00040000, "WS_GROUP": 0x00020000, "WS_TABSTOP": 0x00010000,
    "WS_MINIMIZEBOX": 0x00020000, "WS_MAXIMIZEBOX": 0x00010000,
    # extended window styles (WS_EX_CAPTIONOKBTN is the Windows CE one)
    "WS_EX_DLGMODALFRAME": 0x00000001, "WS_EX_TOPMOST": 0x00000008,
    "WS_EX_TOOLWINDOW": 0x00000080, "WS_EX_WINDOWEDGE": 0x00000100,
    "WS_EX_CLIENTEDGE": 0x00000200, "WS_EX_CONTEXTHELP": 0x00000400,
    "WS_EX_STATICEDGE": 0x00020000, "WS_EX_CAPTIONOKBTN": 0x80000000,
    # dialog styles
    "DS_ABSALIGN": 0x01, "DS_SYSMODAL": 0x02, "DS_3DLOOK": 0x04, "DS_FIXEDSYS": 0x08,
    "DS_NOFAILCREATE": 0x10, "DS_LOCALEDIT": 0x20, "DS_SETFONT": 0x40, "DS_MODALFRAME": 0x80,
    "DS_NOIDLEMSG": 0x100, "DS_SETFOREGROUND": 0x200, "DS_CONTROL": 0x400, "DS_CENTER": 0x800,
    "DS_CENTERMOUSE": 0x1000, "DS_CONTEXTHELP": 0x2000,
    # buttons
    "BS_PUSHBUTTON": 0x0, "BS_DEFPUSHBUTTON": 0x1, "BS_CHECKBOX": 0x2, "BS_AUTOCHECKBOX": 0x3,
    "BS_RADIOBUTTON": 0x4, "BS_3STATE": 0x5, "BS_AUTO3STATE": 0x6, "BS_GROUPBOX": 0x7,
    "BS_AUTORADIOBUTTON": 0x9, "BS_LEFTTEXT": 0x20, "BS_LEFT": 0x100, "BS_RIGHT": 0x200,
    "BS_CENTER": 0x300, "BS_TOP": 0x400, "BS_BOTTOM": 0x800, "BS_VCENTER": 0xC00,
    "BS_MULTILINE": 0x2000, "BS_NOTIFY": 0x4000, "BS_FLAT": 0x8000,
    # edit boxes
    "ES_LEFT": 0x0, "ES_CENTER": 0x1, "ES_RIGHT": 0x2, "ES_MULTILINE": 0x4,
    "ES_UPPERCASE": 0x8, "ES_LOWERCASE": 0x10, "ES_PASSWORD": 0x20, "ES_AUTOVSCROLL": 0x40,
    "ES_AUTOHSCROLL": 0x80, "ES_NOHIDESEL": 0x100, "ES_OEMCONVERT": 0x400,
    "ES_READONLY": 0x800, "ES_WANTRETURN": 0x1000, "ES_NUMBER": 0x2000,
    # statics
    "SS_LEFT": 0x0, "SS_CENTER": 0x1, "SS_RIGHT": 0x2, "SS_ICON": 0x3, "SS_BLACKRECT": 0x4,
    "SS_GRAYRECT": 0x5, "SS_WHITERECT": 0x6, "SS_BLACKFRAME": 0x7, "SS_GRAYFRAME": 0x8,
    "SS_WHITEFRAME": 0x9, "SS_SIMPLE": 0xB, "SS_LEFTNOWORDWRAP": 0xC, "SS_BITMAP": 0xE,
    "SS_NOPREFIX": 0x80, "SS_NOTIFY": 0x100, "SS_CENTERIMAGE": 0x200,
    # combo boxes and list boxes
    "CBS_SIMPLE": 0x1, "CBS_DROPDOWN": 0x2, "CBS_DROPDOWNLIST": 0x3,
    "CBS_OWNERDRAWFIXED": 0x10, "CBS_AUTOHSCROLL": 0x40, "CBS_OEMCONVERT": 0x80,
    "CBS_SORT": 0x100, "CBS_HASSTRINGS": 0x200, "CBS_NOINTEGRALHEIGHT": 0x400,
    "CBS_DISABLENOSCROLL": 0x800, "CBS_UPPERCASE": 0x2000, "CBS_LOWERCASE": 0x4000,
    "LBS_NOTIFY": 0x1, "LBS_SORT": 0x2,
    # dialog command ids
    "IDOK": 1, "IDCANCEL": 2, "IDABORT": 3, "IDRETRY": 4, "IDIGNORE": 5, "IDYES": 6, "IDNO": 7,
    # virtual keys that accelerators name
    "VK_BACK": 0x08, "VK_TAB": 0x09, "VK_RETURN": 0x0D, "VK_ESCAPE": 0x1B, "VK_SPACE": 0x20,
    "VK_PRIOR": 0x21, "VK_NEXT": 0x22, "VK_END": 0x23, "VK_HOME": 0x24, "VK_LEFT": 0x25,
    "VK_UP": 0x26, "VK_RIGHT": 0x27, "VK_DOWN": 0x28, "VK_INSERT": 0x2D, "VK_DELETE": 0x2E,
}
CONSTANTS.update({"VK_F%d" % n: 0x6F + n for n in range(1, 25)})

WS_CHILD_VISIBLE = CONSTANTS["WS_CHILD"] | CONSTANTS["WS_VISIBLE"]

RT_BITMAP, RT_ICON, RT_MENU, RT_DIALOG, RT_STRING, RT_ACCELERATOR, RT_GROUP_ICON = 2, 3, 4, 5, 6, 9, 14

CONTROL_CLASSES = {"button": 0x80, "edit": 0x81, "static": 0x82, "listbox": 0x83,
                   "scrollbar": 0x84, "combobox": 0x85}

# Control statements with a text: class and default style (rc.exe adds WS_CHILD|WS_VISIBLE).
TEXT_CONTROLS = {
    "LTEXT": ("static", ["SS_LEFT", "WS_GROUP"]),
    "RTEXT": ("static", ["SS_RIGHT", "WS_GROUP"]),
    "CTEXT": ("static", ["SS_CENTER", "WS_GROUP"]),
    "PUSHBUTTON": ("button", ["BS_PUSHBUTTON", "WS_TABSTOP"]),
    "DEFPUSHBUTTON": ("button", ["BS_DEFPUSHBUTTON", "WS_TABSTOP"]),
    "CHECKBOX": ("button", ["BS_CHECKBOX", "WS_TABSTOP"]),
    "AUTOCHECKBOX": ("button", ["BS_AUTOCHECKBOX", "WS_TABSTOP"]),
    "RADIOBUTTON": ("button", ["BS_RADIOBUTTON"]),
    "AUTORADIOBUTTON": ("button", ["BS_AUTORADIOBUTTON"]),
    "STATE3": ("button", ["BS_3STATE", "WS_TABSTOP"]),
    "AUTO3STATE": ("button", ["BS_AUTO3STATE", "WS_TABSTOP"]),
    "GROUPBOX": ("button", ["BS_GROUPBOX"]),
}
# Control statements without a text.
ID_CONTROLS = {
    "EDITTEXT": ("edit", ["ES_LEFT", "WS_BORDER", "WS_TABSTOP"]),
    "COMBOBOX": ("combobox", ["CBS_SIMPLE", "WS_TABSTOP"]),
    "LISTBOX": ("listbox", ["LBS_NOTIFY", "WS_BORDER"]),
}

MEMORY_OPTIONS = {"DISCARDABLE", "MOVEABLE", "FIXED", "PURE", "IMPURE", "PRELOAD", "LOADONCALL"}

MENU_OPTIONS = {"GRAYED": 0x1, "INACTIVE": 0x2, "CHECKED": 0x8, "MENUBARBREAK": 0x20,
                "MENUBREAK": 0x40, "HELP": 0x4000}
MF_POPUP, MF_END = 0x10, 0x80

ACCEL_FLAGS = {"VIRTKEY": 0x01, "NOINVERT": 0x02, "SHIFT": 0x04, "CONTROL": 0x08, "ALT": 0x10}


class RcError(Exception):
    pass


# ---- preprocessing ----

class Preprocessor:
    def __init__(self, include_dirs):
        self.include_dirs = include_dirs
        self.defines = {}

    def defined(self, name):
        return name in self.defines or name in CONSTANTS

    def run(self, path):
        """The script's lines with directives applied, as (file, line, text)."""
        with open(path, encoding="utf-8-sig") as f:
            text = f.read()
        text = strip_comments(text)
        out = []
        stack = []  # (active, taken) per open conditional
        active = True
        for number, line in enumerate(text.split("\n"), 1):
            where = "%s:%d" % (path, number)
            stripped = line.strip()
            if not stripped.startswith("#"):
                if active:
                    out.append((where, line))
                continue
            m = re.match(r"#\s*(\w+)\s*(.*)$", stripped)
            if not m:
                raise RcError("%s: unreadable directive" % where)
            directive, rest = m.group(1), m.group(2).strip()
            if directive in ("ifdef", "ifndef"):
                cond = self.defined(rest) == (directive == "ifdef")
                stack.append((active, active and cond))
                active = active and cond
            elif directive == "if":
                dm = re.fullmatch(r"(!?)\s*defined\s*\(?\s*(\w+)\s*\)?", rest)
                if dm:
                    cond = self.defined(dm.group(2)) != bool(dm.group(1))
                elif re.fullmatch(r"\d+", rest):
                    cond = int(rest) != 0
                else:
                    raise RcError("%s: only #if defined(NAME) and #if NUMBER are understood" % where)
                stack.append((active, active and cond))
                active = active and cond
            elif directive == "else":
                if not stack:
                    raise RcError("%s: #else without #if" % where)
                outer, taken = stack[-1]
                active = outer and not taken
                stack[-1] = (outer, True)
            elif directive == "endif":
                if not stack:
                    raise RcError("%s: #endif without #if" % where)
                active = stack.pop()[0]
            elif not active:
                continue
            elif directive == "define":
                dm = re.match(r"(\w+)\s*(.*)$", rest)
                if not dm:
                    raise RcError("%s: unreadable #define" % where)
                self.defines[dm.group(1)] = (dm.group(2).strip(), where)
            elif directive == "undef":
                self.defines.pop(rest, None)
            elif directive == "include":
                if rest.startswith("<"):
                    continue  # the system's headers: their constants are built in
                im = re.fullmatch(r'"([^"]+)"', rest)
                if not im:
                    raise RcError("%s: unreadable #include" % where)
                self.include(im.group(1), os.path.dirname(path), where)
            elif directive == "pragma":
                continue  # code_page and the like: the script is read as UTF-8
            else:
                raise RcError("%s: directive #%s is not understood" % (where, directive))
        if stack:
            raise RcError("%s: #if without #endif" % path)
        return out

    def include(self, name, here, where):
        for d in [here] + self.include_dirs:
            candidate = os.path.join(d, name)
            if os.path.exists(candidate):
                if not candidate.endswith((".h", ".hpp")):
                    raise RcError("%s: only headers can be included" % where)
                # A header gives #defines only; anything else in it is ignored, as rc.exe does.
                self.run(candidate)
                return
        raise RcError("%s: cannot find %s" % (where, name))


def strip_comments(text):
    """Removes // and /* */ comments outside strings, keeping line numbers."""
    out, i, n = [], 0, len(text)
    while i < n:
        c = text[i]
        if c == '"':
            j = i + 1
            while j < n and text[j] != "\n":
                if text[j] == '"':
                    if j + 1 < n and text[j + 1] == '"':
                        j += 2
                        continue
                    break
                if text[j] == "\\":
                    j += 1
                j += 1
            out.append(text[i:j + 1])
            i = j + 1
        elif text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            if j < 0:
                raise RcError("unterminated comment")
            out.append("\n" * text.count("\n", i, j))
            i = j + 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


# ---- tokens ----

TOKEN_RE = re.compile(r"""
    \s+ |
    (?P<string>L?"(?:[^"\\\n]|\\.|"")*") |
    (?P<number>0[xX][0-9A-Fa-f]+[lLuU]*|\d+[lLuU]*) |
    (?P<name>[A-Za-z_][A-Za-z0-9_]*) |
    (?P<punct>[,|&()+\-*/~{}])
""", re.VERBOSE)


class Token:
    def __init__(self, kind, value, where):
        self.kind, self.value, self.where = kind, value, where

    def __repr__(self):
        return "%s %r" % (self.kind, self.value)


def tokenize(lines):
    tokens = []
    for where, line in lines:
        pos = 0
        while pos < len(line):
            m = TOKEN_RE.match(line, pos)
            if not m:
                raise RcError("%s: unexpected %r" % (where, line[pos]))
            pos = m.end()
            kind = m.lastgroup
            if kind is None:
                continue
            value = m.group(kind)
            if kind == "name" and value in ("BEGIN", "END"):
                kind, value = "punct", "{" if value == "BEGIN" else "}"
            tokens.append(Token(kind, value, where))
    return tokens


def unquote(token):
    s = token.value
    if s.startswith("L"):
        s = s[1:]
    s = s[1:-1]
    out, i = [], 0
    escapes = {"n": "\n", "t": "\t", "r": "\r", "a": "\a", "\\": "\\", '"': '"', "0": "\0"}
    while i < len(s):
        c = s[i]
        if c == '"' and s[i + 1:i + 2] == '"':
            out.append('"')
            i += 2
        elif c == "\\" and i + 1 < len(s):
            e = s[i + 1]
            if e == "x":
                m = re.match(r"[0-9A-Fa-f]{1,4}", s[i + 2:])
                if not m:
                    raise RcError("%s: bad \\x escape" % token.where)
                out.append(chr(int(m.group(0), 16)))
                i += 2 + len(m.group(0))
                continue
            if e not in escapes:
                raise RcError("%s: unknown escape \\%s" % (token.where, e))
            out.append(escapes[e])
            i += 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


class Parser:
    def __init__(self, tokens, pp):
        self.tokens, self.pos, self.pp = tokens, 0, pp
        self.resolving = set()

    # -- token access --
    def peek(self, offset=0):
        i = self.pos + offset
        return self.tokens[i] if i < len(self.tokens) else None

    def where(self):
        t = self.peek()
        return t.where if t else "end of script"

    def next(self):
        t = self.peek()
        if t is None:
            raise RcError("unexpected end of script")
        self.pos += 1
        return t

    def at(self, value):
        t = self.peek()
        return t is not None and t.kind in ("punct", "name") and t.value == value

    def accept(self, value):
        if self.at(value):
            self.pos += 1
            return True
        return False

    def expect(self, value):
        if not self.accept(value):
            raise RcError("%s: expected %s" % (self.where(), value))

    def comma(self):
        return self.accept(",")

    def string(self):
        t = self.next()
        if t.kind != "string":
            raise RcError("%s: expected a quoted text" % t.where)
        return unquote(t)

    # -- expressions --
    def name_value(self, t):
        name = t.value
        if name in self.pp.defines:
            if name in self.resolving:
                raise RcError("%s: %s is defined in terms of itself" % (t.where, name))
            body, where = self.pp.defines[name]
            sub = Parser(tokenize([(where, body)]), self.pp)
            sub.resolving = self.resolving | {name}
            value = sub.expression()
            if sub.peek() is not None:
                raise RcError("%s: %s is not a number" % (where, name))
            return value
        if name in CONSTANTS:
            return CONSTANTS[name]
        raise RcError("%s: %s is not defined" % (t.where, name))

    def primary(self):
        t = self.next()
        if t.kind == "number":
            return int(t.value.rstrip("lLuU"), 0)
        if t.kind == "name":
            return self.name_value(t)
        if t.kind == "punct" and t.value == "(":
            v = self.expression()
            self.expect(")")
            return v
        if t.kind == "punct" and t.value == "-":
            return -self.primary()
        if t.kind == "punct" and t.value == "~":
            return ~self.primary() & 0xFFFFFFFF
        if t.kind == "punct" and t.value == "+":
            return self.primary()
        raise RcError("%s: expected a number" % t.where)

    def term(self):
        v = self.primary()
        while self.at("*") or self.at("/"):
            op = self.next().value
            rhs = self.primary()
            v = v * rhs if op == "*" else int(v / rhs)
        return v

    def additive(self):
        v = self.term()
        while self.at("+") or self.at("-"):
            op = self.next().value
            rhs = self.term()
            v = v + rhs if op == "+" else v - rhs
        return v

    def expression(self):
        v = self.additive()
        while self.at("|") or self.at("&"):
            op = self.next().value
            rhs = self.additive()
            v = (v | rhs) if op == "|" else (v & rhs)
        return v

    def style(self, base=0):
        """A style expression: terms joined by |, where NOT term clears bits."""
        v = base
        while True:
            if self.accept("NOT"):
                v &= ~self.additive() & 0xFFFFFFFF
            else:
                v |= self.additive() & 0xFFFFFFFF
            if not self.accept("|"):
                return v & 0xFFFFFFFF

    def ordinal(self, what):
        where = self.where()
        v = self.expression()
        if not 0 <= v <= 0xFFFF:
            raise RcError("%s: %s %d is not an ordinal" % (where, what, v))
        return v

    def control_id(self):
        where = self.where()
        v = self.expression()
        if v == -1:
            return 0xFFFF
        if not 0 <= v <= 0xFFFF:
            raise RcError("%s: control id %d out of range" % (where, v))
        return v

    def short(self):
        where = self.where()
        v = self.expression()
        if not -32768 <= v <= 32767:
            raise RcError("%s: %d does not fit a dialog coordinate" % (where, v))
        return v

    def skip_memory_options(self):
        while self.peek() is not None and self.peek().kind == "name" and self.peek().value in MEMORY_OPTIONS:
            self.pos += 1

    # -- the script --
    def script(self, base_dir):
        resources = []  # (type, id, bytes)
        icons = []
        while self.peek() is not None:
            t = self.peek()
            if self.accept("STRINGTABLE"):
                self.skip_memory_options()
                self.string_table(resources)
                continue
            if self.accept("LANGUAGE"):
                self.expression()
                self.comma()
                self.expression()
                continue
            where = t.where
            rid = self.ordinal("resource id")
            kind = self.next()
            if kind.kind != "name":
                raise RcError("%s: expected a resource type" % kind.where)
            self.skip_memory_options()
            k = kind.value
            if k == "MENU":
                resources.append((RT_MENU, rid, self.menu()))
            elif k == "ACCELERATORS":
                resources.append((RT_ACCELERATOR, rid, self.accelerators()))
            elif k == "DIALOG":
                resources.append((RT_DIALOG, rid, self.dialog()))
            elif k == "ICON":
                icons.append((rid, os.path.join(base_dir, self.string()), where))
            elif k == "BITMAP":
                resources.append((RT_BITMAP, rid, read_bitmap(os.path.join(base_dir, self.string()), where)))
            else:
                raise RcError("%s: resource type %s is not understood" % (kind.where, k))
        resources.extend(icon_resources(icons))
        return resources

    def string_table(self, resources):
        self.expect("{")
        strings = {}
        while not self.accept("}"):
            where = self.where()
            sid = self.ordinal("string id")
            self.comma()
            if sid in strings:
                raise RcError("%s: string %d given twice" % (where, sid))
            strings[sid] = self.string()
        bundles = {}
        for sid, text in strings.items():
            bundles.setdefault((sid >> 4) + 1, {})[sid & 15] = text
        for block, members in bundles.items():
            data = bytearray()
            for i in range(16):
                units = utf16(members.get(i, ""))
                data += struct.pack("<H", len(units) // 2) + units
            existing = [r for r in resources if r[0] == RT_STRING and r[1] == block]
            if existing:
                raise RcError("strings of bundle %d are split over two STRINGTABLEs" % block)
            resources.append((RT_STRING, block, bytes(data)))

    def menu(self):
        data = bytearray(struct.pack("<HH", 0, 0))
        self.menu_items(data, top=True)
        return bytes(data)

    def menu_items(self, data, top=False):
        self.expect("{")
        items = []  # (flags, id or None, text, children bytes)
        while not self.accept("}"):
            where = self.where()
            if self.accept("POPUP"):
                text = self.string()
                flags = self.menu_options()
                sub = bytearray()
                self.menu_items(sub)
                items.append((flags | MF_POPUP, None, text, bytes(sub)))
            elif self.accept("MENUITEM"):
                if self.accept("SEPARATOR"):
                    items.append((0, 0, "", b""))
                    continue
                text = self.string()
                self.comma()
                cid = self.ordinal("command id")
                items.append((self.menu_options(), cid, text, b""))
            else:
                raise RcError("%s: expected POPUP or MENUITEM" % where)
        if not items:
            raise RcError("%s: an empty menu" % self.where())
        for n, (flags, cid, text, sub) in enumerate(items):
            if n == len(items) - 1:
                flags |= MF_END
            data += struct.pack("<H", flags)
            if cid is not None:
                data += struct.pack("<H", cid)
            data += utf16(text) + b"\0\0" + sub

    def menu_options(self):
        flags = 0
        while self.comma() or (self.peek() is not None and self.peek().kind == "name"
                               and self.peek().value in MENU_OPTIONS):
            t = self.next()
            if t.value not in MENU_OPTIONS:
                raise RcError("%s: unknown menu option %s" % (t.where, t.value))
            flags |= MENU_OPTIONS[t.value]
        return flags

    def accelerators(self):
        self.expect("{")
        entries = []
        while not self.accept("}"):
            t = self.peek()
            if t.kind == "string":
                text = unquote(self.next())
                if len(text) == 2 and text[0] == "^":
                    key, from_char = ord(text[1].upper()) - 0x40, True
                elif len(text) == 1:
                    key, from_char = ord(text), True
                else:
                    raise RcError("%s: an accelerator key is one character or ^X" % t.where)
            else:
                key, from_char = self.ordinal("key"), False
            self.expect(",")
            cid = self.ordinal("command id")
            flags, typed = 0, None
            while self.comma():
                o = self.next()
                if o.value == "ASCII":
                    typed = "ASCII"
                elif o.value in ACCEL_FLAGS:
                    flags |= ACCEL_FLAGS[o.value]
                    if o.value == "VIRTKEY":
                        typed = "VIRTKEY"
                else:
                    raise RcError("%s: unknown accelerator option %s" % (o.where, o.value))
            if typed is None and not from_char:
                raise RcError("%s: a numeric key needs ASCII or VIRTKEY" % t.where)
            if flags & (ACCEL_FLAGS["SHIFT"] | ACCEL_FLAGS["CONTROL"]) and not flags & ACCEL_FLAGS["VIRTKEY"]:
                raise RcError("%s: SHIFT and CONTROL need VIRTKEY" % t.where)
            if from_char and flags & ACCEL_FLAGS["VIRTKEY"] and chr(key).isalpha():
                key = ord(chr(key).upper())
            entries.append([flags, key, cid])
        if not entries:
            raise RcError("%s: an empty accelerator table" % self.where())
        entries[-1][0] |= 0x80
        return b"".join(struct.pack("<HHHH", f, k, c, 0) for f, k, c in entries)

    def dialog(self):
        x = self.short(); self.expect(",")
        y = self.short(); self.expect(",")
        cx = self.short(); self.expect(",")
        cy = self.short()
        style = None
        exstyle = 0
        caption = None
        font = None
        menu = None
        cls = None
        while not self.at("{"):
            t = self.next()
            if t.value == "STYLE":
                style = self.style()
            elif t.value == "EXSTYLE":
                exstyle = self.style()
            elif t.value == "CAPTION":
                caption = self.string()
            elif t.value == "FONT":
                size = self.expression()
                self.expect(",")
                font = (size, self.string())
            elif t.value == "MENU":
                menu = self.ordinal("menu id")
            elif t.value == "CLASS":
                cls = self.string()
            elif t.value in ("LANGUAGE",):
                self.expression(); self.expect(","); self.expression()
            elif t.value in ("CHARACTERISTICS", "VERSION"):
                self.expression()
            else:
                raise RcError("%s: dialog statement %s is not understood" % (t.where, t.value))
        # As rc.exe: without STYLE a popup with border and system menu; CAPTION adds the
        # caption; FONT adds DS_SETFONT.
        if style is None:
            style = CONSTANTS["WS_POPUP"] | CONSTANTS["WS_BORDER"] | CONSTANTS["WS_SYSMENU"]
        if caption is not None:
            style |= CONSTANTS["WS_CAPTION"]
        if font is not None:
            style |= CONSTANTS["DS_SETFONT"]
        controls = self.controls()
        data = bytearray(struct.pack("<IIHhhhh", style, exstyle, len(controls), x, y, cx, cy))
        data += sz_or_ord(menu) + sz_or_ord(cls) + utf16(caption or "") + b"\0\0"
        if style & CONSTANTS["DS_SETFONT"]:
            if font is None:
                raise RcError("DS_SETFONT without a FONT statement")
            data += struct.pack("<H", font[0]) + utf16(font[1]) + b"\0\0"
        for c in controls:
            while len(data) % 4:
                data += b"\0"
            data += c
        return bytes(data)

    def controls(self):
        self.expect("{")
        out = []
        while not self.accept("}"):
            t = self.next()
            k = t.value
            if k in TEXT_CONTROLS or k == "ICON":
                text = self.control_text()
                self.expect(",")
                cid = self.control_id(); self.expect(",")
                x = self.short(); self.expect(",")
                y = self.short()
                if k == "ICON":
                    cls, base = "static", ["SS_ICON"]
                    cx = cy = 0
                    if self.comma():
                        cx = self.short(); self.expect(",")
                        cy = self.short()
                else:
                    cls, base = TEXT_CONTROLS[k]
                    self.expect(",")
                    cx = self.short(); self.expect(",")
                    cy = self.short()
                style, exstyle = self.control_styles(base)
            elif k in ID_CONTROLS:
                text = ""
                cid = self.control_id(); self.expect(",")
                x = self.short(); self.expect(",")
                y = self.short(); self.expect(",")
                cx = self.short(); self.expect(",")
                cy = self.short()
                cls, base = ID_CONTROLS[k]
                style, exstyle = self.control_styles(base)
            elif k == "CONTROL":
                text = self.control_text(); self.expect(",")
                cid = self.control_id(); self.expect(",")
                cls = self.string().lower(); self.expect(",")
                style = self.style(WS_CHILD_VISIBLE); self.expect(",")
                x = self.short(); self.expect(",")
                y = self.short(); self.expect(",")
                cx = self.short(); self.expect(",")
                cy = self.short()
                exstyle = self.style() if self.comma() else 0
            else:
                raise RcError("%s: control statement %s is not understood" % (t.where, k))
            item = bytearray(struct.pack("<IIhhhhH", style, exstyle, x, y, cx, cy, cid))
            item += sz_or_ord(CONTROL_CLASSES.get(cls, cls))
            item += sz_or_ord(text)
            item += struct.pack("<H", 0)
            out.append(bytes(item))
        return out

    def control_text(self):
        t = self.peek()
        if t.kind == "string":
            return self.string()
        return self.ordinal("control text")  # an icon or bitmap named by number

    def control_styles(self, base):
        style = WS_CHILD_VISIBLE
        for name in base:
            style |= CONSTANTS[name]
        exstyle = 0
        if self.comma():
            style = self.style(style)
            if self.comma():
                exstyle = self.style()
        return style, exstyle


def utf16(text):
    return text.encode("utf-16-le")


def sz_or_ord(value):
    if value is None or value == "":
        return b"\0\0"
    if isinstance(value, int):
        return struct.pack("<HH", 0xFFFF, value)
    return utf16(value) + b"\0\0"


# ---- pictures ----

def read_file(path, where):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError as e:
        raise RcError("%s: cannot read %s: %s" % (where, path, e.strerror))


def read_bitmap(path, where):
    data = read_file(path, where)
    if len(data) < 54 or data[:2] != b"BM":
        raise RcError("%s: %s is not a BMP file" % (where, path))
    return data[14:]  # a DIB: the file header goes


def icon_resources(icons):
    """RT_GROUP_ICON and RT_ICON resources; icon images are numbered 1, 2, ... in order."""
    out = []
    next_id = 1
    for rid, path, where in icons:
        data = read_file(path, where)
        if len(data) < 6:
            raise RcError("%s: %s is not an ICO file" % (where, path))
        reserved, kind, count = struct.unpack_from("<HHH", data, 0)
        if reserved != 0 or kind != 1 or count == 0 or len(data) < 6 + 16 * count:
            raise RcError("%s: %s is not an ICO file" % (where, path))
        group = bytearray(struct.pack("<HHH", 0, 1, count))
        for i in range(count):
            w, h, colors, res, planes, bits, size, offset = struct.unpack_from("<BBBBHHII", data, 6 + 16 * i)
            if offset + size > len(data):
                raise RcError("%s: %s is truncated" % (where, path))
            group += struct.pack("<BBBBHHIH", w, h, colors, res, planes, bits, size, next_id)
            out.append((RT_ICON, next_id, data[offset:offset + size]))
            next_id += 1
        out.append((RT_GROUP_ICON, rid, bytes(group)))
    return out


# ---- output ----

def emit(resources, module_name, symbol, source):
    seen = set()
    for t, i, _ in resources:
        if (t, i) in seen:
            raise RcError("resource type %d id %d given twice" % (t, i))
        seen.add((t, i))
    resources = sorted(resources, key=lambda r: (r[0], r[1]))
    lines = [
        "// Generated by tools/rc/quillon_rc.py from %s. Do not edit." % source,
        '#include "platform/wince.h"',
        "",
        "namespace {",
        "",
    ]
    for t, i, data in resources:
        lines.append("alignas(4) const BYTE kRes_%d_%d[] = {" % (t, i))
        for k in range(0, len(data), 16):
            lines.append("    " + ", ".join("0x%02x" % b for b in data[k:k + 16]) + ",")
        lines.append("};")
    lines.append("")
    lines.append("const QUILLON_RESOURCE_ENTRY kEntries[] = {")
    for t, i, data in resources:
        lines.append("    {%d, %d, kRes_%d_%d, %d}," % (t, i, t, i, len(data)))
    lines.append("};")
    lines.append("")
    lines.append("}  // namespace")
    lines.append("")
    lines.append("extern const QUILLON_RESOURCE_MODULE %s;" % symbol)
    lines.append("const QUILLON_RESOURCE_MODULE %s = {QUILLON_RESOURCE_MAGIC, %d, kEntries, \"%s\"};"
                 % (symbol, len(resources), module_name))
    return "\n".join(lines) + "\n"


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("script")
    ap.add_argument("-o", "--output", required=True)
    ap.add_argument("-I", "--include", action="append", default=[])
    ap.add_argument("--module-name", default="quillon")
    ap.add_argument("--symbol", default="g_QuillonModule")
    args = ap.parse_args(argv)
    try:
        pp = Preprocessor(args.include)
        lines = pp.run(args.script)
        parser = Parser(tokenize(lines), pp)
        resources = parser.script(os.path.dirname(os.path.abspath(args.script)))
        text = emit(resources, args.module_name, args.symbol, os.path.basename(args.script))
    except RcError as e:
        sys.stderr.write("quillon_rc: %s\n" % e)
        return 1
    tmp = args.output + ".tmp"
    with open(tmp, "w") as f:
        f.write(text)
    os.replace(tmp, args.output)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
