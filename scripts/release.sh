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
#   scripts/release.sh -h | --help     this text
#
# dist/ is made anew in a folder of its own and put in place when whole, and
# never where it would hold or be an input (dist/ a link to the build tree,
# say). Ctrl-C or SIGTERM ends it with one line and status 130 or 143, and the
# dist/ of before as it was.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
usage() { sed -n '2,/^set -euo/{/^set -euo/d;s/^# \{0,1\}//;p}' "${BASH_SOURCE[0]}"; }
uncommitted=0
case "${1:-}" in
    "") ;;
    --uncommitted) uncommitted=1 ;;
    -h | --help) usage; exit 0 ;;
    *) echo "usage: scripts/release.sh [--uncommitted | -h]" >&2; exit 2 ;;
esac
[ $# -le 1 ] || { echo "usage: scripts/release.sh [--uncommitted | -h]" >&2; exit 2; }
version=$(head -n1 VERSION)

. scripts/kit.sh
kit_begin release
fresh=""
remove_fresh() { [ -z "$fresh" ] || rm -rf "$fresh"; }
kit_on_exit remove_fresh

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

# dist/ goes as a whole: it must not be, or hold, what the release is made of.
if [ -e dist ] || [ -L dist ]; then
    target=$(realpath -m dist)
    for input in "$PWD/build/win32/bin/korvandilek.dll" "$PWD/VERSION" "$PWD/scripts/peChecksum.py" "$PWD"; do
        case "$(realpath -m "$input")/" in
            "${target%/}"/*)
                echo "release: dist is $target, which holds $input, an input of the release: remove or rename dist first" >&2
                exit 2 ;;
        esac
    done
fi
kit_run --speaks --stdin scripts/setup.sh
# The tree that ./run and ./test use: what ships is what was tested (the
# plug-in is never compiled through the compiler cache: cmake/cross.cmake).
kit_run --speaks scripts/build.sh plugin
root=$PWD
built="$root/build/win32/bin/korvandilek.dll"
start=$SECONDS
echo "release: writing dist/" >&2

# No build runs while the plug-in is read (build/.lock, shared).
kit_lock shared

fresh=$(mktemp -d "$PWD/build/dist.XXXXXX")
cd "$fresh"
# objcopy stamps the PE header with the time of day unless told a date.
export SOURCE_DATE_EPOCH=0
i686-w64-mingw32-objcopy --only-keep-debug "$built" korvandilek.dll.debug
# The link holds the debug file's name and CRC, read from the current folder.
i686-w64-mingw32-objcopy --strip-debug --add-gnu-debuglink=korvandilek.dll.debug \
    "$built" korvandilek.dll
python3 "$root/scripts/peChecksum.py" korvandilek.dll
# README.txt is read in Notepad on the Windows of the host's era, which takes a
# text without a byte order mark in the system's ANSI code page: Windows-1250
# on a Polish Windows. Windows line ends. A character that code page lacks
# fails the release.
python3 - "$version" "$source" "$root" <<'PYTHON'
import hashlib, re, sys
version, source, root = sys.argv[1:]
def digest(name):
    with open(name, "rb") as file:
        return hashlib.sha256(file.read()).hexdigest()
with open(f"{root}/scripts/releaseReadme.txt", encoding="utf-8") as file:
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
chmod 755 .
cd "$root"
rm -rf dist
mv "$fresh" dist
fresh=""
echo "release: $PWD/dist (korvandilek $version, $source) ($((SECONDS - start)) s)" >&2
cat dist/SHA256SUMS >&2
