#!/usr/bin/env python3
"""The Windows program types every printable ASCII character on the us, de, fr and ch
keyboard layouts, under Wine: a private Xvfb (with -noreset, or it drops the layout when its
last client goes), a fresh Wine prefix, COM9 on a pty. For each layout the X server gets it
with setxkbmap (Wine takes its layout from the X server's when a process starts), then the
test's EDIT window and quillon.exe start, the device end sends the 95 characters and a line
feed, and the window must hold exactly those characters and the Return.
"""
import argparse
import os
import pty
import shutil
import subprocess
import sys
import tty

from wine_end_to_end import Failure, deadline_after, end_wine, greeting_of, skip_without, start_xvfb, started_with_lines, wait_line, wine_environment

LAYOUTS = ["us", "de", "fr", "ch"]
PRINTABLE = bytes(range(0x20, 0x7F))


def shown(text):
    """The text as the EDIT window prints it."""
    return text.replace("\\", "\\\\").replace("\r", "\\r").replace("\n", "\\n")


def one_layout(layout, args, env, master, left):
    quiet = dict(stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run(["setxkbmap", "-display", env["DISPLAY"], "-layout", layout], check=True,
                   timeout=max(left(), 1), **quiet)
    children = []
    try:
        _, window_lines = started_with_lines([args.edit_window], env, children, "stdout")
        wait_line(window_lines, lambda l: l == "focus", left, layout + ": the window's focus")
        _, program_lines = started_with_lines([args.program], dict(env, QUILLON_TRACE="1"), children,
                                                    "stderr")
        greeting = greeting_of(master, left)
        if b"hello\r\n\r\n" not in greeting:
            raise Failure("%s: the device got %r, not the greeting" % (layout, greeting))
        wait_line(program_lines, lambda l: l.startswith("### CommWatchdog started"), left,
                  layout + ": the watchdog's start")

        os.write(master, PRINTABLE + b"\n")
        line = wait_line(window_lines, lambda l: l.startswith("text ") and l.endswith("\\r\\n"), left,
                         layout + ": the Return after the characters")
        got, expected = line[len("text "):], shown(PRINTABLE.decode() + "\r\n")
        if got != expected:
            missing = "".join(c for c in PRINTABLE.decode() if shown(c) not in got)
            raise Failure("%s: the window holds %r, not %r (missing: %r)" % (layout, got, expected, missing))
        print("%s: all %d characters typed" % (layout, len(PRINTABLE)))

        subprocess.run(["wine", "taskkill", "/im", os.path.basename(args.program)], env=env,
                       timeout=max(left(), 1), **quiet)
        subprocess.run(["wine", "taskkill", "/im", os.path.basename(args.edit_window)], env=env,
                       timeout=max(left(), 1), **quiet)
        for child in children:
            child.wait(timeout=max(left(), 1))
    finally:
        for child in children:
            if child.poll() is None:
                child.kill()
                child.wait()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--prefix", required=True)
    parser.add_argument("--program", required=True)
    parser.add_argument("--edit-window", required=True)
    args = parser.parse_args()
    skip = skip_without("setxkbmap")
    if skip:
        print(skip)
        return 77

    left = deadline_after(150)
    prefix = os.path.abspath(args.prefix)
    xvfb, display = start_xvfb("-noreset")
    env = wine_environment(prefix, display)
    quiet = dict(stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    master, slave = pty.openpty()
    tty.setraw(master)
    server = None
    try:
        shutil.rmtree(prefix, ignore_errors=True)
        os.makedirs(os.path.dirname(prefix), exist_ok=True)
        subprocess.run(["wineboot", "-i"], env=env, timeout=max(left(), 1), **quiet)
        for entry in ([r"HKLM\SOFTWARE\Orvane\Tamblor", "/v", "comport", "/d", "COM9:"],
                      [r"HKLM\SOFTWARE\Orvane\Tamblor", "/v", "sendcharbychar", "/t", "REG_DWORD", "/d", "1"]):
            subprocess.run(["wine", "reg", "add"] + entry + ["/f"], env=env, check=True, timeout=max(left(), 1),
                           **quiet)
        subprocess.run(["wineserver", "-k"], env=env, **quiet)
        subprocess.run(["wineserver", "-w"], env=env, **quiet)
        # COM9 is the pty, linked as the test runner links its ports (COM1 is Wine's, which it
        # links anew at each start); our own server sends
        # its output to /dev/null.
        link = os.path.join(prefix, "dosdevices", "com9")
        if os.path.lexists(link):
            os.remove(link)
        os.symlink(os.ttyname(slave), link)
        server = subprocess.Popen(["wineserver", "-f", "-p"], env=env, **quiet)
        for layout in LAYOUTS:
            one_layout(layout, args, env, master, left)
        print("PASS: every printable character on " + ", ".join(LAYOUTS))
        return 0
    except (Failure, subprocess.SubprocessError) as e:
        print("FAIL: %s" % e)
        return 1
    finally:
        end_wine(env, [], server, xvfb)
        os.close(master)
        os.close(slave)


if __name__ == "__main__":
    sys.exit(main())
