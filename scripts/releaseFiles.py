#!/usr/bin/env python3
"""The release's own steps that scripts/release.sh hands to Python:

    releaseFiles.py foreign FOLDER       the names of what in FOLDER no release
                                         made, on one line (one made it when
                                         its SHA256SUMS lists it with its
                                         digest); nothing when a release made
                                         all
    releaseFiles.py signer PFX           checks the certificate in PFX (password
                                         in KORV_SIGN_PASSWORD) and prints the
                                         signer's name; refusals exit 2
    releaseFiles.py readme ROOT VERSION SOURCE [SIGNER]
                                         writes README.txt in the current folder
    releaseFiles.py zip ARCHIVE NAME...  the archive, with fixed times and modes

A refusal or failure is one line on standard error starting "release: ".
"""
import datetime
import hashlib
import os
import re
import subprocess
import sys
import zipfile
from pathlib import Path

RELEASE_NAME = re.compile(r"korvandilek\.dll|korvandilek\.dll\.debug|README\.txt|korvandilek-\d+\.\d+\.\d+\.zip")
SUMS_LINE = re.compile(r"([0-9a-f]{64})  (.+)")
CODE_SIGNING = "Code Signing"


class Refused(Exception):
    """A refusal, with the status to end with."""

    def __init__(self, line, status=2):
        super().__init__(line)
        self.status = status


def digest(path):
    with open(path, "rb") as file:
        return hashlib.sha256(file.read()).hexdigest()


def foreign(folder):
    """What in folder no release made: a file a release wrote is listed in
    the SHA256SUMS beside it with the digest it still has; anything else
    (another file, a folder, a link, a changed file) is the user's."""
    folder = Path(folder)
    entries = sorted(entry.name for entry in folder.iterdir())
    made = set()
    sums = folder / "SHA256SUMS"
    try:
        lines = sums.read_bytes().decode("ascii").splitlines() if not sums.is_symlink() else None
    except (OSError, UnicodeDecodeError):
        lines = None
    matches = [SUMS_LINE.fullmatch(line) for line in lines or []]
    if lines and all(m and RELEASE_NAME.fullmatch(m[2]) for m in matches):
        made.add("SHA256SUMS")
        for m in matches:
            path = folder / m[2]
            if path.is_file() and not path.is_symlink() and digest(path) == m[1]:
                made.add(m[2])
    return [name for name in entries if name not in made]


def openssl(*args, data=None):
    return subprocess.run(["openssl", *args], input=data, capture_output=True)


def signer(pfx):
    """The certificate in pfx, checked as signing needs it: the password
    opens it, it is valid now, it is for code signing. Its subject's common
    name (or whole subject) is returned."""
    if "KORV_SIGN_PASSWORD" not in os.environ:
        raise Refused("release: KORV_SIGN_PASSWORD is not set: export the certificate's password in it "
                      "(read -rs KORV_SIGN_PASSWORD; export KORV_SIGN_PASSWORD)")
    # The password goes through the environment, never a command line.
    opened = openssl("pkcs12", "-in", pfx, "-passin", "env:KORV_SIGN_PASSWORD", "-nokeys", "-clcerts")
    if opened.returncode and b"unsupported" in opened.stderr:  # an older file's ciphers
        opened = openssl("pkcs12", "-legacy", "-in", pfx, "-passin", "env:KORV_SIGN_PASSWORD", "-nokeys",
                         "-clcerts")
    if opened.returncode:
        if b"mac verify" in opened.stderr.lower():
            raise Refused(f"release: {pfx}: wrong password (KORV_SIGN_PASSWORD)")
        raise Refused(f"release: {pfx} cannot be read as a PKCS#12 (.pfx) file of a certificate and its key")
    certificate = opened.stdout
    shown = openssl("x509", "-noout", "-subject", "-startdate", "-enddate", "-ext", "extendedKeyUsage,keyUsage",
                    "-nameopt", "multiline,-esc_msb,utf8", data=certificate)
    if shown.returncode or b"BEGIN CERTIFICATE" not in certificate:
        raise Refused(f"release: {pfx} holds no certificate of its own key")
    text = shown.stdout.decode("utf-8", "replace")
    name = re.search(r"^\s*commonName\s*=\s*(.+)$", text, re.M)
    name = name[1].strip() if name else " ".join(re.findall(r"^\s+\w+\s*=\s*(.+)$", text, re.M))
    def date(field):
        value = re.search(rf"^{field}=(.+)$", text, re.M)[1]
        return datetime.datetime.strptime(value, "%b %d %H:%M:%S %Y %Z").replace(tzinfo=datetime.timezone.utc)
    now = datetime.datetime.now(datetime.timezone.utc)
    if date("notAfter") <= now:
        raise Refused(f"release: {pfx}: the certificate of {name} expired on {date('notAfter'):%Y-%m-%d}")
    if date("notBefore") > now:
        raise Refused(f"release: {pfx}: the certificate of {name} is valid only from "
                      f"{date('notBefore'):%Y-%m-%d}")
    usage = re.search(r"Extended Key Usage:.*\n\s+(.+)", text)
    key_usage = re.search(r"X509v3 Key Usage:.*\n\s+(.+)", text)
    if not usage or CODE_SIGNING not in usage[1].split(", "):
        raise Refused(f"release: {pfx}: the certificate of {name} is not for code signing (extended key usage: "
                      f"{usage[1] if usage else 'none'})")
    if key_usage and "Digital Signature" not in key_usage[1].split(", "):
        raise Refused(f"release: {pfx}: the certificate of {name} may not sign (key usage: {key_usage[1]})")
    try:
        name.encode("cp1250")  # README.txt names the signer
    except UnicodeEncodeError:
        raise Refused(f"release: {pfx}: the certificate's name {name} has letters Windows-1250 lacks, "
                      "which README.txt cannot show") from None
    return name


