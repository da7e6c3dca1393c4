#!/bin/sh
# Instructions and X round trips per typed byte, for the XTest and the log key sink:
# keyout_cost types BYTES bytes under callgrind, which counts the instructions of every
# thread of the process while it types; a round trip is a call of xcb_wait_for_reply (the
# wait for the server's answer to a request).
#   keyout_cost.sh BUILD_BIN_DIR [BYTES]
set -eu
bin=${1:?usage: keyout_cost.sh BUILD_BIN_DIR [BYTES]}
bytes=${2:-220}
probe="$bin/bench-tools/keyout_cost"
if ! command -v valgrind >/dev/null 2>&1; then
    echo "keyout_cost: valgrind is missing (scripts/install-deps bench)" >&2
    exit 1
fi
out=$(mktemp -d "${TMPDIR:-/tmp}/keyout-cost-XXXXXX")
trap 'rm -rf "$out"' EXIT INT TERM

printf '%-6s %10s %14s %16s\n' sink bytes "instr/byte" "round trips/byte"
for sink in xtest log; do
    valgrind --tool=callgrind --compress-strings=no --compress-pos=no \
        --callgrind-out-file="$out/$sink.%p" "$probe" "$sink" "$bytes" >"$out/$sink.log" 2>&1 || {
        echo "keyout_cost: the $sink run failed:" >&2
        cat "$out/$sink.log" >&2
        exit 1
    }
    # The dump taken right after the typing (the one named "typing").
    dump=$(grep -l '^desc: Trigger: Client Request: typing' "$out"/"$sink".* | head -n 1)
    awk -v bytes="$bytes" -v sink="$sink" '
        /^totals:/ { ir = $2 }
        /^cfn=/ { waiting = ($0 ~ /[= ]xcb_wait_for_reply$/ || $0 ~ /[= ]xcb_wait_for_reply64$/) }
        /^calls=/ { split($0, f, /[= ]/); if (waiting) trips += f[2] }
        END { printf "%-6s %10d %14.0f %16.2f\n", sink, bytes, ir / bytes, trips / bytes }
    ' "$dump"
done
