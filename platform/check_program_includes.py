#!/usr/bin/env python3
"""The program folders' includes, checked before their sources compile.

    check_program_includes.py ROOT FOLDER...

A program folder sees platform/wince.h, the program's folders and the standard library, and
no backend (platform/layers.cmake). An include relative to the including file slips past
that: "../platform/linux/keys/keyout.h" from shell/ finds the Linux backend's header in the source
tree. So any include with a '..' in its path, in any source, header or resource script under
ROOT/FOLDER, is an error; each is reported as FILE:LINE with the include, and the exit
status is 1 if there was one.
"""

import os
import re
import sys

SOURCE_SUFFIXES = (".c", ".cc", ".cpp", ".cxx", ".h", ".hh", ".hpp", ".inl", ".rc")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]*)[>"]')


def climbs(path):
    return ".." in re.split(r"[/\\]", path)


def check_file(root, rel):
    errors = []
    with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            m = INCLUDE.match(line)
            if m and climbs(m.group(2)):
                close = ">" if m.group(1) == "<" else '"'
                errors.append("%s:%d: #include %s%s%s climbs out of %s/ with '..': a program "
                              "folder includes platform/wince.h, the program's folders by name "
                              "(keys/typist.h) and the standard library only"
                              % (rel, number, m.group(1), m.group(2), close,
                                 rel.split("/")[0]))
    return errors


def main(argv):
    if len(argv) < 3:
        print("usage: check_program_includes.py ROOT FOLDER...", file=sys.stderr)
        return 2
    root, folders = argv[1], argv[2:]
    errors = []
    for folder in folders:
        if not os.path.isdir(os.path.join(root, folder)):
            print("check_program_includes: no folder %s in %s" % (folder, root), file=sys.stderr)
            return 2
        for top, dirs, files in os.walk(os.path.join(root, folder)):
            dirs.sort()
            for name in sorted(files):
                if name.endswith(SOURCE_SUFFIXES):
                    rel = os.path.relpath(os.path.join(top, name), root).replace(os.sep, "/")
                    errors += check_file(root, rel)
    for error in errors:
        print(error, file=sys.stderr)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
