#!/usr/bin/env python3
"""The Windows program end to end under Wine: a private Xvfb, a fresh Wine prefix, COM1 on a
pty, the test's own EDIT window holding the focus, then quillon.exe. The device end of the
pty must see the greeting at 19200 8N1, a scan sent from it must arrive in the window, a
second start must hand over to the first and leave the focus in the window (the next scan
arrives there too), a hang-up of the pty must be reported, the port tried again and its
link, which now leads nowhere, reported as no such port, and WM_CLOSE must end the program
with 0.

The line's settings are the machine's (HKLM), as an administrator would set them; the user
set the port with quillon-reg before the first start, as the README suggests. The program
takes the machine's settings that the user's key lacks, and quillon-reg shows them there.
"""
import argparse
import os
import pty
import queue
import select
import shutil
import subprocess
import sys
import termios
import threading
import time
import tty

# Letters with and without Shift, digits, and punctuation with and without Shift.
SCAN = b"Quillon-4711/@;\n"
TYPED = "Quillon-4711/@;\\r\\n"  # as the window prints it: LF presses Return
AGAIN = b"again\n"


class Failure(Exception):
    pass


def deadline_after(seconds):
    end = time.monotonic() + seconds
    return lambda: end - time.monotonic()


def start_xvfb(*options):
    r, w = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1024x768x24", "-nolisten", "tcp"] +
                            list(options), pass_fds=[w], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(w)
    left = deadline_after(20)
    number = b""
    while left() > 0 and not number.endswith(b"\n"):
        ready, _, _ = select.select([r], [], [], max(left(), 0))
        if not ready:
            break
        chunk = os.read(r, 64)
        if not chunk:
            break
        number += chunk
    os.close(r)
    if not number.strip():
        xvfb.kill()
        raise Failure("Xvfb did not start")
    return xvfb, ":" + number.decode().strip()


def skip_without(*extra):
    """The line to skip with when Wine, Xvfb or one of the extra tools is not installed, or
    None when they all are."""
    for tool in ("wine", "wineboot", "wineserver", "Xvfb") + extra:
        if shutil.which(tool) is None:
            return "SKIP: %s is not installed (scripts/install-deps windows installs it)" % tool
    return None


def wine_environment(prefix, display):
    """The environment of a Wine run in that prefix on that X display, never on Wayland."""
    env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=",
               DISPLAY=display)
    env.pop("WAYLAND_DISPLAY", None)
    return env


def lines_of(stream, into):
    for raw in iter(stream.readline, b""):
        into.put(raw.decode(errors="replace").rstrip("\r\n"))
    into.put(None)


def wait_line(lines, predicate, left, what):
    while left() > 0:
        try:
            line = lines.get(timeout=max(left(), 0.01))
        except queue.Empty:
            break
        if line is None:
            raise Failure(what + ": the program ended first")
        if predicate(line):
            return line
    raise Failure(what + ": not seen in time")


def started_with_lines(command, env, children, stream):
    """Starts a Wine program; its lines on stream ("stdout" or "stderr") come into the
    queue returned beside it, None once the program has ended."""
    pipes = {"stdout": subprocess.PIPE, "stderr": subprocess.DEVNULL} if stream == "stdout" else \
        {"stdout": subprocess.DEVNULL, "stderr": subprocess.PIPE}
    process = subprocess.Popen(["wine"] + command, env=env, **pipes)
    children.append(process)
    lines = queue.Queue()
    threading.Thread(target=lines_of, args=(getattr(process, stream), lines), daemon=True).start()
    return process, lines


