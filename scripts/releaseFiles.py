#!/usr/bin/env python3
"""The release's own steps that scripts/release.sh hands to Python:

    releaseFiles.py foreign FOLDER       the names of what in FOLDER no release
                                         made, on one line (one made it when
                                         its SHA256SUMS lists it with its
                                         digest); nothing when a release made
                                         all
    releaseFiles.py signer PFX TIME      checks the certificate in PFX (password
                                         in KORV_SIGN_PASSWORD) for a signature
                                         at TIME (seconds since 1970) and prints
                                         the signer's name, then what README.txt
                                         tells of it (one line of JSON);
                                         refusals exit 2
    releaseFiles.py readme ROOT VERSION SOURCE [CERTIFICATE]
                                         writes README.txt in the current folder
    releaseFiles.py zip ARCHIVE TIME NAME...
                                         the archive, with fixed modes and TIME
                                         (the commit's) as every entry's time

A refusal or failure is one line on standard error starting "release: ".
"""
import datetime
import hashlib
import json
import os
import re
import subprocess
import sys
import textwrap
import unicodedata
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


# Letters Windows-1250 lacks that lose no mark but change their shape: the
# nearest the code page has.
NEAREST = {"Æ": "AE", "æ": "ae", "Ø": "O", "ø": "o", "Œ": "OE", "œ": "oe", "Ð": "D", "ð": "d", "Þ": "Th",
           "þ": "th", "ı": "i", "ħ": "h", "Ħ": "H", "ŀ": "l", "Ŀ": "L", "ŋ": "n", "Ŋ": "N", "ẞ": "SS"}


def in_code_page(text):
    """text in the letters Windows-1250 has: a letter it lacks becomes the
    nearest it has (its base letter without the mark, or NEAREST), anything
    else "?"."""
    shown = []
    for c in text:
        try:
            c.encode("cp1250")
            shown.append(c)
            continue
        except UnicodeEncodeError:
            pass
        if c in NEAREST:
            shown.append(NEAREST[c])
            continue
        base = "".join(b for b in unicodedata.normalize("NFKD", c) if not unicodedata.combining(b))
        try:
            shown.append(base.encode("cp1250").decode("cp1250") if base else "?")
        except UnicodeEncodeError:
            shown.append("?")
    return "".join(shown)


def names(text, field):
    """The fields of a name that openssl's multiline form shows after
    "field=", as (type, value) pairs."""
    block = re.search(rf"^{field}=\n((?:[ \t]+.*\n?)*)", text, re.M)
    return re.findall(r"^\s+(\w+)\s*=\s*(.+?)\s*$", block[1] if block else "", re.M)


def shown_name(pairs):
    """What Windows shows of a name: its common name, else all its fields."""
    common = [value for kind, value in pairs if kind == "commonName"]
    return common[0] if common else ", ".join(value for _, value in pairs)


# Key types whose signatures are the same bytes each time: RSA with PKCS#1
# v1.5 padding has no random part. ECDSA, DSA and RSA-PSS draw a random
# number for every signature (as OpenSSL makes them), and a release signed
# with one would differ each time.
SAME_EACH_TIME = {"rsaEncryption"}
KEY_NAMES = {"id-ecPublicKey": "EC (ECDSA)", "dsaEncryption": "DSA", "rsassaPss": "RSA-PSS",
             "ED25519": "Ed25519", "ED448": "Ed448"}


def moment(seconds):
    return datetime.datetime.fromtimestamp(seconds, datetime.timezone.utc)


