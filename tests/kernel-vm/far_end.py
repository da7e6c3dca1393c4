# The host side of the test machine's serial lines (run-in-vm --host-side): the far end of
# each line, qemu's monitor, and the exchange of requests with the guest's script through
# the scratch folder. Every wait is bounded and says what it waited for when it gives up.
import os
import re
import socket
import sys
import termios
import threading
import time
import tty


def log(*words):
    print(f"[{time.monotonic():10.3f}]", *words, flush=True)


def wait_until(test, seconds, step=0.02):
    """test()'s first true answer within seconds, else None."""
    deadline = time.monotonic() + seconds
    while True:
        answer = test()
        if answer:
            return answer
        if time.monotonic() >= deadline:
            return None
        time.sleep(step)


class Line:
    """The host's end of one of the guest's serial lines: a pty that qemu holds the other
    side of. Everything the guest sends is kept, with the time each piece came."""

    def __init__(self, path):
        self.path = path
        self.fd = os.open(path, os.O_RDWR | os.O_NOCTTY)
        tty.setraw(self.fd, termios.TCSANOW)
        self.lock = threading.Lock()
        self.data = bytearray()
        self.times = []  # (offset after the piece, monotonic time it came)
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        while True:
            try:
                piece = os.read(self.fd, 4096)
            except OSError:
                time.sleep(0.05)  # no one on qemu's side for now
                continue
            if not piece:
                time.sleep(0.05)
                continue
            now = time.monotonic()
            with self.lock:
                self.data += piece
                self.times.append((len(self.data), now))

    def mark(self):
        with self.lock:
            return len(self.data)

    def since(self, mark):
        with self.lock:
            return bytes(self.data[mark:])

    def wait_for(self, wanted, mark, seconds):
        """The monotonic time the bytes wanted had all come, the first time after mark, or
        None if they did not within seconds."""

        def found():
            with self.lock:
                at = self.data.find(wanted, mark)
                if at < 0:
                    return None
                end = at + len(wanted)
                return next(t for offset, t in self.times if offset >= end)

        return wait_until(found, seconds)

    def wait_bytes(self, count, mark, seconds):
        """The first count bytes after mark, or fewer if they did not come within seconds."""
        wait_until(lambda: len(self.since(mark)) >= count, seconds)
        return self.since(mark)[:count]

    def write(self, data):
        os.write(self.fd, data)


class Monitor:
    """qemu's human monitor on a unix socket."""

    PROMPT = b"(qemu) "

    def __init__(self, path):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(path)
        self.sock.settimeout(30)
        self._until_prompt()

    def _until_prompt(self):
        got = b""
        while not got.endswith(self.PROMPT):
            piece = self.sock.recv(4096)
            if not piece:
                raise RuntimeError("the monitor closed")
            got += piece
        return got[: -len(self.PROMPT)]

    def command(self, text):
        self.sock.sendall(text.encode() + b"\n")
        out = self._until_prompt().decode(errors="replace")
        # The monitor echoes the command line, with terminal codes.
        out = re.sub(r"\x1b\[[0-9;]*[A-Za-z]|\x1b[A-Za-z]", "", out)
        lines = [l for l in out.replace("\r", "").split("\n") if l.strip()]
        return "\n".join(lines[1:])

    def usb_devices(self):
        return self.command("info usb")


class Guest:
    """Requests to the guest's script, one at a time, as files in the scratch folder:
    the host writes sync/request-N (one line, a word and its arguments), the guest does it
    and writes sync/answer-N."""

    def __init__(self, scratch):
        self.dir = os.path.join(scratch, "sync")
        os.makedirs(self.dir, exist_ok=True)
        self.n = 0

    def put(self, name, text=""):
        path = os.path.join(self.dir, name)
        with open(path + ".tmp", "w") as f:
            f.write(text)
        os.rename(path + ".tmp", path)

    def wait(self, name, seconds):
        path = os.path.join(self.dir, name)

        def there():
            try:
                with open(path) as f:
                    return f.read() or "\n"
            except FileNotFoundError:
                return None

        return wait_until(there, seconds, 0.05)

    def ask(self, request, seconds=60):
        self.n += 1
        self.put(f"request-{self.n}", request + "\n")
        answer = self.wait(f"answer-{self.n}", seconds)
        if answer is None:
            raise RuntimeError(f"the guest did not answer '{request}' within {seconds} s")
        return answer.strip()


def environment(name):
    value = os.environ.get(name, "")
    if not value:
        sys.exit(f"far end: ${name} is not set: run by run-in-vm --host-side with the line it names")
    return value
