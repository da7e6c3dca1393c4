# Sourced by the tests that install the package on a clean Debian 12: the clean system,
# made once with debootstrap's minimal variant from the mirror this machine's apt uses and
# kept in the cache folder. After it, in the sourcing script: $deb (the package, an
# absolute path), $cache (locked for this run), $mirror, and skip and fail.
#   clean_root_prepare NAME DEB|FOLDER [CACHE]
# NAME is the script's, for its messages. Exits 77 (skipped, with the reason) when not run
# as root, or when the mirror cannot be reached and nothing is cached.

suite=bookworm

clean_root_prepare() {
    test_name=$1
    deb=${2:?usage: $1 DEB|FOLDER [CACHE]}
    local here
    here=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
    cache=${3:-$here/build/clean-root}

    [ "$(id -u)" -eq 0 ] || skip "needs root (debootstrap, chroot and mounts)"
    if [ -d "$deb" ]; then
        deb=$(ls "$deb"/quillon_*.deb 2>/dev/null | head -n 1) || deb=""
        [ -n "$deb" ] || fail "no quillon_*.deb in $2"
    fi
    deb=$(cd "$(dirname "$deb")" && pwd)/$(basename "$deb")
    [ -f "$deb" ] || fail "no package at $deb"
    command -v debootstrap >/dev/null || fail "debootstrap is missing (scripts/install-deps test)"
    command -v unshare >/dev/null || fail "unshare is missing (util-linux)"

    # The Debian mirror this machine's apt takes the suite's main component from.
    mirror=$(apt-cache policy 2>/dev/null | sed -n "s|^ *[0-9]* \(https\?://[^ ]*\) $suite/main .*|\1|p" | head -n 1)
    mirror=${mirror:-http://deb.debian.org/debian}

    mkdir -p "$cache/archives"
    exec 9>"$cache/.lock"
    flock 9

    if [ ! -f "$cache/base/.complete" ]; then
        mirror_reachable || skip "the Debian mirror $mirror cannot be reached and $cache holds no clean system"
        rm -rf "$cache/base.new"
        echo "$test_name: debootstrap $suite from $mirror into $cache/base"
        debootstrap --variant=minbase "$suite" "$cache/base.new" "$mirror" >"$cache/debootstrap.log" 2>&1 \
            || { tail -n 20 "$cache/debootstrap.log"; fail "debootstrap did not finish (log: $cache/debootstrap.log)"; }
        rm -rf "$cache/base"
        mv "$cache/base.new" "$cache/base"
        touch "$cache/base/.complete"
    fi
}

skip() {
    echo "$test_name: SKIPPED: $*"
    exit 77
}

fail() {
    echo "$test_name: FAILED: $*" >&2
    exit 1
}

mirror_reachable() {
    if command -v wget >/dev/null; then
        wget -q -T 20 -t 2 -O /dev/null "$mirror/dists/$suite/Release"
    else
        curl -fsS -m 20 -o /dev/null "$mirror/dists/$suite/Release"
    fi
}

# clean_root_chroot ROOT COMMAND [ARG]...: runs COMMAND in ROOT, in a mount and process
# namespace of its own (the mounts go with it, and only the clean system's processes are
# seen there), with /proc, a private /dev/pts, a fresh /tmp and the cache's apt archives.
clean_root_chroot() {
    local root=$1
    shift
    unshare --mount --pid --fork /bin/sh -eu -c '
        root=$1 archives=$2
        shift 2
        mount -t proc proc "$root/proc"
        mount -t devpts -o newinstance,ptmxmode=0666,mode=0620 devpts "$root/dev/pts"
        mount --bind "$root/dev/pts/ptmx" "$root/dev/ptmx"
        mount -t tmpfs tmpfs "$root/tmp"
        mount --bind "$archives" "$root/var/cache/apt/archives"
        exec chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin "$@"
    ' sh "$root" "$cache/archives" "$@"
}