def certificate(pfx, signed_at):
    """The certificate in pfx, checked as signing needs it: the password
    opens it (an empty one too), its key signs the same bytes each time, it
    is valid now and at signed_at (the commit's time, which the signature
    takes), it is for code signing. Returns what README.txt tells of it."""
    if "KORV_SIGN_PASSWORD" not in os.environ:
        raise Refused("release: KORV_SIGN_PASSWORD is not set: export the certificate's password in it "
                      "(read -rs KORV_SIGN_PASSWORD; export KORV_SIGN_PASSWORD; empty for a .pfx without one)")
    # The password goes through the environment, never a command line.
    opened = openssl("pkcs12", "-in", pfx, "-passin", "env:KORV_SIGN_PASSWORD", "-nokeys", "-clcerts")
    if opened.returncode and b"unsupported" in opened.stderr:  # an older file's ciphers
        opened = openssl("pkcs12", "-legacy", "-in", pfx, "-passin", "env:KORV_SIGN_PASSWORD", "-nokeys",
                         "-clcerts")
    if opened.returncode:
        if b"mac verify" in opened.stderr.lower():
            raise Refused(f"release: {pfx}: wrong password (KORV_SIGN_PASSWORD)")
        raise Refused(f"release: {pfx} cannot be read as a PKCS#12 (.pfx) file of a certificate and its key")
    pem = opened.stdout
    shown = openssl("x509", "-noout", "-subject", "-issuer", "-serial", "-fingerprint", "-sha1", "-startdate",
                    "-enddate", "-ext", "extendedKeyUsage,keyUsage", "-nameopt", "multiline,-esc_msb,utf8",
                    data=pem)
    key = openssl("x509", "-noout", "-text", "-certopt", "no_header,no_version,no_serial,no_signame,no_validity,"
                  "no_subject,no_issuer,no_sigdump,no_extensions,no_aux", data=pem)
    if shown.returncode or key.returncode or b"BEGIN CERTIFICATE" not in pem:
        raise Refused(f"release: {pfx} holds no certificate of its own key")
    text = shown.stdout.decode("utf-8", "replace")
    name = shown_name(names(text, "subject"))
    algorithm = re.search(r"Public Key Algorithm:\s*(\S+)", key.stdout.decode("utf-8", "replace"))
    algorithm = algorithm[1] if algorithm else "unknown"
    if algorithm not in SAME_EACH_TIME:
        raise Refused(f"release: {pfx}: the certificate of {name} has a key of type "
                      f"{KEY_NAMES.get(algorithm, algorithm)}, whose signatures differ each time: a release "
                      "signs with an RSA key only, so that signing again gives the same bytes")

    def date(field):
        value = re.search(rf"^{field}=(.+)$", text, re.M)[1]
        return datetime.datetime.strptime(value, "%b %d %H:%M:%S %Y %Z").replace(tzinfo=datetime.timezone.utc)
    start, end = date("notBefore"), date("notAfter")
    now = datetime.datetime.now(datetime.timezone.utc).replace(microsecond=0)
    commit = moment(signed_at)
    # Valid from start to end, both included (RFC 5280). Windows checks a
    # signature without a timestamp against the present day; the signing
    # time the signature states is the commit's, and a certificate not valid
    # then would sign at a time it could not sign at.
    if end < now:
        raise Refused(f"release: {pfx}: the certificate of {name} expired on {end:%Y-%m-%d %H:%M:%S} UTC")
    if start > now:
        raise Refused(f"release: {pfx}: the certificate of {name} is valid only from "
                      f"{start:%Y-%m-%d %H:%M:%S} UTC")
    if not start <= commit <= end:
        raise Refused(f"release: {pfx}: the certificate of {name} is valid from {start:%Y-%m-%d %H:%M:%S} to "
                      f"{end:%Y-%m-%d %H:%M:%S} UTC, not at the commit's time {commit:%Y-%m-%d %H:%M:%S} UTC, "
                      "which the signature takes as its signing time: sign a commit made while it is valid")
    usage = re.search(r"Extended Key Usage:.*\n\s+(.+)", text)
    key_usage = re.search(r"X509v3 Key Usage:.*\n\s+(.+)", text)
    if not usage or CODE_SIGNING not in usage[1].split(", "):
        raise Refused(f"release: {pfx}: the certificate of {name} is not for code signing (extended key usage: "
                      f"{usage[1] if usage else 'none'})")
    if key_usage and "Digital Signature" not in key_usage[1].split(", "):
        raise Refused(f"release: {pfx}: the certificate of {name} may not sign (key usage: {key_usage[1]})")
    serial = re.search(r"^serial=(\w+)$", text, re.M)[1].upper()
    thumbprint = re.search(r"^sha1 Fingerprint=(.+)$", text, re.M | re.I)[1].replace(":", "").lower()
    return {"signer": name, "issuer": shown_name(names(text, "issuer")), "serial": serial,
            "thumbprint": thumbprint, "from": f"{start:%Y-%m-%d %H:%M:%S}", "to": f"{end:%Y-%m-%d %H:%M:%S}"}


