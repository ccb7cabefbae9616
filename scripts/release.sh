#!/usr/bin/env bash
# Builds the plug-in from the checkout and writes the release to dist/:
#   korvandilek.dll        the plug-in without its debug sections, with a debug
#                          link to the file beside it and its checksum set;
#   korvandilek.dll.debug  its debug information;
#   README.txt             for the people who install it, in English and
#                          Polish (scripts/releaseReadme.txt): the version, the
#                          commit, both files' SHA-256, what the plug-in needs,
#                          how to install it (and find the plug-in folder),
#                          check it and its signature (the certificate's
#                          issuer, serial, validity and SHA-1 thumbprint)
#                          and remove it, its messages, what to send a
#                          supporter;
#   korvandilek-X.Y.Z.zip  these three files in one archive, dated at the
#                          commit's time, the form Windows users open;
#   SHA256SUMS             the digests of the three files and of the zip, for
#                          `sha256sum -c`. It lies beside the zip, not in it:
#                          a file cannot hold the digest of an archive that
#                          holds it. README.txt carries the DLL's digest into
#                          the zip instead.
# The same commit gives the same bytes wherever the checkout lies, and so does
# a signed release with the same certificate: it signs with RSA keys only
# (EC, Ed25519, DSA and RSA-PSS signatures hold a random number, and are
# refused).
#
#   scripts/release.sh                 refuses a tree with uncommitted changes
#   scripts/release.sh --uncommitted   releases it all the same, and says in the
#                                      release that it is not of a commit
#   scripts/release.sh --sign FILE.pfx signs korvandilek.dll (Authenticode,
#                                      SHA-256, the commit's time as the signing
#                                      time) with the certificate and RSA key in
#                                      FILE.pfx, whose password (empty when it
#                                      has none) is read from the environment
#                                      variable KORV_SIGN_PASSWORD
#   scripts/release.sh --out FOLDER    writes the release there, not to dist/
#   scripts/release.sh -h | --help     this text
#
# The output folder is made anew in a folder of its own and put in place when
# whole, and never where it would hold or be an input (dist/ a link to the
# build tree, say). It is the user's: one that holds a file no release made
# (or one changed since) is refused with status 2, naming the files, and so
# are a wrong password, a key that is not RSA and a certificate not for code
# signing or not valid both now and at the commit's time; nothing is then
# written. Ctrl-C or SIGTERM ends it with one line and status 130 or 143,
# and the output folder of before as it was. Its standard output and error,
# and the output folder, are never the kit's (its files, .git/, the build
# trees, Wine's prefix, the cache folder, another checkout): inside the
# checkout only a folder git ignores may hold a release.
. "${BASH_SOURCE[0]%/*}/kit.sh"
set -euo pipefail
# An entry the user starts: what its environment says of a claim or of
# checked streams is no one's of this run.
kit_said_path="" kit_checked=""
kit_begin release
kit_tmpdir release
usage() { sed -n '2,/^[^#]/{/^[^#]/d;s/^# \{0,1\}//;p}' "${BASH_SOURCE[0]}"; }
wrong() { echo "usage: scripts/release.sh [--uncommitted] [--sign FILE.pfx] [--out FOLDER] | -h" >&2; exit 2; }
uncommitted=0
pfx=""
out=""
while [ $# -gt 0 ]; do
    case "$1" in
        --uncommitted) [ "$uncommitted" = 0 ] || wrong; uncommitted=1; shift ;;
        --sign | --out)
            [ $# -ge 2 ] && [ -n "$2" ] || wrong
            if [ "$1" = --sign ]; then [ -z "$pfx" ] || wrong; pfx=$2; else [ -z "$out" ] || wrong; out=$2; fi
            shift 2 ;;
        -h | --help) [ $# = 1 ] || wrong; usage; exit 0 ;;
        *) wrong ;;
    esac
done
# Both named from the caller's folder, which is left next.
[ -z "$pfx" ] || pfx=$(realpath -m -- "$pfx")
[ -z "$out" ] || out=$(realpath -m -s -- "$out")
cd "$(dirname "${BASH_SOURCE[0]}")/.."
: "${out:=$PWD/dist}"
if [ -n "$pfx" ] && { [ ! -f "$pfx" ] || [ ! -r "$pfx" ]; }; then
    echo "release: $pfx: no such readable file (--sign names the certificate and key, a .pfx file)" >&2
    exit 2
fi
version=$(head -n1 VERSION)

fresh=""
remove_fresh() { [ -z "$fresh" ] || kit_remove "$fresh"; }
kit_on_exit remove_fresh

# What the release is of, settled before anything is built. A new file
# counts: the build takes every source file in its folders. Git names the
# checkout by its physical path, whatever link it was reached through.
if [ "$(git rev-parse --show-toplevel 2>/dev/null)" = "$(pwd -P)" ]; then
    commit=$(git rev-parse HEAD)
    # The signature's and the zip's time: the commit's, so that a release
    # made again changes nothing.
    signed_at=$(git log -1 --format=%ct HEAD)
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
    signed_at=${SOURCE_DATE_EPOCH:-}
    if [ -n "$pfx" ] && [ -z "$signed_at" ]; then
        echo "release: a signature takes its time from the commit, and $PWD is no git checkout: set SOURCE_DATE_EPOCH to the time to sign at" >&2
        exit 2
    fi
fi

