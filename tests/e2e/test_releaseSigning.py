"""scripts/release.sh --sign, in a module of its own so that it runs beside
the release's other tests: a certificate of the test's own CA (OpenSSL) signs
the DLL with the commit's time, two signed releases are the same bytes,
osslsigncode verifies the signature against that CA and refuses a byte changed
after signing, the signed DLL keeps its tables and checksum and lists the rows
in the simulator, README.txt names the certificate (issuer, serial, validity,
thumbprint) in lines of at most 78 columns whatever the names, a .pfx without
a password signs, and the certificate's rules hold over a table: each
validity edge (now and at the commit's time), each key type, the password,
extended key usage, with nothing written when refused."""
import base64
import calendar
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile
from pathlib import Path

from tests.e2e.sampleRows import SAMPLE_ROWS
from tests.e2e.simulator import EXIT_OK, ROOT, run_sim, wine_path
from tests.e2e.test_release import (ALL_FILES, ANSWERS, GOLDEN_IMPORTS, VERSION, dist_state, parts, pefile,
                                    refusal_lines, release, run_release, sha256, signed_answer, TRUST)


CA_CONFIG = """\
[ca]
default_ca = own
[own]
dir = .
database = index.txt
new_certs_dir = .
serial = serial
default_md = sha256
policy = anything
unique_subject = no
[anything]
commonName = supplied
[authority]
basicConstraints = critical, CA:true
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[codeSigning]
basicConstraints = CA:false
keyUsage = critical, digitalSignature
extendedKeyUsage = codeSigning
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[serverOnly]
basicConstraints = CA:false
keyUsage = critical, digitalSignature
extendedKeyUsage = serverAuth
"""
PASSWORD = "hasło do klucza"
SIGNER = "Biuro Testowe Podpisu"


class Authority:
    def __init__(self, folder, name="Test CA"):
        self.folder = folder
        self.count = 0
        folder.mkdir()
        (folder / "ca.cnf").write_text(CA_CONFIG)
        (folder / "index.txt").write_text("")
        (folder / "serial").write_text("01\n")
        self.ca = self.certificate(name, "authority", "20000101000000Z", "20991231000000Z", own=True)

    def openssl(self, *args):
        subprocess.run(["openssl", *args], cwd=self.folder, check=True, capture_output=True)

    def certificate(self, name, extensions, start, end, own=False, key=("rsa:2048",)):
        """The PEM file of a new certificate for name (UTF-8), signed by the
        CA (itself when own), with a key made by `openssl req -newkey`
        with the arguments key."""
        self.count += 1
        stem = f"c{self.count}"
        if own or key != ("rsa:2048",):
            self.openssl("req", "-new", "-utf8", "-newkey", *key, "-nodes", "-keyout", f"{stem}.key", "-subj",
                         f"/CN={name}", "-out", f"{stem}.csr")
        else:
            # The signers' RSA keys are one (a key takes 0.1 to 1 s to make;
            # the certificates, not the keys, are what the cases differ in).
            if not (self.folder / "signer.key").exists():
                self.openssl("genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out", "signer.key")
            shutil.copy2(self.folder / "signer.key", self.folder / f"{stem}.key")
            self.openssl("req", "-new", "-utf8", "-key", f"{stem}.key", "-subj", f"/CN={name}", "-out", f"{stem}.csr")
        issuer = ["-selfsign", "-keyfile", f"{stem}.key"] if own else ["-cert", self.ca, "-keyfile", "c1.key"]
        self.openssl("ca", "-batch", "-utf8", "-config", "ca.cnf", *issuer, "-in", f"{stem}.csr", "-extensions",
                     extensions, "-startdate", start, "-enddate", end, "-out", f"{stem}.pem")
        return f"{stem}.pem"

    def pfx(self, name, extensions="codeSigning", start="20000101000000Z", end="20991231000000Z",
            key=("rsa:2048",), password=PASSWORD):
        """A .pfx of a certificate, its key and the CA, under password."""
        pem = self.certificate(name, extensions, start, end, key=key)
        stem = pem[:-4]
        self.openssl("pkcs12", "-export", "-inkey", f"{stem}.key", "-in", pem, "-certfile", self.ca,
                     "-passout", f"pass:{password}", "-out", f"{stem}.pfx")
        self.pems = getattr(self, "pems", {})
        self.pems[self.folder / f"{stem}.pfx"] = self.folder / pem
        return self.folder / f"{stem}.pfx"


def stamp(seconds):
    """openssl ca's form of a time."""
    return time.strftime("%Y%m%d%H%M%SZ", time.gmtime(seconds))


