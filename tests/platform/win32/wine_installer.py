#!/usr/bin/env python3
"""The Windows installer under Wine, in the Windows tests' prefix: a silent install for the
user, files, Start menu entry, start at login and the entry of the Apps list where Windows
looks for them; an update while Quillon runs waits for it to end, replaces the program,
keeps the start at login as the user left it and starts Quillon again; an uninstall while
it runs closes it and removes all it made, folder and all, and leaves the user's settings.
"""
import argparse
import glob
import hashlib
import os
import re
import subprocess
import sys
import shutil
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
    def run(self, *args, timeout=60):
        with tempfile.TemporaryFile() as out:
            try:
                done = subprocess.run(["wine"] + list(args), env=self.env, stdout=out, stderr=subprocess.DEVNULL,
                                      timeout=timeout)
            except subprocess.TimeoutExpired:
                raise Failure("%s did not end within %d s" % (" ".join(args), timeout))
            out.seek(0)
            done.stdout = out.read().decode(errors="replace")
        return done

    def start(self, *args, stderr=subprocess.DEVNULL):
        return subprocess.Popen(["wine"] + list(args), env=self.env, stdout=subprocess.DEVNULL, stderr=stderr)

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


def wait_for(condition, seconds=30):
    end = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > end:
            return False
        time.sleep(0.2)
    return True


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--prefix", required=True)
    parser.add_argument("--installer", required=True)
    parser.add_argument("--bin", required=True, help="the folder of the quillon.exe the installer holds")
    parser.add_argument("--source", required=True)
    args = parser.parse_args()
    prefix = os.path.abspath(args.prefix)
    with open(os.path.join(args.source, "debian", "changelog")) as f:
        version = re.match(r"quillon \(([^)-]+)", f.readline()).group(1)
    with open(os.path.join(args.source, "debian", "copyright")) as f:
        holder = re.sub(r"^Copyright:\s*[-0-9, ]*", "", next(l for l in f if l.startswith("Copyright:"))).strip()
    with open(os.path.join(args.source, "packaging", "windows", "README-windows.txt"), "rb") as f:
        readme = f.read().replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")
    wine = Wine(prefix)

    # Wine's processes of this prefix running that image, as Linux sees them (Wine's tasklist
    # lists nothing): Wine gives each the Windows path of its program as its command line.
    def processes(image):
        count = 0
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                with open("/proc/%s/cmdline" % pid, "rb") as f:
                    words = f.read().decode(errors="replace").split("\0")[:2]
                with open("/proc/%s/environ" % pid, "rb") as f:
                    ours = ("WINEPREFIX=" + prefix).encode() in f.read().split(b"\0")
            except OSError:
                continue
            # Until Wine has started it, the loader's command line names the program second.
            if ours and image in (re.split(r"[\\/]", word)[-1].lower() for word in words):
                count += 1
        return count

    try:
        check(wine.run("reg", "add", SETTINGS, "/v", "comport", "/t", "REG_SZ", "/d", "COM7:", "/f").returncode == 0,
              "the user's settings are there before the install")

        check(wine.run(args.installer, "/S").returncode == 0, "a silent install ends with 0")
        folder = install_folder(prefix)
        check(folder is not None, "it installs into the user's Programs folder")
        for name in FILES:
            check(os.path.isfile(os.path.join(folder, name)), name + " is installed")
        with open(os.path.join(folder, "README-windows.txt"), "rb") as f:
            check(f.read() == readme, "README-windows.txt is installed with CRLF line ends")
        check(bool(shortcut(prefix)), "the Start menu has Quillon")
        check("quillon.exe" in wine.value(RUN, "Quillon"), "Quillon starts at login")
        check("uninstall.exe" in wine.value(UNINSTALL, "UninstallString"), "Windows lists the uninstaller")
        check(re.search(r"Publisher\s+REG_SZ\s+%s\s*$" % re.escape(holder), wine.value(UNINSTALL, "Publisher"), re.M),
              "the Apps list names the publisher, " + holder)
        check(re.search(r"DisplayVersion\s+REG_SZ\s+%s\s*$" % re.escape(version),
                        wine.value(UNINSTALL, "DisplayVersion"), re.M), "the Apps list shows version " + version)
        size = re.search(r"EstimatedSize\s+REG_DWORD\s+0x([0-9a-f]+)", wine.value(UNINSTALL, "EstimatedSize"), re.I)
        installed_kb = sum(os.path.getsize(os.path.join(folder, name)) for name in FILES) / 1024
        check(size is not None and abs(int(size.group(1), 16) - installed_kb) < 4,
              "the Apps list gives the size, %d kB" % installed_kb)

        # The user unticks the start at login; an older Quillon runs when the update comes.
        wine.run("reg", "delete", RUN, "/v", "Quillon", "/f")
        program_path = os.path.join(folder, "quillon.exe")
        with open(program_path, "ab") as f:
            f.write(b"an older build")
        # Started up: it has tried the port (COM7, absent), so its window is there.
        debug_output = tempfile.TemporaryFile()
        program = wine.start(program_path, stderr=debug_output)

        def said(text):
            debug_output.seek(0)
            return text in debug_output.read().decode(errors="replace")

        check(wait_for(lambda: said("COM7")) and program.poll() is None, "the installed program runs")
        code = wine.run(args.installer, "/S").returncode
        check(code == 0, "an update while it runs ends with 0 (%d)" % code)
        try:
            code = program.wait(timeout=30)
        except subprocess.TimeoutExpired:
            program.kill()
            raise Failure("the running program was not closed by the update")
        check(code == 0, "the running program was closed and ended with 0")
        check(digest(program_path) == digest(os.path.join(args.bin, "quillon.exe")), "the update replaced quillon.exe")
        check(not wine.has_value(RUN, "Quillon"), "the update keeps Quillon from starting at login, as the user chose")
        check(wait_for(lambda: processes("quillon.exe") == 1), "the update started Quillon again")

        # Uninstalling as the Apps list does: the uninstaller runs on from a copy of itself.
        check(wine.run(os.path.join(folder, "uninstall.exe"), "/S").returncode == 0, "a silent uninstall ends with 0")
        check(wait_for(lambda: processes("au_.exe") == 0, 60), "the uninstaller ends")
        check(wait_for(lambda: processes("quillon.exe") == 0, 10), "the uninstall closed the running Quillon")
        left = sorted(os.listdir(folder)) if os.path.isdir(folder) else []
        check(not os.path.exists(folder), "the uninstall leaves no file and no folder %s" % (left or ""))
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
        wine.close()
        folder = install_folder(prefix)
        if folder:
            shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