# The output folder goes as a whole: it must not be, or hold, what the
# release is made of, nor anything of the user's, nor be the kit's.
shown=${out#"$PWD"/}
[ "$shown" != "$PWD" ] || shown=.
perl scripts/kitFiles.pl --entry release --folder --out "$shown" "$out" || exit
if [ -e "$out" ] || [ -L "$out" ]; then
    target=$(realpath -m "$out")
    for input in "$PWD/build/win32/bin/korvandilek.dll" "$PWD/VERSION" "$PWD/scripts/peChecksum.py" "$PWD" ${pfx:+"$pfx"}; do
        case "$(realpath -m "$input")/" in
            "${target%/}"/*)
                echo "release: $shown is $target, which holds $input, an input of the release: remove or rename $shown first" >&2
                exit 2 ;;
        esac
    done
fi
if [ ! -d "$(dirname "$out")" ]; then
    echo "release: $(dirname "$out") is no folder to write $(basename "$out") in" >&2
    exit 2
fi
kit_run --speaks --stdin scripts/setup.sh ${pfx:+--signing}
# foreign: what in the output folder is the user's, on one line ("" when
# nothing); fails when that cannot be told.
foreign() {
    if [ -L "$out" ]; then
        echo "$shown is a symbolic link (to $(readlink -- "$out")), not a folder a release made"
    elif [ -e "$out" ] && [ ! -d "$out" ]; then
        echo "$shown is a file, not a folder a release made"
    elif [ -d "$out" ]; then
        local names
        names=$("$kit_python" scripts/releaseFiles.py foreign "$out") || return
        [ -z "$names" ] || echo "$shown holds files no release made (or changed since): $names"
    fi
}
refusal=$(foreign) || exit
if [ -n "$refusal" ]; then
    echo "release: $refusal; move them away, or name another folder with --out" >&2
    exit 2
fi
# The certificate, checked before anything is built: the signer's name, then
# what README.txt tells of the certificate.
if [ -n "$pfx" ]; then
    certificate=$("$kit_python" scripts/releaseFiles.py signer "$pfx" "$signed_at") || exit
    signer=${certificate%%$'\n'*}
    certificate=${certificate#*$'\n'}
fi
# The tree that ./run and ./test use: what ships is what was tested (the
# plug-in is never compiled through the compiler cache: cmake/cross.cmake).
kit_run --speaks scripts/build.sh plugin
root=$PWD
built="$root/build/win32/bin/korvandilek.dll"
start=$SECONDS
echo "release: writing $shown" >&2

# No build runs while the plug-in is read (build/.lock, shared).
kit_lock shared

fresh=$(mktemp -d "$PWD/build/dist.XXXXXX")
: >"$fresh/$kit_mark"
cd "$fresh"
# objcopy stamps the PE header with the time of day unless told a date.
export SOURCE_DATE_EPOCH=0
i686-w64-mingw32-objcopy --only-keep-debug "$built" korvandilek.dll.debug
# The link holds the debug file's name and CRC, read from the current folder.
i686-w64-mingw32-objcopy --strip-debug --add-gnu-debuglink=korvandilek.dll.debug \
    "$built" korvandilek.dll
"$kit_python" "$root/scripts/peChecksum.py" korvandilek.dll
# The signature is the last change to the DLL: osslsigncode sets the checksum
# anew, and everything after it takes the signed file's digest. Its password
# goes through a pipe, never a command line; osslsigncode reads an empty one
# as none read, and opens a .pfx without a password when given none.
if [ -n "$pfx" ]; then
    mv korvandilek.dll unsigned.dll
    password=(-readpass /dev/stdin)
    [ -n "$KORV_SIGN_PASSWORD" ] || password=()
    if ! printed=$(printf '%s' "$KORV_SIGN_PASSWORD" |
        osslsigncode sign -pkcs12 "$pfx" "${password[@]}" -h sha256 -time "$signed_at" \
            -n "korvandilek $version" -in unsigned.dll -out korvandilek.dll 2>&1); then
        printf '%s\n' "$printed" >&2
        echo "release: osslsigncode could not sign korvandilek.dll with $pfx" >&2
        exit 1
    fi
    rm unsigned.dll
fi
# README.txt: Windows-1250 and Windows line ends, for the Notepad of the
# host's era; a character that code page lacks fails the release.
"$kit_python" "$root/scripts/releaseFiles.py" readme "$root" "$version" "$source" ${pfx:+"$certificate"}
# Fixed modes and the commit's time in the archive (1980 without one), so
# that it depends on the files and the commit only.
"$kit_python" "$root/scripts/releaseFiles.py" zip "korvandilek-$version.zip" "${signed_at:-315532800}" \
    korvandilek.dll korvandilek.dll.debug README.txt
sha256sum korvandilek.dll korvandilek.dll.debug README.txt "korvandilek-$version.zip" >SHA256SUMS
chmod 755 .
cd "$root"
# Only what a release made is removed; a file that came meanwhile stops it.
refusal=$(foreign) || exit
if [ -n "$refusal" ]; then
    echo "release: $refusal; nothing was written" >&2
    exit 2
fi
if [ -d "$out" ]; then
    find "$out" -mindepth 1 -maxdepth 1 -type f -delete
    rmdir "$out"
fi
rm "$fresh/$kit_mark" && mv "$fresh" "$out"
fresh=""
echo "release: $out (korvandilek $version, $source${pfx:+, signed by $signer}) ($((SECONDS - start)) s)" >&2
cat "$out/SHA256SUMS" >&2
