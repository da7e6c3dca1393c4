#!/usr/bin/env python3
"""The Windows program under Wine with COM1 on a serial port whose device never answers (a
UART with nothing on its line, /dev/ttyS0 unless --device says otherwise): once it has
opened the port and its reader waits there, WM_CLOSE must end it with 0 within a few
seconds, as it does with a pty behind the port. A machine without such a port skips the
test, saying so.
"""
import argparse
import os
import shutil
import subprocess
import sys
import time

from wine_end_to_end import Failure, deadline_after, end_wine, skip_without, start_xvfb, started_with_lines, wait_line, wine_environment

# How long the program may take to end after WM_CLOSE: under Wine it ends in about 2 s,
# with a pty behind the port as with a UART.
END_LIMIT_S = 5


def usable_port(device):
    """Why the device cannot stand behind COM1 here, or None when it can."""
    try:
        fd = os.open(device, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
    except OSError as e:
        return "%s cannot be opened (%s)" % (device, e.strerror)
    os.close(fd)
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--prefix", required=True)
    parser.add_argument("--program", required=True)
    parser.add_argument("--reg-tool", required=True)
    parser.add_argument("--device", default="/dev/ttyS0")
    args = parser.parse_args()
    skip = skip_without()
    if skip:
        print(skip)
        return 77
    why = usable_port(args.device)
    if why is not None:
        print("SKIP: no serial port without a device on this machine: " + why)
        return 77

    left = deadline_after(120)
    prefix = os.path.abspath(args.prefix)
    xvfb, display = start_xvfb()
    env = wine_environment(prefix, display)
    quiet = dict(stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    server = None
    children = []
    try:
        shutil.rmtree(prefix, ignore_errors=True)
        os.makedirs(os.path.dirname(prefix), exist_ok=True)
        subprocess.run(["wineboot", "-i"], env=env, timeout=max(left(), 1), **quiet)
        subprocess.run(["wine", "reg", "add", r"HKLM\Software\Wine\Ports", "/v", "COM1", "/d", args.device, "/f"],
                       env=env, check=True, timeout=max(left(), 1), **quiet)
        subprocess.run(["wine", args.reg_tool, "add", r"HKCU\SOFTWARE\Orvane\Tamblor", "/v", "comport", "/d",
                        "COM1:", "/f"], env=env, check=True, timeout=max(left(), 1), **quiet)
        # COM1 follows the Ports key once Wine starts again (its device manager writes the link).
        subprocess.run(["wineserver", "-k"], env=env, **quiet)
        subprocess.run(["wineserver", "-w"], env=env, **quiet)
        server = subprocess.Popen(["wineserver", "-f", "-p"], env=env, **quiet)
        subprocess.run(["wine", "reg", "query", r"HKLM\Software\Wine\Ports"], env=env, timeout=max(left(), 1),
                       **quiet)
        # Wine's device manager writes the link as it starts, maybe after the query returns.
        link_path = os.path.join(prefix, "dosdevices", "com1")
        link = None
        while left() > 0:
            link = os.readlink(link_path) if os.path.islink(link_path) else None
            if link == args.device:
                break
            time.sleep(0.1)
        else:
            raise Failure("COM1 is %s, not %s" % (link, args.device))

        program, lines = started_with_lines([args.program], dict(env, QUILLON_TRACE="1"), children, "stderr")

        def opened(line):
            if "Communications Error" in line or "no such port" in line:
                raise Failure("the port was not opened: " + line)
            return "is open" in line
        print("open: " + wait_line(lines, opened, left, "the line that says the port is open").strip())
        wait_line(lines, lambda l: l.startswith("### CommWatchdog started"), left, "the watchdog's start")
        subprocess.run(["wine", "taskkill", "/im", os.path.basename(args.program)], env=env,
                       timeout=max(left(), 1), **quiet)
        asked = time.monotonic()
        try:
            code = program.wait(timeout=END_LIMIT_S)
        except subprocess.TimeoutExpired:
            raise Failure("the program did not end within %d s of WM_CLOSE" % END_LIMIT_S)
        print("close: ended with %d after %.1f s" % (code, time.monotonic() - asked))
        if code != 0:
            raise Failure("the program ended with %d after WM_CLOSE" % code)
        print("PASS: a port whose device never answers does not hold up the exit")
        return 0
    except (Failure, subprocess.SubprocessError, OSError) as e:
        print("FAIL: %s" % e)
        return 1
    finally:
        end_wine(env, children, server, xvfb)


if __name__ == "__main__":
    sys.exit(main())