def thumbprint(pem):
    """What Windows shows as the certificate's Thumbprint: the SHA-1 of its
    DER bytes."""
    body = re.search(r"-----BEGIN CERTIFICATE-----(.+?)-----END CERTIFICATE-----", pem.read_text(), re.S)[1]
    return hashlib.sha1(base64.b64decode(body)).hexdigest()


def serial(pem):
    done = subprocess.run(["openssl", "x509", "-noout", "-serial", "-in", str(pem)], capture_output=True,
                          text=True, check=True)
    return done.stdout.strip().partition("=")[2]


def field(readme, label):
    """The value on README.txt's line "    LABEL  VALUE", with the lines that
    continue it (indented deeper), blanks made one."""
    found = re.search(rf"^    {re.escape(label)} +(\S[^\r\n]*(?:\r\n {{5,}}\S[^\r\n]*)*)", readme, re.M)
    return " ".join(found[1].split()) if found else None


COMMIT_TIME = int(subprocess.run(["git", "-C", str(ROOT), "log", "-1", "--format=%ct"], capture_output=True,
                                 text=True, check=True).stdout)
# Names outside Windows-1250 (Danish), and long enough that a line naming
# them passes 78 columns; and as README.txt writes them.
FAR_SIGNER = "Søren Ærø Signing ApS, Afdeling for Økonomi og Regnskab i Aarhus"
FAR_SIGNER_SHOWN = "Soren AEro Signing ApS, Afdeling for Okonomi og Regnskab i Aarhus"
LONG_ISSUER = "Urząd Certyfikacji Zakładu Księgowego w Łodzi, dział informatyki"


def verify(image, ca):
    return subprocess.run(["osslsigncode", "verify", "-CAfile", str(ca), "-in", str(image)],
                          capture_output=True, text=True)


def pe_tables(image):
    """What the loader reads: imports by library, delay imports, exports; and
    whether the checksum is right."""
    pe = pefile.PE(str(image))
    def listed(entries):
        return [(e.dll, [(i.name, i.ordinal) for i in e.imports]) for e in entries]
    return {"imports": listed(getattr(pe, "DIRECTORY_ENTRY_IMPORT", [])),
            "delay imports": listed(getattr(pe, "DIRECTORY_ENTRY_DELAY_IMPORT", [])),
            "exports": [(e.name, e.ordinal, e.address) for e in pe.DIRECTORY_ENTRY_EXPORT.symbols],
            "checksum right": pe.OPTIONAL_HEADER.CheckSum == pe.generate_checksum()}


