#!/usr/bin/env bash
# Installs what the build and the tests need, skipping what is already present.
# Safe to run again: every step checks before it acts, and a step that does
# work says so in one line with its time; a machine that has everything hears
# nothing. Ctrl-C or SIGTERM ends it with one line and status 130 or 143
# (an apt-get ended half-way is finished by the next run's apt-get).
#
#   scripts/setup.sh             what ./run, the build and a release need
#   scripts/setup.sh --signing   and what signing a release needs (osslsigncode,
#                                openssl): a signed release, and ./test
. "${BASH_SOURCE[0]%/*}/kit.sh"
set -euo pipefail
kit_begin setup
signing=0
case "$*" in
    "") ;;
    --signing) signing=1 ;;
    *) echo "usage: scripts/setup.sh [--signing]" >&2; exit 2 ;;
esac

have() { command -v "$1" >/dev/null 2>&1; }
pkg_ok() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
SUDO=""
[ "$EUID" = 0 ] || SUDO="sudo"
started=$SECONDS
say() { echo "setup: $* ($((SECONDS - started)) s)" >&2; started=$SECONDS; }


# --- Can the checkout's path be built in? ---------------------------------
# The build takes the checkout by its physical path. Every command in the
# build files takes it as data, whatever it holds, but CMake, Ninja and Wine
# themselves cannot take a few characters in it: said before anything is
# installed or built.
checkout=$(cd "$kit_root" && pwd -P)
for bad in '\' ';' '"' '#' '<' '>' '[' ']' '|' '=' '*' '?' control; do
    if [ "$bad" = control ]; then
        [[ "$checkout" == *[[:cntrl:]]* ]] || continue
        shown="a control character"
    else
        [[ "$checkout" == *"$bad"* ]] || continue
        shown="'$bad'"
    fi
    case "$bad" in
        '\') why="CMake reads it as a folder separator" ;;
        ';') why="CMake reads it as a list separator" ;;
        '"') why="CMake's own generated files break on it" ;;
        '#' | '<' | '>') why="CMake refuses it in the names of the files a build step makes" ;;
        '[' | ']') why="CMake reads it as a bracket in its lists and searches" ;;
        '|') why="Ninja reads it as a separator in its build file" ;;
        '=') why="the assembler's map of the checkout's path out of the debug information ends at it, and the build would not be the same bytes elsewhere" ;;
        *) why="Wine cannot start a program from a folder whose name holds it" ;;
    esac
    path=$checkout
    [[ "$path" != *[[:cntrl:]]* ]] || path=$(printf '%q' "$path")
    kit_say "the checkout's path $path holds $shown, which cannot be built in ($why): move or copy the checkout to a folder whose path has none"
    exit 2
done

