#!/usr/bin/python3
"""The peer the XTest benchmarks compare Quillon with: a minimal serial-to-XTest loop, as a
script would do it. Reads lines from the device named as its argument (put in raw mode),
and types each line's characters through XTest, a press and a release each, a sync after
each key and 10 ms of sleep after it. Lower-case letters, digits and line ends only.
Prints "ready" once the device is open and the display connected."""
import os
import sys
import termios
import time
import tty

from Xlib import X, XK, display
from Xlib.ext import xtest

dpy = display.Display()
fd = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY)
tty.setraw(fd)
attrs = termios.tcgetattr(fd)
attrs[3] &= ~termios.ECHO
termios.tcsetattr(fd, termios.TCSANOW, attrs)
codes = {}
for ch in "abcdefghijklmnopqrstuvwxyz0123456789":
    codes[ch] = dpy.keysym_to_keycode(XK.string_to_keysym(ch))
codes["\n"] = dpy.keysym_to_keycode(XK.string_to_keysym("Return"))
print("ready", flush=True)

pending = b""
while True:
    data = os.read(fd, 4096)
    if not data:
        break
    pending += data
    while b"\n" in pending:
        line, pending = pending.split(b"\n", 1)
        for ch in line.decode() + "\n":
            code = codes.get(ch)
            if code is None:
                continue
            xtest.fake_input(dpy, X.KeyPress, code)
            xtest.fake_input(dpy, X.KeyRelease, code)
            dpy.sync()
            time.sleep(0.01)
