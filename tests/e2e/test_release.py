"""The release that scripts/release.sh writes to dist/: the stripped plug-in
keeps the build's tables and shows its version, its debug information lies
beside it under a checked link, a copy of the checkout built in another
folder gives the same bytes, the archive holds the files with fixed times and
a text for the people who install it (in English and in Polish, in the
code page Notepad reads on a Polish Windows) naming the version, what the
release is of and the DLL's digest, SHA256SUMS checks every file and the
zip, and a tree with uncommitted changes is refused."""
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile
import zlib
from pathlib import Path

from tests.e2e.simulator import PLUGIN, ROOT, tool

try:
    import pefile
except ImportError:  # a Python of its own in front of Debian's (python3-pefile)
    sys.path.append("/usr/lib/python3/dist-packages")
    import pefile

DIST = ROOT / "dist"
RELEASE = DIST / "korvandilek.dll"
DEBUG = DIST / "korvandilek.dll.debug"
README = DIST / "README.txt"
GOLDEN_IMPORTS = ROOT / "tests" / "pe" / "korvandilek.imports"
RELEASE_TIMEOUT = 1800


def release(checkout):
    # The checkout under test may hold changes not yet committed.
    done = subprocess.run([str(checkout / "scripts" / "release.sh"), "--uncommitted"], capture_output=True,
                          text=True, timeout=RELEASE_TIMEOUT)
    if done.returncode:
        raise AssertionError(f"release.sh in {checkout}: exit {done.returncode}\n{done.stderr}")
    return done.stderr


def copy_checkout(destination):
    """The checkout's files as they are now, tracked or new, without what git ignores."""
    names = subprocess.run(["git", "-C", str(ROOT), "ls-files", "-z", "--cached", "--others",
                            "--exclude-standard"], capture_output=True, check=True).stdout
    for name in filter(None, names.decode().split("\0")):
        source = ROOT / name
        if not source.exists():
            continue  # deleted but not yet committed
        target = destination / name
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copy2(source, target)


def sections(image):
    return re.findall(r"^\s*\d+ (\S+)", tool("i686-w64-mingw32-objdump", "-h", str(image)),
                      re.MULTILINE)


class ReleaseTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        release(ROOT)
        cls.first_sums = (DIST / "SHA256SUMS").read_text()
        with tempfile.TemporaryDirectory(prefix="korvandilek-elsewhere-") as tmp:
            elsewhere = Path(tmp) / "checkout"
            copy_checkout(elsewhere)
            release(elsewhere)
            cls.elsewhere_sums = (elsewhere / "dist" / "SHA256SUMS").read_text()
            cls.elsewhere_readme = (elsewhere / "dist" / "README.txt").read_bytes().decode("cp1250")
        # Again here, later: the README and the zip depend on the files only.
        cls.printed = release(ROOT)
        cls.sums = (DIST / "SHA256SUMS").read_text()
        cls.readme_bytes = README.read_bytes()
        cls.readme = cls.readme_bytes.decode("cp1250")

    def test_same_bytes_from_a_checkout_elsewhere(self):
        # README.txt names what each release is of, so it and the zip differ.
        def built(sums):
            return [line for line in sums.splitlines() if line.endswith((".dll", ".dll.debug"))]
        self.assertEqual(len(built(self.sums)), 2)
        self.assertEqual(built(self.elsewhere_sums), built(self.sums))
        def unsourced(readme):
            return re.sub(r"^Built from .*$", "", readme, flags=re.M)
        self.assertNotEqual(self.elsewhere_readme, self.readme)
        self.assertEqual(unsourced(self.elsewhere_readme), unsourced(self.readme))

    def test_same_bytes_from_a_second_release(self):
        self.assertEqual(self.sums, self.first_sums)

    def test_archive_holds_the_release_with_fixed_times(self):
        version = (ROOT / "VERSION").read_text().strip()
        with zipfile.ZipFile(DIST / f"korvandilek-{version}.zip") as archive:
            infos = archive.infolist()
            # Not SHA256SUMS: it lists the zip.
            self.assertEqual([i.filename for i in infos],
                             ["korvandilek.dll", "korvandilek.dll.debug", "README.txt"])
            self.assertEqual({i.date_time for i in infos}, {(1980, 1, 1, 0, 0, 0)})
            for info in infos:
                self.assertEqual(archive.read(info), (DIST / info.filename).read_bytes(), info.filename)
        readme = self.readme
        self.assertIn(f"korvandilek {version},", readme)
        head = subprocess.run(["git", "-C", str(ROOT), "rev-parse", "HEAD"], capture_output=True, text=True,
                              check=True).stdout.strip()
        self.assertIn(f"Built from commit {head}", readme)
        self.assertIn("Built from no commit", self.elsewhere_readme, "a copy is no git checkout")

    def test_readme_for_the_installer(self):
        # Notepad of the host's era reads a text without a byte order mark in
        # the ANSI code page, Windows-1250 on a Polish Windows, and may take a
        # text that is valid UTF-8 for UTF-8: the file must be neither.
        data = self.readme_bytes
        self.assertFalse(data.startswith((b"\xef\xbb\xbf", b"\xff\xfe", b"\xfe\xff")), "no byte order mark")
        self.assertNotIn(b"\n", data.replace(b"\r\n", b""), "every line ends in CR LF")
        with self.assertRaises(UnicodeDecodeError, msg="not read as UTF-8"):
            data.decode("utf-8")
        text = self.readme  # decoding fails on a byte Windows-1250 leaves undefined
        english, _, polish = text.partition("=== POLSKI ===")
        self.assertIn("=== ENGLISH ===", english)
        for words in ("30 July 2004", "QATOM.dll", "certutil -hashfile korvandilek.dll SHA256",
                      "INSTALLING", "REMOVING"):
            with self.subTest(words):
                self.assertIn(words, english)
        for words in ("30 lipca 2004", "QATOM.dll", "certutil -hashfile korvandilek.dll SHA256",
                      "INSTALACJA", "USUNIĘCIE", "Zaktualizuj Vantreo", "przeterminowanych niezapłaconych faktur",
                      "Wtyczka tylko czyta", "wielkość liter"):
            with self.subTest(words):
                self.assertIn(words, polish)
        # Each message the plug-in can show, as it shows it (lines joined),
        # explained in both parts.
        messages = ["Czy chcesz zobaczyć listę niezapłaconych faktur?",
                    "lista faktur do zapłaty na dzień dzisiejszy i wcześniej",
                    "F5 Pokaż dokument", "Esc Anuluj",
                    "Błąd dostępu do pamięci",
                    "POWAŻNY BŁĄD WTYCZKI", "Błąd ten można zignorować lecz dalsza praca programu w tych "
                    "warunkach może być niebezpieczna. Konieczna jest aktualizacja programu!",
                    "Do poprawnego działania wtyczki 'Dorvantelisken' potrzebna jest nowsza wersja programu "
                    "Vantreo",
                    "Blad wtyczki", "Nie znaleziono"]
        for part in (english, polish):
            flat = " ".join(part.split())
            for message in messages:
                with self.subTest(message=message):
                    self.assertIn(message, flat)
        for name, path in (("korvandilek.dll", RELEASE), ("korvandilek.dll.debug", DEBUG)):
            with self.subTest(name):
                self.assertRegex(text, f"SHA-256 of {re.escape(name)} .*:\r\n    "
                                       f"{hashlib.sha256(path.read_bytes()).hexdigest()}\r\n")

    def test_a_tree_with_uncommitted_changes_is_refused(self):
        with tempfile.TemporaryDirectory() as tmp:
            tree = Path(tmp)
            (tree / "scripts").mkdir()
            for script in ("release.sh", "kit.sh"):
                shutil.copy2(ROOT / "scripts" / script, tree / "scripts" / script)
            shutil.copy2(ROOT / "VERSION", tree / "VERSION")
            env = {**os.environ, "GIT_AUTHOR_NAME": "t", "GIT_AUTHOR_EMAIL": "t@t", "GIT_COMMITTER_NAME": "t",
                   "GIT_COMMITTER_EMAIL": "t@t"}
            for command in (["init", "-q"], ["add", "-A"], ["commit", "-qm", "tree"]):
                subprocess.run(["git", "-C", str(tree), *command], check=True, env=env, capture_output=True)
            for change in ("VERSION", "new.cpp"):  # a changed file, a new one
                with self.subTest(change):
                    (tree / change).write_text("9.9.9\n")
                    done = subprocess.run([str(tree / "scripts" / "release.sh")], capture_output=True, text=True,
                                          timeout=60)
                    self.assertEqual(done.returncode, 1, done.stderr)
                    self.assertIn("uncommitted changes", done.stderr)
                    self.assertFalse((tree / "dist").exists(), "refused before anything is built")
                    subprocess.run(["git", "-C", str(tree), "checkout", "-q", "--", "VERSION"], check=True)
                    (tree / "new.cpp").unlink(missing_ok=True)

    def test_sums_check(self):
        done = subprocess.run(["sha256sum", "-c", "SHA256SUMS"], cwd=DIST, capture_output=True,
                              text=True)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        version = (ROOT / "VERSION").read_text().strip()
        self.assertEqual([line.split()[1] for line in self.sums.splitlines()],
                         ["korvandilek.dll", "korvandilek.dll.debug", "README.txt",
                          f"korvandilek-{version}.zip"])
        self.assertIn(self.sums, self.printed, "release.sh prints every digest, the zip's too")

    def test_import_tables_checksum_and_delay_directory_equal_the_golden_list(self):
        done = subprocess.run([sys.executable, str(ROOT / "tests" / "pe" / "checkImports.py"),
                               "llvm-readobj", str(RELEASE), str(GOLDEN_IMPORTS)],
                              capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)

    def test_export_table_is_the_build_trees(self):
        # The build tree's export table is pinned by test_binary.
        def exports(image):
            text = tool("llvm-readobj", "--coff-exports", str(image))
            return [line for line in text.splitlines() if not line.startswith("File:")]
        self.assertEqual(exports(RELEASE), exports(PLUGIN))

    def test_debug_sections_move_to_the_linked_file(self):
        self.assertEqual([s for s in sections(RELEASE) if s.startswith(".debug")], [])
        self.assertIn(".debug_info", sections(DEBUG))
        with tempfile.TemporaryDirectory() as tmp:
            dumped = Path(tmp) / "link"
            tool("i686-w64-mingw32-objcopy", f"--dump-section=.gnu_debuglink={dumped}",
                 str(RELEASE), str(Path(tmp) / "copy"))
            data = dumped.read_bytes()
        # The file's name, padded to four bytes, then the CRC-32 of its contents.
        name, _, rest = data.partition(b"\0")
        crc = int.from_bytes(rest[(-len(name) - 1) % 4:][:4], "little")
        self.assertEqual((name, crc), (b"korvandilek.dll.debug", zlib.crc32(DEBUG.read_bytes())))

    def test_version_resource_shows_the_version_file(self):
        version = (ROOT / "VERSION").read_text().strip()
        image = pefile.PE(str(RELEASE))
        strings = {k.decode(): v.decode() for info in image.FileInfo[0]
                   if info.Key == b"StringFileInfo" for table in info.StringTable
                   for k, v in table.entries.items()}
        fixed = image.VS_FIXEDFILEINFO[0]
        numbers = [fixed.FileVersionMS >> 16, fixed.FileVersionMS & 0xFFFF,
                   fixed.FileVersionLS >> 16, fixed.FileVersionLS & 0xFFFF]
        self.assertEqual(
            ({k: strings.get(k) for k in ("FileVersion", "ProductVersion", "FileDescription",
                                          "InternalName", "OriginalFilename")},
             numbers, fixed.ProductVersionMS, fixed.ProductVersionLS),
            ({"FileVersion": version, "ProductVersion": version,
              "FileDescription": "Vantreo plug-in: overdue unpaid invoices",
              "InternalName": "korvandilek", "OriginalFilename": "korvandilek.dll"},
             [*map(int, version.split(".")), 0], fixed.FileVersionMS, fixed.FileVersionLS))


if __name__ == "__main__":
    unittest.main()