WIDTH = 78


def fold(text):
    """Every line within WIDTH columns: a line that a filled-in name made
    longer is folded with the rest of its paragraph (the lines after it at
    its indent, a list item's under its text); a field ("    Label:  value",
    two blanks or more after the colon) alone, under its value. Long words
    are broken."""
    lines, out, i = text.split("\n"), [], 0
    while i < len(lines):
        line = lines[i]
        i += 1
        if len(line) <= WIDTH:
            out.append(line)
            continue
        indent = line[:len(line) - len(line.lstrip(" "))]
        words = [line.strip()]
        field = re.match(r" {4,}\S[^:]*: {2,}", line)
        if field:
            hang = " " * field.end()
        else:
            hang = indent + ("  " if line[len(indent):].startswith("- ") else "")
            while (i < len(lines) and lines[i].startswith(hang) and lines[i].strip()
                   and not lines[i][len(hang):].startswith((" ", "- "))):
                words.append(lines[i].strip())
                i += 1
        out += textwrap.wrap(" ".join(words), WIDTH, initial_indent=indent, subsequent_indent=hang,
                             break_long_words=True, break_on_hyphens=False)
    return "\n".join(out)


def readme(root, version, source, signed_by=""):
    """README.txt from scripts/releaseReadme.txt, read in Notepad on the
    Windows of the host's era, which takes a text without a byte order mark
    in the system's ANSI code page: Windows-1250 on a Polish Windows, with
    Windows line ends. The parts between @SIGNED@, @UNSIGNED@ and @END@ are
    kept as the release is signed or not; signed_by is what certificate()
    told of the certificate (JSON), its names in the code page's letters."""
    with open(f"{root}/scripts/releaseReadme.txt", encoding="utf-8") as file:
        text = file.read()
    facts = {key: in_code_page(value) for key, value in json.loads(signed_by).items()} if signed_by else {}
    text = re.sub(r"^@SIGNED@\n(.*?)^@UNSIGNED@\n(.*?)^@END@\n",
                  lambda m: m[1] if facts else m[2], text, flags=re.M | re.S)
    values = [("@VERSION@", version), ("@SOURCE@", source), ("@DLL_SHA256@", digest("korvandilek.dll")),
              ("@DEBUG_SHA256@", digest("korvandilek.dll.debug"))]
    values += [(f"@{key.upper()}@", value) for key, value in facts.items()]
    for key, value in values:
        text = text.replace(key, value)
    left = re.findall(r"@[A-Z0-9_]+@", text)
    if left:
        raise Refused(f"release: scripts/releaseReadme.txt has a placeholder this script does not fill: {left[0]}",
                      1)
    try:
        encoded = fold(text).replace("\n", "\r\n").encode("cp1250")
    except UnicodeEncodeError as error:
        raise Refused(f"release: scripts/releaseReadme.txt: {text[error.start]!r} is not in Windows-1250",
                      1) from None
    with open("README.txt", "wb") as file:
        file.write(encoded)


def archive(name, seconds, *members):
    """Fixed modes, and the time given (the commit's) on every entry, so
    that the archive depends on the files and the commit only. A zip
    holds local times from 1980 to 2107 without a zone: UTC, within them."""
    when = moment(min(max(int(seconds), 315532800), 4354819198)).timetuple()[:6]
    with zipfile.ZipFile(name, "w") as zip:
        for member in members:
            info = zipfile.ZipInfo(member, date_time=when)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = 0o644 << 16
            with open(member, "rb") as file:
                zip.writestr(info, file.read())


def main(argv):
    counts = {"foreign": (1, 1), "signer": (2, 2), "readme": (3, 4), "zip": (3, sys.maxsize)}
    arguments = argv[1:]
    if not argv or argv[0] not in counts or not counts[argv[0]][0] <= len(arguments) <= counts[argv[0]][1]:
        raise Refused("usage: releaseFiles.py foreign|signer|readme|zip ARGUMENTS... (its first lines say which)")
    if argv[0] == "foreign":
        names = foreign(arguments[0])
        if names:
            print(", ".join(names))
    elif argv[0] == "signer":
        facts = certificate(arguments[0], int(arguments[1]))
        print(facts["signer"])
        print(json.dumps(facts))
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
