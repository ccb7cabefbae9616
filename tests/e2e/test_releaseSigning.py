"""scripts/release.sh --sign, in a module of its own so that it runs beside
the release's other tests: a certificate of the test's own CA (OpenSSL) signs
the DLL with the commit's time, two signed releases are the same bytes,
osslsigncode verifies the signature against that CA and refuses a byte changed
after signing, the signed DLL keeps its tables and checksum and lists the rows
in the simulator, and a wrong password or a certificate expired or not for
code signing is refused with nothing written."""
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
                                    refusal_lines, release, run_release, sha256, signed_answer)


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
    def __init__(self, folder):
        self.folder = folder
        folder.mkdir()
        (folder / "ca.cnf").write_text(CA_CONFIG)
        (folder / "index.txt").write_text("")
        (folder / "serial").write_text("01\n")
        self.ca = self.certificate("Test CA", "authority", "20000101000000Z", "20991231000000Z", own=True)

    def openssl(self, *args):
        subprocess.run(["openssl", *args], cwd=self.folder, check=True, capture_output=True)

    def certificate(self, name, extensions, start, end, own=False):
        """The PEM file of a new certificate for name, signed by the CA
        (itself when own)."""
        stem = re.sub(r"\W", "", name)
        self.openssl("req", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout", f"{stem}.key", "-subj",
                     f"/CN={name}", "-out", f"{stem}.csr")
        issuer = ["-selfsign", "-keyfile", f"{stem}.key"] if own else ["-cert", self.ca, "-keyfile", "TestCA.key"]
        self.openssl("ca", "-batch", "-config", "ca.cnf", *issuer, "-in", f"{stem}.csr", "-extensions", extensions,
                     "-startdate", start, "-enddate", end, "-out", f"{stem}.pem")
        return f"{stem}.pem"

    def pfx(self, name, extensions="codeSigning", start="20000101000000Z", end="20991231000000Z"):
        """A .pfx of a certificate, its key and the CA, under PASSWORD."""
        pem = self.certificate(name, extensions, start, end)
        stem = pem[:-4]
        self.openssl("pkcs12", "-export", "-inkey", f"{stem}.key", "-in", pem, "-certfile", self.ca,
                     "-passout", f"pass:{PASSWORD}", "-out", f"{stem}-{extensions}.pfx")
        return self.folder / f"{stem}-{extensions}.pfx"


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

    def test_a_certificate_that_cannot_sign_is_refused_before_anything_is_written(self):
        authority = self.authority
        cases = [
            ("wrong password", self.pfx, {"KORV_SIGN_PASSWORD": "nie to hasło"}, r"wrong password"),
            ("no password", self.pfx, {"KORV_SIGN_PASSWORD": None}, r"KORV_SIGN_PASSWORD is not set"),
            ("expired", authority.pfx("Expired Signer", start="20200101000000Z", end="20210101000000Z"), {},
             r"the certificate of Expired Signer expired on 2021-01-01"),
            ("not for code signing", authority.pfx("Server Only", "serverOnly"), {},
             r"the certificate of Server Only is not for code signing"),
            ("not a pfx", authority.folder / authority.ca, {}, r"cannot be read as a PKCS#12"),
            ("no file", self.tmp / "missing.pfx", {}, r"no such readable file"),
        ]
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
