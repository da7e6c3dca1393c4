#!/bin/sh
# serial_replug.sh BIN: a USB serial adapter in the test machine (ftdi_sio, under qemu)
# plugged out and in 20 times with the program watching for it, then 20 times with only its
# 3 s watchdog (the guest's inotify limit at 0), in one boot; prints the medians from
# plug-in to greeting, as milliseconds and against the 3 s watchdog period, and how much
# of each the program took (node made to greeting written, on the guest's clock).
# Needs the test machine's kernel (tests/kernel-vm/run-in-vm fetches it once).
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
bin=$(cd "$1" && pwd)
results="${QUILLON_BENCH_RESULTS:-$here/build/bench-serial-replug}"
if ! "$here/tests/kernel-vm/record-serial-in-vm" --usb "$results" "$bin" usb-replug-bench-host \
        >"$results.log" 2>&1; then
    echo "serial_replug: the test machine did not run (see $results.log)"
    exit 0
fi
python3 - "$results" <<'PY'
import statistics, sys
results = sys.argv[1]
total = {}
for line in open(f"{results}/replug-times"):
    what, ms = line.split()
    phase = what.rsplit("-", 1)[0]
    total.setdefault(phase, []).append(None if ms == "none" else float(ms))
# The guest's record: each "made" then the first "opened" and "written" after it, in order;
# the first node was there before the watch, so the records are the replugs in turn.
opened, written = [], []
made = None
for line in open(f"{results}/node-times"):
    what, at = line.split()
    if what == "made":
        made = float(at)
        opened.append(None)
        written.append(None)
    elif made is not None:
        (opened if what == "opened" else written)[-1] = float(at) - made
n = len(total.get("watched", []))
print(f"{'':10} {'replugs':>7} {'greeted':>7} {'median ms':>9} {'of 3 s':>6} {'max ms':>7}"
      f" {'node made->opened':>17} {'->greeting written':>18}")


def median(values):
    values = [v for v in values if v is not None]
    return f"{statistics.median(values):.1f} ms" if values else "-"


for at, phase in enumerate(("watched", "watchdog")):
    came = [t for t in total.get(phase, []) if t is not None]
    if not came:
        print(f"{phase:10} no greeting after a replug")
        continue
    med = statistics.median(came)
    mine = slice(at * n, (at + 1) * n)
    print(f"{phase:10} {len(total[phase]):7} {len(came):7} {med:9.0f} {med / 3000:6.2f} {max(came):7.0f}"
          f" {median(opened[mine]):>17} {median(written[mine]):>18}")
w, d = ([t for t in total.get(p, []) if t is not None] for p in ("watched", "watchdog"))
if w and d:
    print(f"watched against watchdog only: {statistics.median(w) / statistics.median(d):.2f}x")

PY
