#!/usr/bin/env bash
# Configures (once) and builds the cross tree (plug-in, simulator, Win32 tests)
# and, unless given "cross", the native tree (unit tests, fuzz target,
# benchmark); "run" builds only what ./run runs (the plug-in, the simulator and
# QATOM.dll), "plugin" only the plug-in (scripts/release.sh), "clang" the
# cross tree's programs with clang into build/clang (CI's second compiler:
# cmake/clang-mingw-i686.cmake). Ninja runs one job per core: its default of two more overloads a
# small machine.
# A build that has work to do says so in one line when it starts and with its
# time when it ends; an up-to-date tree says nothing.
# The build trees are built by one program at a time and not while ./run,
# ./test or scripts/release.sh use them: an exclusive lock on build/.lock,
# waited for with a line that says so. Ctrl-C or SIGTERM ends it with one
# line and status 130 or 143.
. "${BASH_SOURCE[0]%/*}/kit.sh"
set -euo pipefail
kit_begin build
cd "$kit_root"
what="${1:-all}"
case "$what" in
    run | plugin | cross | all | clang) ;;
    *) echo "usage: scripts/build.sh [all|cross|run|plugin|clang]" >&2; exit 2 ;;
esac

# The lock is waited for only when there is work to do: a program that
# ./test runs (./run, a release) finds the tree up to date and goes on under
# ./test's lock. Under ./test (KORV_BUILD_LOCK_HELD) the caller's lock stands
# for this one.
locked=0
# take_lock TREE TARGETS: 0 with the lock held (or standing for it), 1 when
# another holds it and the tree has nothing to build.
take_lock() {
    [ "$locked" = 0 ] && [ -z "${KORV_BUILD_LOCK_HELD:-}" ] || return 0
    if ! kit_lock exclusive --try; then
        if [ -f "$1/build.ninja" ] && ! has_work "$1" "$2"; then
            kit_unlock
            return 1
        fi
        kit_lock exclusive
    fi
    locked=1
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
    # A read-only checkout runs what it has built: ninja would write its log
    # even to check the source folders.
    if [ ! -w . ]; then
        local target
        for target in ${targets:-korvandilek vantreo-sim}; do
            if [ ! -f "$tree/build.ninja" ] || ! compgen -G "$tree/bin/$target.*" >/dev/null; then
                kit_say "the checkout $PWD is read-only and $tree is not built: build it once where it can be written"
                exit 1
            fi
        done
        return 0
    fi
    [ -n "$kit_tmp" ] || kit_tmpdir build
    local log=$kit_tmp/log
    # A tree configured for another folder (the checkout moved or copied with
    # its build/, or first reached through a link since removed) would build
    # that folder's sources, or fail on its paths: it is configured anew.
    local made_for
    made_for=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$tree/CMakeCache.txt" 2>/dev/null || true)
    if [ -n "$made_for" ] && [ "$(realpath -q -- "$made_for" || true)" != "$(pwd -P)" ]; then
        kit_say "$tree was configured for $made_for: configuring it anew for $(pwd -P)"
        kit_remove "$tree" || exit 1
    fi
    if [ ! -f "$tree/build.ninja" ]; then
        kit_say "configuring $tree"
        [ -d "$tree" ] || kit_mkdir "$tree"
        # The physical path: the one the compiler records as its working folder.
        if ! kit_run cmake -S "$(pwd -P)" -B "$(pwd -P)/$tree" -G Ninja "$@" >"$log" 2>&1; then
            cat "$log" >&2
            echo "build: configuring $tree failed" >&2
            exit 1
        fi
        # CMake's warnings, of a configuration that succeeded.
        if grep -q '^CMake \(Warning\|Deprecation Warning\)' "$log"; then
            cat "$log" >&2
        fi
    fi
    # A tree configured here is the kit's, whichever version made it.
    [ -f "$tree/$kit_mark" ] || : >"$tree/$kit_mark"
    # (A new source file shows only in the real run: then the end line alone.)
    if has_work "$tree" "$targets"; then
        say_cache
        echo "build: building the $title in $tree" >&2
    fi
    # shellcheck disable=SC2086 # the targets are words
    if ! kit_run ninja -C "$tree" -j "$jobs" $targets >"$log" 2>&1; then
        cat "$log" >&2
        echo "build: $title in $tree failed" >&2
        exit 1
    fi
    # No warning unseen: what a successful build printed beyond ninja's own
    # lines and CMake's status lines (a warning of the linker, of a tool, of
    # CMake run again) is shown.
    # One known exception: GCC's libstdc++ keeps std::exception's type name
    # as a same-size section of 16 bytes, clang writes it in 13, and GNU ld
    # says so for every member of the library that holds it; the text is the
    # same either way (the clang tree).
    if grep -v -e '^\[[0-9]*/[0-9]*\] ' -e '^ninja: ' -e '^-- ' \
        -e "duplicate section \`\.rdata\$_ZTSSt9exception\[__ZTSSt9exception\]' has different size$" \
        "$log" >"$log.rest"; then
        cat "$log.rest" >&2
    fi
    if grep -v 'Re-checking globbed directories' "$log" | grep '^\[[0-9]*/[0-9]*\] ' >/dev/null; then
        say_cache
        echo "build: $title built ($((SECONDS - start)) s)" >&2
    fi
}

# The compiler cache (scripts/ccache-launch), said once when there is work.
# Without a cache folder that can be written (HOME missing or read-only) it
# is off, and the line says why: nothing is made outside the user's folders.
cache_off=""
if command -v ccache >/dev/null 2>&1 && [ -z "${CCACHE_DIR:-}" ] && [ -z "${CCACHE_DISABLE:-}" ] && ! kit_cache; then
    export CCACHE_DISABLE=1
    cache_off=$kit_cache_why
fi
cache_said=0
say_cache() {
    [ "$cache_said" = 0 ] || return 0
    cache_said=1
    if ! command -v ccache >/dev/null 2>&1; then
        kit_say "no compiler cache (ccache is not installed)"
    elif [ -n "$cache_off" ]; then
        kit_say "compiler cache off: $cache_off (CCACHE_DIR=FOLDER puts it elsewhere)"
    elif [ -n "${CCACHE_DISABLE:-}" ]; then
        kit_say "compiler cache off (CCACHE_DISABLE is set)"
    else
        kit_say "compiler cache in ${CCACHE_DIR:-$kit_cache/ccache} (CCACHE_DISABLE=1 turns it off)"
    fi
}

cross=(-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake)
case "$what" in
    clang) build build/clang "plug-in, simulator and Win32 tests with clang" "" \
        -DCMAKE_TOOLCHAIN_FILE=cmake/clang-mingw-i686.cmake ;;
    run) build build/win32 "plug-in and simulator" "korvandilek vantreo-sim QATOM" "${cross[@]}" ;;
    plugin) build build/win32 "plug-in" korvandilek "${cross[@]}" ;;
    cross | all) build build/win32 "plug-in, simulator and Win32 tests" "" "${cross[@]}" ;;
esac
if [ "$what" = all ]; then
    build build/native "native tests, fuzz target and benchmark" "" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
fi