# --- Can this kernel run 32-bit programs itself? ---------------------------
# Wine's loader is a 32-bit Linux program. Where the kernel runs no 32-bit
# code, qemu's user-mode emulator runs it through binfmt_misc. A 93-byte
# 32-bit program that only exits tells which kind of machine this is, before
# anything is installed; run with QEMU_VERSION set, an emulator registered
# for it prints its version instead (binfmt_misc comes before the kernel's
# own loader, so a registered emulator runs it either way). It runs from a
# file in memory (memfd_create, by perl, which every Debian has), so no
# folder's mount options (a noexec TMPDIR) can make it look unrunnable:
# status 0 ran, 1 the kernel cannot run it, 125 nothing can be run so.
probe() {
    perl -e '
        $^F = 1 << 20;   # the file stays open across exec, for an emulator to read
        my $name = "korvandilek-probe";
        my $fd = syscall(319, $name, 0);   # memfd_create on x86-64
        exit 125 if $fd < 0;
        open(my $file, ">&=", $fd) or exit 125;
        syswrite($file, pack("H*", "7f454c4601010100000000000000000002000300010000005480040834000000000000000000000034002000" .
            "01000000000000000100000000000000008004080080040" . "85d0000005d0000000500000000100000b80100000031dbcd80")) or exit 125;
        exec { "/proc/self/fd/$fd" } "probe";
        exit($!{EACCES} ? 125 : 1);'
}
binfmt=/proc/sys/fs/binfmt_misc
entry=$binfmt/qemu-i386
entry_on() { [ -e "$entry" ] && head -n1 "$entry" | grep -qx enabled; }
# The version number in qemu's answer to --version (or QEMU_VERSION).
version_of() { sed -n 's/^qemu-i386 version \([0-9.]*\).*/\1/p'; }
# The version of the emulator the kernel runs 32-bit programs with ("" when none).
registered_version() { QEMU_VERSION=1 probe 2>/dev/null | version_of; }
# The checks up to the packages to install run with this shell's standard
# error aside: a check that a signal to the process group ends would have
# bash say so in a line of its own ("Terminated"); lines go to kit_err.
{
emulated=0
if ! entry_on; then
    probe 2>/dev/null || emulated=$?
    if [ "$emulated" = 125 ]; then
        kit_say "cannot tell whether this machine runs 32-bit programs: no program can be run from memory here (memfd_create refused)"
        exit 1
    fi
fi
[ "$emulated" = 0 ] || emulated=1

# --- Packages ------------------------------------------------------------
need=()
have i686-w64-mingw32-g++ || need+=(g++-mingw-w64-i686)
pkg_ok wine32:i386 || need+=(wine32:i386)
have wine || need+=(wine)
have cmake || need+=(cmake)
have ninja || need+=(ninja-build)
have clang++ || need+=(clang)
have ccache || need+=(ccache)
have llvm-readobj || need+=(llvm)
have tmux || need+=(tmux)
have python3 || need+=(python3)
pkg_ok python3-pefile || need+=(python3-pefile)
pkg_ok python3-jsonschema || need+=(python3-jsonschema)
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
ls /usr/lib/llvm-14/lib/clang/14*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 || need+=(libclang-rt-14-dev)
if [ "$signing" = 1 ]; then
    have osslsigncode || need+=(osslsigncode)
    have openssl || need+=(openssl)
fi

# An emulator that keeps up: qemu before 8.1 walks its page table page by
# page over the large regions Wine reserves, and each Wine start costs about
# a minute. Debian 12 has 7.2; its bookworm-backports suite has a newer one.
qemu=/usr/bin/qemu-i386-static
QEMU_GOOD=8.1
version_ok() { [ -n "$1" ] && dpkg --compare-versions "$1" ge "$QEMU_GOOD"; }
installed_qemu() { [ -x "$qemu" ] && "$qemu" --version 2>/dev/null | version_of; }
backports=()
if [ "$emulated" = 1 ]; then
    # The server, run natively, keeps the session up; the 32-bit programs
    # still run through wine32 (/usr/lib/wine/wineserver prefers wineserver64).
    pkg_ok wine64 || need+=(wine64)
    version_ok "$(installed_qemu)" || backports=(qemu-user-static qemu-user qemu-user-binfmt)
fi
} 2>/dev/null

