#!/usr/bin/env bash
# Builds the plug-in from the checkout and writes the release to dist/:
#   korvandilek.dll        the plug-in without its debug sections, with a debug
#                          link to the file beside it and its checksum set;
#   korvandilek.dll.debug  its debug information;
#   README.txt             for the people who install it, in English and
#                          Polish (scripts/releaseReadme.txt): the version, the
#                          commit, both files' SHA-256, what the plug-in needs,
#                          how to install, check and remove it, its messages;
#   korvandilek-X.Y.Z.zip  these three files in one archive, the form Windows
#                          users open;
#   SHA256SUMS             the digests of the three files and of the zip, for
#                          `sha256sum -c`. It lies beside the zip, not in it:
#                          a file cannot hold the digest of an archive that
#                          holds it. README.txt carries the DLL's digest into
#                          the zip instead.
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
# README.txt is read in Notepad on the Windows of the host's era, which takes a
# text without a byte order mark in the system's ANSI code page: Windows-1250
# on a Polish Windows. Windows line ends. A character that code page lacks
# fails the release.
python3 - "$version" "$source" <<'PYTHON'
import hashlib, re, sys
version, source = sys.argv[1:]
def digest(name):
    with open(name, "rb") as file:
        return hashlib.sha256(file.read()).hexdigest()
with open("../scripts/releaseReadme.txt", encoding="utf-8") as file:
    text = file.read()
for key, value in (("@VERSION@", version), ("@SOURCE@", source),
                   ("@DLL_SHA256@", digest("korvandilek.dll")),
                   ("@DEBUG_SHA256@", digest("korvandilek.dll.debug"))):
    text = text.replace(key, value)
left = re.findall(r"@[A-Z0-9_]+@", text)
if left:
    sys.exit(f"release: scripts/releaseReadme.txt has a placeholder this script does not fill: {left[0]}")
try:
    encoded = text.replace("\n", "\r\n").encode("cp1250")
except UnicodeEncodeError as error:
    sys.exit(f"release: scripts/releaseReadme.txt: {text[error.start]!r} is not in Windows-1250")
with open("README.txt", "wb") as file:
    file.write(encoded)
PYTHON
# Fixed times and modes in the archive, so that it depends on the files only.
python3 - "korvandilek-$version.zip" korvandilek.dll korvandilek.dll.debug README.txt <<'PYTHON'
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
sha256sum korvandilek.dll korvandilek.dll.debug README.txt "korvandilek-$version.zip" >SHA256SUMS
echo "release: $(pwd) (korvandilek $version, $source)" >&2
cat SHA256SUMS >&2
