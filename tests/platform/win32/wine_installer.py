#!/usr/bin/env python3
"""The Windows installer under Wine, in the Windows tests' prefix: a silent install for the
user, files, Start menu entry, start at login and the uninstall entry where Windows looks for
them; a second install while Quillon runs closes it first; a silent uninstall removes all it
made and leaves the user's settings.
"""
import argparse
import glob
import os
import subprocess
import sys
import tempfile
import time

SETTINGS = r"HKCU\SOFTWARE\Orvane\Tamblor"
RUN = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Run"
UNINSTALL = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Quillon"
FILES = ["quillon.exe", "quillon-reg.exe", "README-windows.txt", "LICENSE", "uninstall.exe"]


class Failure(Exception):
    pass


class Wine:
    def __init__(self, prefix):
        self.env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
        self.prefix = prefix
        # Our own wineserver, so its output goes nowhere; every wine below joins it.
        self.server = subprocess.Popen(["wineserver", "-f", "-p"], env=self.env, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)

    # The output goes through a file: Wine's services inherit a pipe and keep it open.
    def run(self, *args, timeout=120):
        with tempfile.TemporaryFile() as out:
            done = subprocess.run(["wine"] + list(args), env=self.env, stdout=out, stderr=subprocess.DEVNULL,
                                  timeout=timeout)
            out.seek(0)
            done.stdout = out.read().decode(errors="replace")
        return done

    def start(self, *args):
        return subprocess.Popen(["wine"] + list(args), env=self.env, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)

    def has_value(self, key, name):
        return self.run("reg", "query", key, "/v", name).returncode == 0

    def value(self, key, name):
        return self.run("reg", "query", key, "/v", name).stdout

    def close(self):
        subprocess.run(["wineserver", "-k"], env=self.env, stderr=subprocess.DEVNULL)
        self.server.wait()


def check(condition, what):
    if not condition:
        raise Failure(what)
    print("ok: " + what)


def install_folder(prefix):
    found = glob.glob(os.path.join(prefix, "drive_c", "users", "*", "AppData", "Local", "Programs", "Quillon"))
    return found[0] if found else None


def shortcut(prefix):
    return glob.glob(os.path.join(prefix, "drive_c", "users", "*", "AppData", "Roaming", "Microsoft", "Windows",
                                  "Start Menu", "Programs", "Quillon.lnk"))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--prefix", required=True)
    parser.add_argument("--installer", required=True)
    args = parser.parse_args()
    prefix = os.path.abspath(args.prefix)
    wine = Wine(prefix)
    try:
        check(wine.run("reg", "add", SETTINGS, "/v", "comport", "/t", "REG_SZ", "/d", "COM7:", "/f").returncode == 0,
              "the user's settings are there before the install")

        check(wine.run(args.installer, "/S").returncode == 0, "a silent install ends with 0")
        folder = install_folder(prefix)
        check(folder is not None, "it installs into the user's Programs folder")
        for name in FILES:
            check(os.path.isfile(os.path.join(folder, name)), name + " is installed")
        check(bool(shortcut(prefix)), "the Start menu has Quillon")
        check("quillon.exe" in wine.value(RUN, "Quillon"), "Quillon starts at login")
        check("uninstall.exe" in wine.value(UNINSTALL, "UninstallString"), "Windows lists the uninstaller")

        program = wine.start(os.path.join(folder, "quillon.exe"))
        end = time.monotonic() + 30
        while time.monotonic() < end and "QUILLON" not in wine.run("cmd", "/c", "tasklist").stdout.upper():
            time.sleep(0.2)
        check(program.poll() is None, "the installed program runs")
        check(wine.run(args.installer, "/S").returncode == 0, "a second install while it runs ends with 0")
        try:
            code = program.wait(timeout=30)
        except subprocess.TimeoutExpired:
            program.kill()
            raise Failure("the running program was not closed by the second install")
        check(code == 0, "the running program was closed and ended with 0")

        windows_folder = wine.run("winepath", "-w", folder).stdout.strip()
        result = wine.run(os.path.join(folder, "uninstall.exe"), "/S", "_?=" + windows_folder)
        check(result.returncode == 0, "a silent uninstall ends with 0")
        for name in FILES[:-1]:
            check(not os.path.exists(os.path.join(folder, name)), name + " is removed")
        check(not shortcut(prefix), "the Start menu entry is removed")
        check(not wine.has_value(RUN, "Quillon"), "the start at login is removed")
        check(wine.run("reg", "query", UNINSTALL).returncode != 0, "the uninstall entry is removed")
        check("COM7:" in wine.value(SETTINGS, "comport"), "the user's settings stay")
        wine.run("reg", "delete", SETTINGS, "/f")
        return 0
    except Failure as failure:
        sys.stderr.write("wine_installer: FAILED: %s\n" % failure)
        return 1
    finally:
        folder = install_folder(prefix)
        if folder:
            for name in FILES:
                path = os.path.join(folder, name)
                if os.path.exists(path):
                    os.remove(path)
        wine.close()


if __name__ == "__main__":
    sys.exit(main())
