#!/usr/bin/env bash
# Configures (once) and builds the cross tree (plug-in, simulator, Win32 tests)
# and, unless given "cross", the native tree (unit tests, fuzz target,
# benchmark); "run" builds only what ./run runs (the plug-in, the simulator and
# QATOM.dll), "plugin" only the plug-in (scripts/release.sh). Ninja runs one job per core: its default of two more overloads a
# small machine.
# A build that has work to do says so in one line when it starts and with its
# time when it ends; an up-to-date tree says nothing.
# The build trees are built by one program at a time and not while ./run,
# ./test or scripts/release.sh use them: an exclusive lock on build/.lock,
# waited for with a line that says so. Ctrl-C or SIGTERM ends it with one
# line and status 130 or 143.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
what="${1:-all}"
case "$what" in
    run | plugin | cross | all) ;;
    *) echo "usage: scripts/build.sh [all|cross|run|plugin]" >&2; exit 2 ;;
esac

log=""
child=""
ended() {
    trap '' INT TERM HUP
    [ -z "$child" ] || { kill -TERM "$child" 2>/dev/null; wait "$child" 2>/dev/null; }
    [ -z "$log" ] || rm -f "$log"
    echo "build: $2" >&2
    exit "$1"
}
trap 'ended 130 "interrupted (Ctrl-C)"' INT
trap 'ended 143 "terminated (SIGTERM)"' TERM
trap 'ended 129 "hung up (SIGHUP)"' HUP
trap '[ -z "$log" ] || rm -f "$log"' EXIT
# in_background CMD...: CMD's status; run in the background so that a
# signal's trap runs at once (and ends CMD) and the shell reports no death
# of CMD by a signal of its own.
in_background() {
    local status
    "$@" &
    child=$!
    wait "$child"
    status=$?
    child=""
    return "$status"
}

# The lock is waited for only when there is work to do: a program that
# ./test runs (./run, a release) finds the tree up to date and goes on under
# ./test's lock. Under ./test (KORV_BUILD_LOCK_HELD) the caller's lock stands
# for this one.
mkdir -p build
lock=""
# take_lock TREE TARGETS: 0 with the lock held (or standing for it), 1 when
# another holds it and the tree has nothing to build.
take_lock() {
    [ -z "$lock" ] && [ -z "${KORV_BUILD_LOCK_HELD:-}" ] || return 0
    exec {lock}>>build/.lock
    flock -n "$lock" && return 0
    if [ -f "$1/build.ninja" ] && ! has_work "$1" "$2"; then
        exec {lock}>&-
        lock=""
        return 1
    fi
    echo "build: waiting for ./run, ./test or a release in this checkout to finish with the build trees (build/.lock)" >&2
    in_background flock "$lock"
}
# has_work TREE TARGETS: a dry run shows a step beyond the check of the
# source folders and CMake's run after it, which it always shows.
has_work() {
    # shellcheck disable=SC2086 # the targets are words
    ninja -C "$1" -n $2 2>/dev/null |
        grep -v -e '^ninja: Entering directory' -e 'Re-checking globbed directories' -e 'Re-running CMake' \
            -e '^ninja: no work to do' | grep '' >/dev/null
}

jobs=$(nproc 2>/dev/null || echo 2)

# build TREE WHAT TARGETS CMAKE-OPTIONS...  (TARGETS: blank-separated, or empty for all)
build() {
    local tree=$1 title=$2 targets=$3 start=$SECONDS
    shift 3
    take_lock "$tree" "$targets" || return 0
    log=$(mktemp "${TMPDIR:-/tmp}/korvandilek-build.XXXXXX")
    # A tree configured for another folder (the checkout moved or copied with
    # its build/, or first reached through a link since removed) would build
    # that folder's sources, or fail on its paths: it is configured anew.
    local made_for
    made_for=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$tree/CMakeCache.txt" 2>/dev/null || true)
    if [ -n "$made_for" ] && [ "$(realpath -q -- "$made_for" || true)" != "$(pwd -P)" ]; then
        echo "build: $tree was configured for $made_for: configuring it anew for $(pwd -P)" >&2
        rm -rf "$tree"
    fi
    if [ ! -f "$tree/build.ninja" ]; then
        echo "build: configuring $tree" >&2
        # The physical path: the one the compiler records as its working folder.
        if ! in_background cmake -S "$(pwd -P)" -B "$(pwd -P)/$tree" -G Ninja "$@" >"$log" 2>&1; then
            cat "$log" >&2
            echo "build: configuring $tree failed" >&2
            exit 1
        fi
    fi
    # (A new source file shows only in the real run: then the end line alone.)
    if has_work "$tree" "$targets"; then
        say_cache
        echo "build: building the $title in $tree" >&2
    fi
    # shellcheck disable=SC2086 # the targets are words
    if ! in_background ninja -C "$tree" -j "$jobs" $targets >"$log" 2>&1; then
        cat "$log" >&2
        echo "build: $title in $tree failed" >&2
        exit 1
    fi
    if grep -v 'Re-checking globbed directories' "$log" | grep '^\[[0-9]*/[0-9]*\] ' >/dev/null; then
        say_cache
        echo "build: $title built ($((SECONDS - start)) s)" >&2
    fi
    rm -f "$log"
    log=""
}

# The compiler cache (scripts/ccache-launch), said once when there is work.
cache_said=0
say_cache() {
    [ "$cache_said" = 0 ] || return 0
    cache_said=1
    local dir="${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/korvandilek/ccache}"
    if ! command -v ccache >/dev/null 2>&1; then
        echo "build: no compiler cache (ccache is not installed)" >&2
    elif [ -n "${CCACHE_DISABLE:-}" ]; then
        echo "build: compiler cache off (CCACHE_DISABLE is set)" >&2
    else
        echo "build: compiler cache in $dir (CCACHE_DISABLE=1 turns it off)" >&2
    fi
}

cross=(-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake)
case "$what" in
    run) build build/win32 "plug-in and simulator" "korvandilek vantreo-sim QATOM" "${cross[@]}" ;;
    plugin) build build/win32 "plug-in" korvandilek "${cross[@]}" ;;
    cross | all) build build/win32 "plug-in, simulator and Win32 tests" "" "${cross[@]}" ;;
esac
if [ "$what" = all ]; then
    build build/native "native tests, fuzz target and benchmark" "" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
fi
