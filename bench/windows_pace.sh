#!/bin/sh
# The typist's pace on Windows under Wine beside the Linux build, in one run: the pace probe
# (bench/pace_probe.cpp) of the Linux build and of build-win/ (under Wine, in the Windows
# tests' prefix), taking turns RUNS times, each typing BYTES bytes back to back; then each
# one's mean and the ratio of the Windows figure to the Linux one. Without the Windows build
# (scripts/windows build) or Wine it says SKIPPED and ends.
#   windows_pace.sh BUILD_BIN_DIR [BYTES] [RUNS]
set -eu
bin=$(cd "${1:?usage: windows_pace.sh BUILD_BIN_DIR [BYTES] [RUNS]}" && pwd)
bytes=${2:-1000}
runs=${3:-2}
cd "$(dirname "$0")/.."
linux=$bin/bench-tools/quillon_pace_probe
windows=build-win/bin/quillon_pace_probe.exe
[ -x "$linux" ] || { echo "windows_pace: $linux is missing" >&2; exit 1; }
if [ ! -f "$windows" ] || ! command -v wine >/dev/null 2>&1; then
    echo "windows_pace: SKIPPED: no $windows (scripts/windows build) or no Wine"
    exit 0
fi
prefix=build-win/wine/prefix
runner=tests/platform/win32/run-under-wine
[ -d "$prefix/drive_c" ] || python3 "$runner" --prefix "$prefix" --setup >/dev/null
out=$(mktemp "${TMPDIR:-/tmp}/windows-pace-XXXXXX")
trap 'rm -f "$out"' EXIT INT TERM
i=0
while [ "$i" -lt "$runs" ]; do
    printf 'linux   ' >>"$out"; "$linux" "$bytes" >>"$out"
    printf 'windows ' >>"$out"; python3 "$runner" --prefix "$prefix" "$windows" "$bytes" | tr -d '\r' >>"$out"
    i=$((i + 1))
done
cat "$out"
awk '
    { n[$1]++; pace[$1] += $5; if (!($1 in low) || $7 < low[$1]) low[$1] = $7 }
    END {
        for (s in n) printf "%-8s mean %.4f ms a byte over %d runs, shortest gap %.3f ms\n", s, pace[s] / n[s], n[s], low[s]
        printf "ratio windows/linux %.4f\n", (pace["windows"] / n["windows"]) / (pace["linux"] / n["linux"])
    }
' "$out"
