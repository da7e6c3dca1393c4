#!/usr/bin/env python3
"""The program folders' include check, on the real tree and on scratch copies of it.

    program_includes_test.py CHECK ROOT FOLDER...

The real tree passes. A copy with an include planted in a real source fails, and the
message names the file, the line and the include; includes that stay inside the program's
folders or name the platform API or the standard library pass.
"""

import os
import shutil
import subprocess
import sys
import tempfile


def run(check, root, folders):
    return subprocess.run([sys.executable, check, root] + folders, capture_output=True, text=True)


def plant(root, rel, line_number, text):
    path = os.path.join(root, rel)
    with open(path, encoding="utf-8") as f:
        lines = f.readlines()
    lines.insert(line_number - 1, text + "\n")
    with open(path, "w", encoding="utf-8") as f:
        f.writelines(lines)


def main():
    check, root, folders = sys.argv[1], sys.argv[2], sys.argv[3:]
    failures = []

    def expect(what, ok):
        if not ok:
            failures.append(what)

    real = run(check, root, folders)
    expect("the tree passes (%d: %s)" % (real.returncode, real.stderr.strip()),
           real.returncode == 0 and real.stderr == "")

    climbs = [
        ("shell/mainwnd.cpp", '#include "../platform/linux/keys/keyout.h"'),
        ("keys/typist.h", '  #  include <../platform/qt/windows.h>'),
        ("settings/settings.cpp", '#include "settings/../platform/linux/registry/registry_keys.cpp"'),
        ("serial/port.cpp", '#include "..\\platform\\win32\\serial.cpp"'),
        ("resources/quillon.rc", '#include "../platform/wince.h"'),
    ]
    for rel, include in climbs:
        with tempfile.TemporaryDirectory() as scratch:
            for folder in folders:
                shutil.copytree(os.path.join(root, folder), os.path.join(scratch, folder))
            plant(scratch, rel, 3, include)
            result = run(check, scratch, folders)
            named = "%s:3: #include " % rel
            expect("%s in %s fails naming it (%d: %s)" % (include, rel, result.returncode,
                                                         result.stderr.strip()),
                   result.returncode == 1 and named in result.stderr
                   and include.split("include", 1)[1].strip() in result.stderr
                   and len(result.stderr.strip().splitlines()) == 1)

    with tempfile.TemporaryDirectory() as scratch:
        for folder in folders:
            shutil.copytree(os.path.join(root, folder), os.path.join(scratch, folder))
        for line in ('#include "platform/wince.h"', '#include "keys/typist.h"',
                     "#include <vector>", '#include "resource.h"', "// see ../platform/linux",
                     '#include "keys/..typist.h"'):
            plant(scratch, "shell/mainwnd.cpp", 3, line)
        result = run(check, scratch, folders)
        expect("includes that climb nowhere pass (%d: %s)" % (result.returncode,
                                                              result.stderr.strip()),
               result.returncode == 0)

    for failure in failures:
        print("FAILED: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
