#!/usr/bin/env bash
# Configures (once) and builds the cross tree (plug-in, simulator, Win32 tests)
# and, unless given "cross", the native tree (unit tests, fuzz target,
# benchmark); "run" builds only what ./run runs (the plug-in, the simulator and
# QATOM.dll). Ninja runs one job per core: its default of two more overloads a
# small machine.
# A build that has work to do says so in one line with its time; an up-to-date
# tree says nothing.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
what="${1:-all}"

jobs=$(nproc 2>/dev/null || echo 2)

# build TREE WHAT TARGETS CMAKE-OPTIONS...  (TARGETS: blank-separated, or empty for all)
build() {
    local tree=$1 title=$2 targets=$3 start=$SECONDS log
    shift 3
    if [ ! -f "$tree/build.ninja" ]; then
        cmake -S . -B "$tree" -G Ninja "$@" >/dev/null
    fi
    log=$(mktemp)
    # shellcheck disable=SC2086 # the targets are words
    if ! ninja -C "$tree" -j "$jobs" $targets >"$log" 2>&1; then
        cat "$log" >&2
        rm -f "$log"
        echo "build: $title in $tree failed" >&2
        exit 1
    fi
    if ! grep -q '^ninja: no work to do' "$log"; then
        say_cache
        echo "build: $title ($((SECONDS - start)) s)" >&2
    fi
    rm -f "$log"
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
    cross | all) build build/win32 "plug-in, simulator and Win32 tests" "" "${cross[@]}" ;;
    *) echo "usage: scripts/build.sh [all|cross|run]" >&2; exit 2 ;;
esac
if [ "$what" = all ]; then
    build build/native "native tests, fuzz target and benchmark" "" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
fi