def end_wine(env, children, server, xvfb):
    """Ends the prefix's wineserver and the programs started in it (killed after 10 s), then
    the server's own process and the display."""
    subprocess.run(["wineserver", "-k"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for child in children:
        try:
            child.wait(timeout=10)
        except subprocess.TimeoutExpired:
            child.kill()
    if server:
        server.wait()
    xvfb.kill()
    xvfb.wait()


def greeting_of(master, left):
    """What the device end reads until the greeting has come, or the time is up."""
    got = b""
    while b"hello\r\n\r\n" not in got and left() > 0:
        ready, _, _ = select.select([master], [], [], min(max(left(), 0), 1))
        if ready:
            got += os.read(master, 256)
    return got


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--prefix", required=True)
    parser.add_argument("--program", required=True)
    parser.add_argument("--edit-window", required=True)
    parser.add_argument("--reg-tool", required=True)
    args = parser.parse_args()
    skip = skip_without()
    if skip:
        print(skip)
        return 77

    left = deadline_after(150)
    prefix = os.path.abspath(args.prefix)
    xvfb, display = start_xvfb()
    env = wine_environment(prefix, display)
    quiet = dict(stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    master, slave = pty.openpty()
    tty.setraw(master)
    device = os.ttyname(slave)
    server = None
    children = []
    try:
        shutil.rmtree(prefix, ignore_errors=True)
        os.makedirs(os.path.dirname(prefix), exist_ok=True)
        subprocess.run(["wineboot", "-i"], env=env, timeout=max(left(), 1), **quiet)
        for entry in ([r"HKLM\Software\Wine\Ports", "/v", "COM1", "/d", device],
                      [r"HKLM\SOFTWARE\Orvane\Tamblor", "/v", "baudrate", "/t", "REG_DWORD", "/d", "19200"],
                      [r"HKLM\SOFTWARE\Orvane\Tamblor", "/v", "sendcharbychar", "/t", "REG_DWORD", "/d", "1"]):
            subprocess.run(["wine", "reg", "add"] + entry + ["/f"], env=env, check=True, timeout=max(left(), 1),
                           **quiet)
        subprocess.run(["wine", args.reg_tool, "add", r"HKLM\SOFTWARE\Orvane\Tamblor", "/v", "comport", "/d", "COM1:",
                        "/f"], env=env, check=True, timeout=max(left(), 1), **quiet)
        # COM1 follows the Ports key once Wine starts again (its device manager writes the
        # link); our own server sends its output (the object table a pty hang-up makes it
        # print) to /dev/null.
        subprocess.run(["wineserver", "-k"], env=env, **quiet)
        subprocess.run(["wineserver", "-w"], env=env, **quiet)
        server = subprocess.Popen(["wineserver", "-f", "-p"], env=env, **quiet)
        subprocess.run(["wine", "reg", "query", r"HKLM\Software\Wine\Ports"], env=env, timeout=max(left(), 1),
                       **quiet)
        link = os.readlink(os.path.join(prefix, "dosdevices", "com1"))
        if link != device:
            raise Failure("COM1 is %s, not the pty %s" % (link, device))

        _, window_lines = started_with_lines([args.edit_window], env, children, "stdout")
        wait_line(window_lines, lambda l: l == "focus", left, "the window's focus")
        program, program_lines = started_with_lines([args.program], dict(env, QUILLON_TRACE="1"), children,
                                                    "stderr")
        greeting = greeting_of(master, left)
        if greeting != b"hello\r\n\r\n":
            raise Failure("the device got %r, not the greeting" % greeting)
        attrs = termios.tcgetattr(slave)
        cflag, ispeed, ospeed = attrs[2], attrs[4], attrs[5]
        line = "%s %s%s%s" % (
            "19200" if ispeed == termios.B19200 and ospeed == termios.B19200 else "speed %d/%d" % (ispeed, ospeed),
            "8" if cflag & termios.CSIZE == termios.CS8 else "?",
            "E" if cflag & termios.PARENB else "N",
            "2" if cflag & termios.CSTOPB else "1")
        print("device: greeting seen, line " + line)
        if line != "19200 8N1":
            raise Failure("the line is %s, not 19200 8N1" % line)

        # Typing starts only once the program has hidden its window and the focus is back.
        wait_line(program_lines, lambda l: l.startswith("### CommWatchdog started"), left, "the watchdog's start")
        os.write(master, SCAN)
        text = wait_line(window_lines, lambda l: l.startswith("text ") and TYPED in l, left, "the scan in the window")
        print("window: " + text)

        # The machine's settings became the user's, which quillon-reg shows under HKLM's name.
        shown = subprocess.run(["wine", args.reg_tool, "query", r"HKLM\SOFTWARE\Orvane\Tamblor", "/v", "baudrate"],
                               env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                               timeout=max(left(), 1)).stdout
        print("quillon-reg: " + " ".join(shown.split()))
        if "HKEY_CURRENT_USER\\SOFTWARE\\Orvane\\Tamblor" not in shown or "0x4b00" not in shown:
            raise Failure("the user's key does not hold the machine's settings")
        # A file that names HKEY_LOCAL_MACHINE is imported into the user's key.
        with open(os.path.join(prefix, "drive_c", "ports.reg"), "w", newline="\r\n") as f:
            f.write('Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\Drivers\\Ports]\n'
                    '"COM4:"="\\\\\\\\.\\\\COM12"\n')
        subprocess.run(["wine", args.reg_tool, "import", "C:\\ports.reg"], env=env, check=True,
                       timeout=max(left(), 1), **quiet)
        imported = subprocess.run(["wine", "reg", "query", r"HKCU\Drivers\Ports", "/v", "COM4:"], env=env,
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                                  timeout=max(left(), 1)).stdout
        print("quillon-reg import: " + " ".join(imported.split()))
        if "\\\\.\\COM12" not in imported:
            raise Failure("the imported value is not in the user's key")
        # A second start hands over to the running one and ends with 0.
        second = subprocess.run(["wine", args.program], env=env, timeout=max(left(), 1), **quiet)
        if second.returncode != 0 or program.poll() is not None:
            raise Failure("a second start ended with %d, the first %s" %
                          (second.returncode, "runs" if program.poll() is None else "ended"))
        print("second start: handed over, exit code 0")
        os.write(master, AGAIN)

        def arrived_in_focus(line):
            if line == "blur":
                raise Failure("the second start took the focus from the window")
            return line.startswith("text ") and line.endswith(TYPED + "again\\r\\n")
        wait_line(window_lines, arrived_in_focus, left, "the scan after the second start")
        print("second start: the focus stayed, the next scan arrived")

        # The device goes away: the reader reports it, and the watchdog tries the port again.
        # COM1's link then leads nowhere; it is pointed at a path that never exists, since
        # the pty's own path may soon name another program's pty.
        link = os.path.join(prefix, "dosdevices", "com1")
        os.remove(link)
        os.symlink(os.path.join(prefix, "no-such-tty"), link)
        os.close(master)
        os.close(slave)
        master = slave = None
        report = wait_line(program_lines, lambda l: l.startswith("Communications Error"), left, "the hang-up's report")
        wait_line(program_lines, lambda l: "CommWatchdog trying to open comm port" in l, left, "the watchdog's retry")

        def no_such_port(line):
            if "Setting comm." in line or "Comms. State" in line:
                raise Failure("the port whose link leads nowhere was opened: %s" % line)
            return "no such port" in line
        gone = wait_line(program_lines, no_such_port, left, "the report of the port that is gone")
        print("hang-up: reported (%s), the watchdog tries the port again: %s" % (report.strip(), gone.strip()))

        # Closed as Windows closes a program (WM_CLOSE to its window): it ends with 0, its
        # watchdog and reader parked.
        subprocess.run(["wine", "taskkill", "/im", os.path.basename(args.program)], env=env,
                       timeout=max(left(), 1), **quiet)
        try:
            code = program.wait(timeout=max(left(), 1))
        except subprocess.TimeoutExpired:
            raise Failure("the program did not end after WM_CLOSE")
        if code != 0:
            raise Failure("the program ended with %d after WM_CLOSE" % code)
        print("close: ended with 0")
        print("PASS: greeting, scan typed, hand-over with the focus kept, hang-up and close")
        return 0
    except (Failure, subprocess.SubprocessError) as e:
        print("FAIL: %s" % e)
        return 1
    finally:
        end_wine(env, children, server, xvfb)
        for fd in (master, slave):
            if fd is not None:
                os.close(fd)


if __name__ == "__main__":
    sys.exit(main())
