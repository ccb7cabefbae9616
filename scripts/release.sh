#!/usr/bin/env bash
# Builds the plug-in from the checkout and writes the release to dist/:
#   korvandilek.dll        the plug-in without its debug sections, with a debug
#                          link to the file beside it and its checksum set;
#   korvandilek.dll.debug  its debug information;
#   SHA256SUMS             both files' digests, for `sha256sum -c`;
#   README.txt             the version, the commit it was built from, and what
#                          each file is;
#   korvandilek-X.Y.Z.zip  the four files in one archive, the form Windows
#                          users open.
# The same commit gives the same bytes wherever the checkout lies.
#
#   scripts/release.sh                 refuses a tree with uncommitted changes
#   scripts/release.sh --uncommitted   releases it all the same, and says in the
#                                      release that it is not of a commit
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
uncommitted=0
case "${1:-}" in
    "") ;;
    --uncommitted) uncommitted=1 ;;
    *) echo "usage: scripts/release.sh [--uncommitted]" >&2; exit 2 ;;
esac
version=$(head -n1 VERSION)

# What the release is of, settled before anything is built. A new file
# counts: the build takes every source file in its folders.
if [ "$(git rev-parse --show-toplevel 2>/dev/null)" = "$PWD" ]; then
    commit=$(git rev-parse HEAD)
    if [ -z "$(git status --porcelain)" ]; then
        source="commit $commit"
    elif [ "$uncommitted" = 1 ]; then
        source="commit $commit with uncommitted changes: not a release of a commit"
        echo "release: the tree has uncommitted changes: this release is not of a commit" >&2
    else
        echo "release: the tree has uncommitted changes (git status); commit them, or pass --uncommitted for a release that is not of a commit" >&2
        exit 1
    fi
else
    source="no commit: built from a tree that is no git checkout"
    echo "release: $PWD is no git checkout: this release is not of a commit" >&2
fi

scripts/setup.sh

# The tree that ./run and ./test use: what ships is what was tested (the
# plug-in is never compiled through the compiler cache: cmake/cross.cmake).
if [ ! -f build/win32/build.ninja ]; then
    cmake -S . -B build/win32 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake >/dev/null
fi
ninja -C build/win32 -j "$(nproc 2>/dev/null || echo 2)" korvandilek >/dev/null ||
    ninja -C build/win32 korvandilek
built="$PWD/build/win32/bin/korvandilek.dll"

rm -rf dist
mkdir dist
cd dist
# objcopy stamps the PE header with the time of day unless told a date.
export SOURCE_DATE_EPOCH=0
i686-w64-mingw32-objcopy --only-keep-debug "$built" korvandilek.dll.debug
# The link holds the debug file's name and CRC, read from the current folder.
i686-w64-mingw32-objcopy --strip-debug --add-gnu-debuglink=korvandilek.dll.debug \
    "$built" korvandilek.dll
python3 ../scripts/peChecksum.py korvandilek.dll
sha256sum korvandilek.dll korvandilek.dll.debug >SHA256SUMS
# Windows line ends: the text is read on Windows.
sed 's/$/\r/' >README.txt <<TEXT
korvandilek $version, a plug-in for the Vantreo accounting program
Built from $source.

korvandilek.dll        the plug-in; the host loads it from its plug-in folder
korvandilek.dll.debug  its debug information (DWARF): keep it beside the DLL
                       for a debugger, the host does not need it
SHA256SUMS             the SHA-256 of both files (sha256sum -c SHA256SUMS)
README.txt             this text
TEXT
# Fixed times and modes in the archive, so that it depends on the files only.
python3 - "korvandilek-$version.zip" korvandilek.dll korvandilek.dll.debug SHA256SUMS README.txt <<'PYTHON'
import sys, zipfile
archive, *names = sys.argv[1:]
with zipfile.ZipFile(archive, "w") as zip:
    for name in names:
        info = zipfile.ZipInfo(name, date_time=(1980, 1, 1, 0, 0, 0))
        info.compress_type = zipfile.ZIP_DEFLATED
        info.external_attr = 0o644 << 16
        with open(name, "rb") as file:
            zip.writestr(info, file.read())
PYTHON
echo "release: $(pwd) (korvandilek $version, $source)" >&2
cat SHA256SUMS >&2