def readme(root, version, source, signed_by=""):
    """README.txt from scripts/releaseReadme.txt, read in Notepad on the
    Windows of the host's era, which takes a text without a byte order mark
    in the system's ANSI code page: Windows-1250 on a Polish Windows, with
    Windows line ends. The parts between @SIGNED@, @UNSIGNED@ and @END@ are
    kept as the release is signed or not."""
    with open(f"{root}/scripts/releaseReadme.txt", encoding="utf-8") as file:
        text = file.read()
    text = re.sub(r"^@SIGNED@\n(.*?)^@UNSIGNED@\n(.*?)^@END@\n",
                  lambda m: m[1] if signed_by else m[2], text, flags=re.M | re.S)
    for key, value in (("@VERSION@", version), ("@SOURCE@", source), ("@SIGNER@", signed_by),
                       ("@DLL_SHA256@", digest("korvandilek.dll")),
                       ("@DEBUG_SHA256@", digest("korvandilek.dll.debug"))):
        text = text.replace(key, value)
    left = re.findall(r"@[A-Z0-9_]+@", text)
    if left:
        raise Refused(f"release: scripts/releaseReadme.txt has a placeholder this script does not fill: {left[0]}",
                      1)
    try:
        encoded = text.replace("\n", "\r\n").encode("cp1250")
    except UnicodeEncodeError as error:
        raise Refused(f"release: scripts/releaseReadme.txt: {text[error.start]!r} is not in Windows-1250",
                      1) from None
    with open("README.txt", "wb") as file:
        file.write(encoded)


def archive(name, *members):
    """Fixed times and modes, so that the archive depends on the files only."""
    with zipfile.ZipFile(name, "w") as zip:
        for member in members:
            info = zipfile.ZipInfo(member, date_time=(1980, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = 0o644 << 16
            with open(member, "rb") as file:
                zip.writestr(info, file.read())


def main(argv):
    counts = {"foreign": (1, 1), "signer": (1, 1), "readme": (3, 4), "zip": (2, sys.maxsize)}
    arguments = argv[1:]
    if not argv or argv[0] not in counts or not counts[argv[0]][0] <= len(arguments) <= counts[argv[0]][1]:
        raise Refused("usage: releaseFiles.py foreign|signer|readme|zip ARGUMENTS... (its first lines say which)")
    if argv[0] == "foreign":
        names = foreign(arguments[0])
        if names:
            print(", ".join(names))
    elif argv[0] == "signer":
        print(signer(arguments[0]))
    elif argv[0] == "readme":
        readme(*arguments)
    else:
        archive(*arguments)


if __name__ == "__main__":
    try:
        main(sys.argv[1:])
    except Refused as refusal:
        print(refusal, file=sys.stderr)
        sys.exit(refusal.status)
    except OSError as error:
        print(f"release: {error.filename}: {error.strerror}", file=sys.stderr)
        sys.exit(1)