class SignedReleaseTest(unittest.TestCase):
    """scripts/release.sh --sign: a certificate of the test's own CA signs the
    DLL with the commit's time; two signed releases are the same bytes."""

    @classmethod
    def setUpClass(cls):
        cls.dist_before = dist_state()
        cls.tmp = Path(tempfile.mkdtemp(prefix="korvandilek-signed-"))
        cls.authority = Authority(cls.tmp / "ca")
        cls.pfx = cls.authority.pfx(SIGNER)
        cls.env = {**os.environ, "KORV_SIGN_PASSWORD": PASSWORD}
        release(ROOT, cls.tmp / "unsigned")
        cls.printed = release(ROOT, cls.tmp / "signed", "--sign", str(cls.pfx), env=cls.env)
        release(ROOT, cls.tmp / "signed again", "--sign", str(cls.pfx), env=cls.env)
        # A .pfx without a password, names outside Windows-1250 and long.
        cls.far_authority = Authority(cls.tmp / "far ca", LONG_ISSUER)
        cls.far_pfx = cls.far_authority.pfx(FAR_SIGNER, password="")
        release(ROOT, cls.tmp / "far", "--sign", str(cls.far_pfx), env={**cls.env, "KORV_SIGN_PASSWORD": ""})
        cls.signed = cls.tmp / "signed" / "korvandilek.dll"
        cls.unsigned = cls.tmp / "unsigned" / "korvandilek.dll"

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp)

    def test_two_signed_releases_are_the_same_bytes(self):
        for name in ALL_FILES:
            with self.subTest(name):
                self.assertEqual(sha256(self.tmp / "signed" / name), sha256(self.tmp / "signed again" / name))
        self.assertNotEqual(sha256(self.signed), sha256(self.unsigned))
        self.assertEqual(sha256(self.tmp / "signed" / "korvandilek.dll.debug"),
                         sha256(self.tmp / "unsigned" / "korvandilek.dll.debug"))
        self.assertIn(f"signed by {SIGNER}", self.printed)

    def test_the_signature_verifies_against_the_ca_with_the_commits_time(self):
        done = verify(self.signed, self.authority.folder / self.authority.ca)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertIn("Signature verification: ok", done.stdout)
        self.assertRegex(done.stdout, r"Message digest algorithm\s*:\s*SHA256")
        self.assertIn(f"Subject: /CN={SIGNER}", done.stdout)
        commit_time = int(subprocess.run(["git", "-C", str(ROOT), "log", "-1", "--format=%ct"], capture_output=True,
                                         text=True, check=True).stdout)
        signing_time = re.search(r"Signing time: (.+ GMT)", done.stdout)[1]
        self.assertEqual(calendar.timegm(time.strptime(signing_time, "%b %d %H:%M:%S %Y GMT")), commit_time)
        unsigned = verify(self.unsigned, self.authority.folder / self.authority.ca)
        self.assertNotEqual(unsigned.returncode, 0, "the release without --sign is as before: unsigned")

    def test_a_byte_changed_after_signing_fails_verification(self):
        pe = pefile.PE(str(self.signed))
        text = next(s for s in pe.sections if s.Name.rstrip(b"\0") == b".text")
        data = bytearray(self.signed.read_bytes())
        data[text.PointerToRawData + 64] ^= 0x01
        changed = self.tmp / "changed.dll"
        changed.write_bytes(data)
        done = verify(changed, self.authority.folder / self.authority.ca)
        self.assertNotEqual(done.returncode, 0, done.stdout)
        self.assertNotIn("Signature verification: ok", done.stdout)

    def test_the_signed_dll_loads_and_lists_the_rows(self):
        run = run_sim("--plugin", wine_path(self.signed), "--rows")
        self.assertEqual(run.status, EXIT_OK, run.describe())
        self.assertEqual(run.out.splitlines(), SAMPLE_ROWS)

    def test_checksum_import_and_export_tables_read_as_before(self):
        signed, unsigned = pe_tables(self.signed), pe_tables(self.unsigned)
        self.assertTrue(signed["checksum right"], "osslsigncode sets the checksum anew")
        self.assertEqual(signed, unsigned)
        done = subprocess.run([sys.executable, str(ROOT / "tests" / "pe" / "checkImports.py"), "llvm-readobj",
                               str(self.signed), str(GOLDEN_IMPORTS)], capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)

    def test_the_readme_the_zip_and_the_sums_carry_the_signed_digest(self):
        folder = self.tmp / "signed"
        digest = hashlib.sha256(self.signed.read_bytes()).hexdigest()
        readme = (folder / "README.txt").read_bytes().decode("cp1250")
        self.assertRegex(readme, f"SHA-256 of korvandilek.dll .*:\r\n    {digest}\r\n")
        self.assertIn(f"{digest}  korvandilek.dll\n", (folder / "SHA256SUMS").read_text())
        with zipfile.ZipFile(folder / f"korvandilek-{VERSION}.zip") as archive:
            self.assertEqual(hashlib.sha256(archive.read("korvandilek.dll")).hexdigest(), digest)
        done = subprocess.run(["sha256sum", "-c", "SHA256SUMS"], cwd=folder, capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        english, polish = parts(readme)
        for question, in_english, in_polish in [*ANSWERS, signed_answer(SIGNER)]:
            for part, words in ((english, in_english), (polish, in_polish)):
                for text in words:
                    with self.subTest(question=question, text=text):
                        self.assertIn(text, part)
        self.assertNotIn("not signed", english)

    def test_readme_names_the_certificate_in_lines_of_78_columns(self):
        cases = [("signed", self.authority, self.pfx, SIGNER, "Test CA"),
                 ("far", self.far_authority, self.far_pfx, FAR_SIGNER_SHOWN, LONG_ISSUER)]
        for folder, authority, pfx, signer, issuer in cases:
            pem = authority.pems[pfx]
            readme = (self.tmp / folder / "README.txt").read_bytes().decode("cp1250")
            english, polish = parts(readme)
            facts = [("Issued to:", "Wystawiony dla:", signer), ("Issued by:", "Wystawca:", issuer),
                     ("Serial number:", "Numer seryjny:", serial(pem)),
                     ("Valid from:", "Ważny od:", "2000-01-01 00:00:00 UTC"),
                     ("Valid to:", "Ważny do:", "2099-12-31 00:00:00 UTC"),
                     ("Thumbprint:", "Odcisk palca:", thumbprint(pem))]
            for in_english, in_polish, value in facts:
                for label in (in_english, in_polish):
                    with self.subTest(folder=folder, fact=label):
                        self.assertEqual((field(readme, label) or "").lower(), value.lower())
            for words in signed_answer(signer)[1] + TRUST[0]:
                with self.subTest(folder=folder, words=words):
                    self.assertIn(words, english)
            for words in signed_answer(signer)[2] + TRUST[1]:
                with self.subTest(folder=folder, words=words):
                    self.assertIn(words, polish)
            self.assertNotIn("ask your IT department", english)
            for number, line in enumerate(readme.split("\r\n"), 1):
                with self.subTest(folder=folder, line=number):
                    self.assertLessEqual(len(line), 78, line)

    def test_a_pfx_without_a_password_signs_with_names_outside_windows_1250(self):
        done = verify(self.tmp / "far" / "korvandilek.dll", self.far_authority.folder / self.far_authority.ca)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertIn("Signature verification: ok", done.stdout)

    def test_a_certificate_valid_from_the_commits_time_on_passes_the_check(self):
        # The edge itself (valid from the commit's second on): the check
        # alone, which a release runs before it builds.
        pfx = self.authority.pfx("From The Commit", start=stamp(COMMIT_TIME))
        done = subprocess.run([sys.executable, str(ROOT / "scripts" / "releaseFiles.py"), "signer", str(pfx),
                               str(COMMIT_TIME)], capture_output=True, text=True, env=self.env)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout.splitlines()[0], "From The Commit")

    def test_a_certificate_that_cannot_sign_is_refused_before_anything_is_written(self):
        authority = self.authority
        now = int(time.time())
        cases = [
            ("wrong password", self.pfx, {"KORV_SIGN_PASSWORD": "nie to hasło"}, r"wrong password"),
            ("empty password for a .pfx that has one", self.pfx, {"KORV_SIGN_PASSWORD": ""}, r"wrong password"),
            ("a password for a .pfx that has none", self.far_pfx, {}, r"wrong password"),
            ("no password", self.pfx, {"KORV_SIGN_PASSWORD": None}, r"KORV_SIGN_PASSWORD is not set"),
            ("expired", authority.pfx("Expired Signer", start="20200101000000Z", end="20210101000000Z"), {},
             r"the certificate of Expired Signer expired on 2021-01-01"),
            ("expired a minute ago", authority.pfx("Just Expired", end=stamp(now - 60)), {},
             r"the certificate of Just Expired expired on "),
            ("not yet valid", authority.pfx("Future Signer", start=stamp(now + 86400)), {},
             r"the certificate of Future Signer is valid only from "),
            ("valid now, not at the commit's time", authority.pfx("After The Commit", start=stamp(COMMIT_TIME + 1)),
             {}, r"the certificate of After The Commit is valid from .*, not at the commit's time "
                 + time.strftime("%Y-%m-%d %H:%M:%S", time.gmtime(COMMIT_TIME))),
            ("not for code signing", authority.pfx("Server Only", "serverOnly"), {},
             r"the certificate of Server Only is not for code signing"),
            ("not a pfx", authority.folder / authority.ca, {}, r"cannot be read as a PKCS#12"),
            ("no file", self.tmp / "missing.pfx", {}, r"no such readable file"),
        ]
        # Every key type but RSA: their signatures differ each time.
        for kind, key in (("EC \\(ECDSA\\)", ("ec", "-pkeyopt", "ec_paramgen_curve:P-256")),
                          ("Ed25519", ("ed25519",)), ("RSA-PSS", ("rsa-pss",))):
            cases.append((f"key {kind}", authority.pfx(f"Key {kind[:2]}", key=key), {},
                          f"the certificate of Key {kind[:2]} has a key of type {kind}, whose signatures differ "
                          "each time"))
        for name, pfx, change, message in cases:
            with self.subTest(name):
                env = {**self.env, **{k: v for k, v in change.items() if v is not None}}
                for key in (k for k, v in change.items() if v is None):
                    env.pop(key)
                out = self.tmp / f"refused {name}"
                status, err = run_release(ROOT, out, "--sign", str(pfx), env=env)
                lines = refusal_lines(err)
                self.assertEqual(status, 2, err)
                self.assertEqual(len(lines), 1, err)
                self.assertRegex(lines[0], f"^release: .*{message}")
                self.assertFalse(out.exists() or out.is_symlink(), "nothing written")
                self.assertNotIn(PASSWORD, err)

    def test_the_checkouts_dist_is_left_as_it_was(self):
        self.assertEqual(dist_state(), self.dist_before)


if __name__ == "__main__":
    unittest.main()