# Debian's backports suite, at the address and with the keyring of the
# machine's own Debian source (deb822 or one-line form): nothing of the
# archive's is written into the project.
backports_list=/etc/apt/sources.list.d/korvandilek-backports.sources
write_backports_source() {
    [ -f "$backports_list" ] && return 0
    local uri="" keyring=""
    local file
    for file in /etc/apt/sources.list.d/*.sources; do
        [ -f "$file" ] || continue
        # The first stanza that offers the bookworm suite itself.
        read -r uri keyring < <(awk '
            /^[ \t]*#/ { next }
            /^[ \t]*$/ { if (suite && uri != "") { print uri, key; exit } uri = ""; key = ""; suite = 0; next }
            tolower($1) == "uris:" { uri = $2 }
            tolower($1) == "suites:" { for (i = 2; i <= NF; i++) if ($i == "bookworm") suite = 1 }
            tolower($1) == "signed-by:" { key = $2 }
            END { if (suite && uri != "") print uri, key }' "$file") || true
        [ -n "$uri" ] && break
    done
    if [ -z "$uri" ] && [ -f /etc/apt/sources.list ]; then
        read -r uri keyring < <(awk '
            $1 == "deb" {
                key = ""; n = 2
                if ($2 ~ /^\[/) { for (; n <= NF; n++) { if ($n ~ /signed-by=/) { key = $n; sub(/.*signed-by=/, "", key); sub(/\]$/, "", key) } if ($n ~ /\]$/) { n++; break } } }
                if ($(n + 1) == "bookworm") { print $n, key; exit }
            }' /etc/apt/sources.list) || true
    fi
    [ -n "$uri" ] || return 1
    {
        echo "Types: deb"
        echo "URIs: $uri"
        echo "Suites: bookworm-backports"
        echo "Components: main"
        [ -z "$keyring" ] || echo "Signed-By: $keyring"
    } | $SUDO tee "$backports_list" >/dev/null
}

apt_update() {
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
        $SUDO dpkg --add-architecture i386
    fi
    # One i386 index of the security suite may fail to download; the rest is usable.
    kit_run --stdin $SUDO apt-get update -q >/dev/null 2>&1 || true
}
apt_install() {
    local status=0
    [ -n "$kit_tmp" ] || kit_tmpdir setup
    # sudo may ask for a password: apt-get runs with the terminal.
    DEBIAN_FRONTEND=noninteractive kit_run --stdin $SUDO apt-get install -y -q --no-install-recommends "$@" >"$kit_tmp/apt" 2>&1 || status=$?
    [ "$status" = 0 ] || { cat "$kit_tmp/apt" >&2; kit_say "apt-get install $* failed"; }
    return "$status"
}

if [ ${#backports[@]} -gt 0 ]; then
    write_backports_source || echo "setup: no Debian source found to take the backports suite's address from" >&2
fi
if [ ${#need[@]} -gt 0 ] || [ ${#backports[@]} -gt 0 ]; then
    echo "setup: installing${need[*]:+ ${need[*]}}${backports:+ ${backports[0]} from bookworm-backports}" >&2
    apt_update
    offered=$(apt-cache policy qemu-user-static 2>/dev/null || true)
    if [ ${#backports[@]} -gt 0 ] && ! grep -Eq '^ +[0-9]+ .*bookworm-backports' <<<"$offered"; then
        echo "setup: the bookworm-backports suite cannot be reached: Wine's loader runs under Debian 12's qemu 7.2, and every Wine start takes about a minute" >&2
        backports=()
        warned=1
        [ -x "$qemu" ] || need+=(qemu-user-static)
    fi
    # The backports suite is asked for by name only for the emulator; all
    # else comes from Debian 12 itself.
    [ ${#need[@]} -eq 0 ] || apt_install -t bookworm "${need[@]}"
    [ ${#backports[@]} -eq 0 ] || apt_install "${backports[@]/%//bookworm-backports}"
    say "packages: ${#need[@]} from Debian 12${backports:+, the emulator $(installed_qemu) from bookworm-backports}"
fi

# --- The emulator's binfmt entry ------------------------------------------
if [ "$emulated" = 1 ]; then
    [ -e "$binfmt/register" ] || $SUDO mount -t binfmt_misc binfmt_misc "$binfmt"
    # Flag F: the kernel keeps the interpreter file that was open when the
    # entry was registered, so an upgraded package changes nothing until the
    # entry is registered anew. Ask the registered emulator its version (none
    # when the entry is off: it is then registered anew too).
    want=$(installed_qemu)
    have_now=""
    entry_on && have_now=$(registered_version)
    if [ ! -e "$entry" ] || [ "$have_now" != "$want" ]; then
        [ ! -e "$entry" ] || echo -1 | $SUDO tee "$entry" >/dev/null
        printf '%s' ":qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:$(readlink -f "$qemu"):F" |
            $SUDO tee "$binfmt/register" >/dev/null
        say "emulator: qemu $(registered_version) registered for 32-bit programs${have_now:+ (was $have_now)}"
    fi
    version_ok "$(registered_version)" || [ -n "${warned:-}" ] ||
        echo "setup: 32-bit programs run under qemu $(registered_version): every Wine start takes about a minute" >&2
fi
{ /usr/lib/wine/wine --version >/dev/null; } 2>/dev/null || { kit_say "cannot run 32-bit Wine here"; exit 1; }
