#!/bin/sh
# Instructions and X round trips per typed byte, for the XTest and the log key sink:
# keyout_cost types BYTES bytes under callgrind, which counts the instructions of every
# thread of the process while it types; a round trip is a call of xcb_wait_for_reply (the
# wait for the server's answer to a request). Then, for XTest, the requests the sink sends
# and the replies it gets per typed byte, as xtrace sees them between the sink and the
# server (a run of its own, at full speed).
#   keyout_cost.sh BUILD_BIN_DIR [BYTES]
set -eu
bin=${1:?usage: keyout_cost.sh BUILD_BIN_DIR [BYTES]}
bytes=${2:-220}
probe="$bin/bench-tools/keyout_cost"
if ! command -v valgrind >/dev/null 2>&1; then
    echo "keyout_cost: valgrind is missing (scripts/install-deps bench)" >&2
    exit 1
fi
if ! command -v xtrace >/dev/null 2>&1; then
    echo "keyout_cost: xtrace is missing (scripts/install-deps bench)" >&2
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

"$probe" xtest "$bytes" "$out/xtrace.log" >"$out/xtrace.out" 2>&1 || {
    echo "keyout_cost: the xtrace run failed:" >&2
    cat "$out/xtrace.out" >&2
    exit 1
}
# The sink's connection is the one that sends XTest requests; lines start "NNN:<:" for what
# a client sends and "NNN:>:" for what it gets.
printf '%-6s %10s %14s %16s\n' sink bytes "requests/byte" "replies/byte"
awk -v bytes="$bytes" '
    /name=.QUILLON_TYPING_STARTS./ { on = 1; next }
    /name=.QUILLON_TYPING_ENDS./ { on = 0 }
    !on { next }
    { c = substr($0, 1, 3); d = substr($0, 5, 1) }
    /XTEST-Request/ { sink = c }
    d == "<" && /Request\(/ { req[c]++ }
    d == ">" && / Reply to / { rep[c]++ }
    END { printf "%-6s %10d %14.2f %16.3f\n", "xtest", bytes, req[sink] / bytes, rep[sink] / bytes }
' "$out/xtrace.log"
