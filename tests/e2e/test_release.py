"""The release that scripts/release.sh writes (here always to a folder of the
test's own, never the checkout's dist/): the stripped plug-in keeps the
build's tables and shows its version, its debug information lies beside it
under a checked link, a copy of the checkout built in another folder gives the
same bytes, and so does one first built through a link and then from its real
path (moved, with its build tree, to another folder with spaces and Polish
letters in its name), with no path of the builder's in the DLL or the debug
file; the archive holds the files with fixed times and a text for the people
who install it (in English and in Polish, in the code page Notepad reads on a
Polish Windows) naming the version, what the release is of and the DLL's
digest and answering an installer's questions, SHA256SUMS checks every file
and the zip, a tree with uncommitted changes is refused, and an output folder
that holds anything no release made is refused and left as it was."""
import fcntl
import hashlib
import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile
import zlib
from pathlib import Path

from tests.e2e.simulator import ROOT, tool

try:
    import pefile
except ImportError:  # a Python of its own in front of Debian's (python3-pefile)
    sys.path.append("/usr/lib/python3/dist-packages")
    import pefile

GOLDEN_IMPORTS = ROOT / "tests" / "pe" / "korvandilek.imports"
# The tree release.sh builds the plug-in in (GCC's), whatever tree the other
# tests run (KORV_BUILD): a release is compared with its own compiler's DLL.
RELEASE_TREE_PLUGIN = ROOT / "build" / "win32" / "bin" / "korvandilek.dll"
RELEASE_TIMEOUT = 1800
FILES = ["korvandilek.dll", "korvandilek.dll.debug", "README.txt"]
# The files of a release: the three above, the zip and SHA256SUMS.
VERSION = (ROOT / "VERSION").read_text().strip()
ALL_FILES = [*FILES, f"korvandilek-{VERSION}.zip", "SHA256SUMS"]


def run_release(checkout, out, *options, env=None):
    """release.sh's exit status and standard error. The checkout under test
    may hold changes not yet committed."""
    done = subprocess.run([str(checkout / "scripts" / "release.sh"), "--uncommitted", "--out", str(out), *options],
                          capture_output=True, text=True, timeout=RELEASE_TIMEOUT, env=env)
    return done.returncode, done.stderr


def release(checkout, out, *options, env=None):
    status, err = run_release(checkout, out, *options, env=env)
    if status:
        raise AssertionError(f"release.sh in {checkout}: exit {status}\n{err}")
    return err


def refusal_lines(err):
    """Standard error without the line that says the tree is not of a commit."""
    return [line for line in err.splitlines() if "uncommitted changes" not in line]


def dist_state():
    """The checkout's dist/ as it is: no test may write or delete it."""
    dist = ROOT / "dist"
    if not dist.exists() and not dist.is_symlink():
        return None
    return sorted((str(p), p.lstat().st_mtime_ns, p.lstat().st_size) for p in [dist, *dist.rglob("*")])


def git_checkout(folder):
    """folder made a git checkout of its files, in one commit of fixed dates."""
    env = {**os.environ, "GIT_AUTHOR_NAME": "t", "GIT_AUTHOR_EMAIL": "t@t", "GIT_COMMITTER_NAME": "t",
           "GIT_COMMITTER_EMAIL": "t@t", "GIT_AUTHOR_DATE": "2026-12-01T12:00:00Z",
           "GIT_COMMITTER_DATE": "2026-12-01T12:00:00Z"}
    for command in (["init", "-q"], ["add", "-A"], ["commit", "-qm", "copy"]):
        subprocess.run(["git", "-C", str(folder), *command], check=True, env=env, capture_output=True)


def sha256(path):
    return hashlib.sha256(Path(path).read_bytes()).hexdigest()


def flat(text):
    return " ".join(text.split())


def parts(readme):
    english, _, polish = readme.partition("=== POLSKI ===")
    return flat(english), flat(polish)


# What an installer asks, and where README.txt answers it in each language
# (lines joined): where the plug-in goes and how to find that folder, that
# "32KAV.dll" is no file, what Tak and Nie mean, what to send a supporter.
# The signature's answers depend on whether the release is signed.
ANSWERS = [
    ("the plug-in folder",
     ["FINDING VANTREO'S PLUG-IN FOLDER", 'choose Properties: "Start in" names the folder', "Find Target",
      "ask whoever installed Vantreo at your office, or Vantreo's supplier"],
     ["JAK ZNALEŹĆ FOLDER WTYCZEK PROGRAMU VANTREO", 'wybierz Właściwości: pole "Rozpocznij w" podaje folder',
      "Znajdź obiekt docelowy", "zapytaj osobę, która instalowała Vantreo w firmie, albo dostawcę Vantreo"]),
    ("32KAV.dll is no file",
     ['"32KAV.dll" is a name inside the plug-in', "there is no 32KAV.dll to look for"],
     ['"32KAV.dll" to nazwa wewnątrz wtyczki', "nie ma pliku 32KAV.dll"]),
    ("Tak and Nie",
     ["Tak means Yes, Nie means No", "Tak (Yes) opens the list; Nie (No) does not"],
     ["Tak otwiera listę; Nie jej nie otwiera"]),
    ("what to send a supporter",
     ["WHEN THE PLUG-IN FAULTS", f"the version: korvandilek {VERSION}",
      "the SHA-256 of the korvandilek.dll installed", "korvandilek.dll.debug of this release",
      "keep it with this text (or keep the whole zip) where your office keeps its software"],
     ["GDY WTYCZKA ZAWIEDZIE", f"wersję: korvandilek {VERSION}", "skrót SHA-256 zainstalowanego pliku korvandilek.dll",
      "korvandilek.dll.debug z tego wydania",
      "przechowuj go razem z tym tekstem (albo całe archiwum zip) tam, gdzie firma trzyma swoje oprogramowanie"]),
]
UNSIGNED_ANSWER = ("not signed",
                   ["This release is not signed: korvandilek.dll has no Digital Signatures tab",
                    "Get-AuthenticodeSignature in PowerShell reports NotSigned"],
                   ["To wydanie nie jest podpisane", "nie ma karty Podpisy cyfrowe",
                    "Get-AuthenticodeSignature w PowerShell podaje NotSigned"])


def signed_answer(signer):
    return ("the signature",
            [f"digital signature (Authenticode, SHA-256) made by {signer}",
             "Right-click korvandilek.dll, Properties, the tab Digital Signatures",
             '"This digital signature is OK."', r"Get-AuthenticodeSignature .\korvandilek.dll",
             "HashMismatch: the file was changed after it was signed: do not install it"],
            [f"podpis cyfrowy (Authenticode, SHA-256) złożony przez {signer}",
             "wybierz Właściwości, kartę Podpisy cyfrowe", '"Ten podpis cyfrowy jest prawidłowy."',
             r"Get-AuthenticodeSignature .\korvandilek.dll",
             "HashMismatch: plik zmieniono po podpisaniu: nie instaluj go"])


# What README.txt of a signed release tells of trust, in each language: the
# issuer vouches for the name, and what to do when Windows does not trust it.
TRUST = (["That the holder is who the name says is vouched for by the issuer alone",
          "When Windows does not trust the issuer", "Trusted Root Certification Authorities",
          "compare the thumbprint above with the one the plug-in's supplier tells you another way than this text"],
         ["ręczy jedynie wystawca", "Gdy Windows nie ufa wystawcy", "Zaufane główne urzędy certyfikacji",
          "porównaj odcisk palca podany wyżej z tym, który dostawca wtyczki poda inną drogą niż ten tekst"])


# Every character a checkout's path may hold, and where it is tried: those
# CMake, Ninja or Wine cannot take are refused by set-up in one line
# (CheckoutPathTest); the rest are in the folders ReleaseTest builds in: the
# build takes the checkout by the path it was reached through (the link's)
# and by its physical one, and the moved copy by its physical one.
CANNOT = ["\\", ";", '"', "#", "<", ">", "[", "]", "|", "=", "*", "?", "\t", "\n", "\x01"]
LINK_NAME = "łącze O'Brien $HOME `x`"
REAL_FOLDER = "prawdziwa ścieżka & (y) $PATH"
MOVED_FOLDER = "przeniesiona kopia ąę O'Brien $HOME `x` %z {a} !b :d @e ~f ^g ,h +i"
CAN = [" ", "'", "$", "`", "&", "(", ")", "%", "{", "}", "!", ":", "@", "~", "^", ",", "+", "ą", "ś"]


def sections(image):
    return re.findall(r"^\s*\d+ (\S+)", tool("i686-w64-mingw32-objdump", "-h", str(image)),
                      re.MULTILINE)


# Copies of the checkout and their releases, made once per source state (one
# state kept, the last): the same files and tools give the same bytes, and a
# build in a checkout whose path holds ' or ` builds everything again (Ninja
# cannot read such a path in the compiler's list of headers), 10 s each.
COPIES = ROOT / "build" / "releaseCopies"
# What the copies' bytes depend on beside the files: the tools that build,
# strip and pack them.
TOOLS = [["i686-w64-mingw32-g++", "--version"], ["i686-w64-mingw32-ld", "--version"],
         ["i686-w64-mingw32-objcopy", "--version"], ["cmake", "--version"], ["ninja", "--version"],
         [sys.executable, "-c", "import sys, zlib; print(sys.version, zlib.ZLIB_RUNTIME_VERSION)"]]


def checkout_files():
    """The checkout's files as they are now, tracked or new, without what git ignores."""
    names = subprocess.run(["git", "-C", str(ROOT), "ls-files", "-z", "--cached", "--others",
                            "--exclude-standard"], capture_output=True, check=True).stdout
    # Deleted but not yet committed: not there.
    return [name for name in sorted(filter(None, names.decode().split("\0"))) if (ROOT / name).exists()]


def copy_checkout(destination):
    """The checkout's files copied to destination."""
    for name in checkout_files():
        target = destination / name
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copy2(ROOT / name, target)


def source_state():
    """A digest of what a copy of the checkout builds from: its files'
    names, modes and bytes, and the tools' versions."""
    digest = hashlib.sha256()
    for name in checkout_files():
        path = ROOT / name
        digest.update(f"{name}\0{path.stat().st_mode & 0o111:o}\0{path.stat().st_size}\0".encode())
        digest.update(path.read_bytes())
    for command in TOOLS:
        digest.update(subprocess.run(command, capture_output=True, check=True).stdout)
    return digest.hexdigest()[:20]


# The releases of the copies, kept beside them (written first to a folder of
# the test's: a release is never written into a build tree).
COPY_RELEASES = ["through the link", "moved", "elsewhere"]


def release_copies(folder, out):
    """In folder: a copy of the checkout, a git checkout of its own, released
    first through a link to it; then moved with its build tree to another
    folder and released from its real path there, without the compiler
    cache; then once more as no git checkout. The releases are written in
    out and copied to folder with the moved copy's standard error (it says
    the tree was configured anew)."""
    out.mkdir()
    real = folder / REAL_FOLDER / "checkout"
    copy_checkout(real)
    git_checkout(real)
    (folder / LINK_NAME).symlink_to(real, target_is_directory=True)
    release(folder / LINK_NAME, out / "through the link")
    moved = folder / MOVED_FOLDER / "checkout"
    moved.parent.mkdir()
    real.rename(moved)
    (folder / "moved.err").write_text(release(moved, out / "moved", env={**os.environ, "CCACHE_DISABLE": "1"}))
    shutil.rmtree(moved / ".git")
    release(moved, out / "elsewhere")
    for name in COPY_RELEASES:
        shutil.copytree(out / name, folder / name)
    (folder / "done").touch()


class ReleaseTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dist_before = dist_state()
        cls.tmp = Path(tempfile.mkdtemp(prefix="korvandilek-release-"))
        tmp = cls.tmp
        release(ROOT, tmp / "first")
        cls.first_sums = (tmp / "first" / "SHA256SUMS").read_text()
        # The copies of the checkout's state, made when there are none,
        # under their folder's lock held alone; then held shared while the
        # tests read them.
        COPIES.mkdir(parents=True, exist_ok=True)
        (COPIES / ".korvandilek-made").touch()
        cls.copies_lock = open(COPIES / ".lock", "a")
        fcntl.flock(cls.copies_lock, fcntl.LOCK_EX)
        cls.copies = COPIES / source_state()
        if not (cls.copies / "done").exists():
            for old in COPIES.iterdir():
                if old.is_dir():
                    shutil.rmtree(old)
            cls.copies.mkdir()
            release_copies(cls.copies, tmp / "copies")
        fcntl.flock(cls.copies_lock, fcntl.LOCK_SH)
        cls.real = cls.copies / REAL_FOLDER / "checkout"
        cls.link = cls.copies / LINK_NAME
        cls.moved = cls.copies / MOVED_FOLDER / "checkout"
        cls.moved_err = (cls.copies / "moved.err").read_text()
        cls.elsewhere_sums = (cls.copies / "elsewhere" / "SHA256SUMS").read_text()
        cls.elsewhere_readme = (cls.copies / "elsewhere" / "README.txt").read_bytes().decode("cp1250")
        # Again here, later: the README and the zip depend on the files only.
        cls.dist = tmp / "second"
        cls.printed = release(ROOT, cls.dist)
        cls.sums = (cls.dist / "SHA256SUMS").read_text()
        cls.readme_bytes = (cls.dist / "README.txt").read_bytes()
        cls.readme = cls.readme_bytes.decode("cp1250")

    @classmethod
    def tearDownClass(cls):
        cls.copies_lock.close()
        shutil.rmtree(cls.tmp)

    def test_same_bytes_through_a_link_and_from_the_real_path(self):
        self.assertIn("Built from commit", (self.copies / "moved" / "README.txt").read_bytes().decode("cp1250"))
        self.assertIn("build: build/win32 was configured for ", self.moved_err, "the moved tree configured anew")
        for name in ALL_FILES:
            with self.subTest(name):
                self.assertEqual(sha256(self.copies / "through the link" / name), sha256(self.copies / "moved" / name))

    def test_no_path_of_the_builders_in_the_dll_or_the_debug_file(self):
        # Each folder's name, its real path and its path through the link,
        # and each long word of the names: a part of a path is a leak too.
        def words(*names):
            return [word for name in names for word in name.split() if len(word) >= 5]
        checks = [(self.tmp / "first", [ROOT, ROOT.resolve()]),
                  (self.copies / "through the link", [self.link, self.real, self.link.name, self.real.parent.name,
                                        *words(self.link.name, self.real.parent.name)]),
                  (self.copies / "moved", [self.moved, self.moved.parent.name, *words(self.moved.parent.name)])]
        for folder, paths in checks:
            for name in ("korvandilek.dll", "korvandilek.dll.debug"):
                data = (folder / name).read_bytes()
                for path in paths:
                    with self.subTest(folder=folder.name, file=name, path=str(path)):
                        self.assertEqual(data.count(str(path).encode()) + data.count(str(path).encode("utf-16-le")),
                                         0, "times the path is found")

    def test_the_checkouts_dist_is_left_as_it_was(self):
        self.assertEqual(dist_state(), self.dist_before)

    def test_a_file_that_comes_while_the_release_waits_stops_it(self):
        # The copy's build trees held by another: the release waits before
        # it reads the plug-in, and a file of the user's comes meanwhile.
        out = self.tmp / "waited"
        shutil.copytree(self.copies / "elsewhere", out)
        env = {k: v for k, v in os.environ.items() if k != "KORV_BUILD_LOCK_HELD"}
        with open(self.moved / "build" / ".lock", "a") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            try:
                release = subprocess.Popen([str(self.moved / "scripts" / "release.sh"), "--out", str(out)],
                                           stderr=subprocess.PIPE, text=True, env=env)
                said = []
                for line in release.stderr:
                    said.append(line)
                    if "waiting for" in line:
                        break
                (out / "notatki.txt").write_text("mine")
                before = snapshot(out)
            finally:
                fcntl.flock(lock, fcntl.LOCK_UN)
        err = "".join(said) + release.stderr.read()
        status = release.wait(timeout=RELEASE_TIMEOUT)
        release.stderr.close()
        self.assertEqual(status, 2, err)
        self.assertIn("holds files no release made (or changed since): notatki.txt; nothing was written", err)
        self.assertEqual(snapshot(out), before)

    def test_same_bytes_from_a_checkout_elsewhere(self):
        # README.txt names what each release is of, so it and the zip differ.
        def built(sums):
            return [line for line in sums.splitlines() if line.endswith((".dll", ".dll.debug"))]
        self.assertEqual(len(built(self.sums)), 2)
        self.assertEqual(built(self.elsewhere_sums), built(self.sums))
        def unsourced(readme):
            return re.sub(r"^Built from [^.]*\.", "", readme, flags=re.M)  # the line, folded or not
        self.assertNotEqual(self.elsewhere_readme, self.readme)
        self.assertEqual(unsourced(self.elsewhere_readme), unsourced(self.readme))

    def test_same_bytes_from_a_second_release(self):
        self.assertEqual(self.sums, self.first_sums)

    def test_archive_holds_the_release_with_fixed_times(self):
        version = VERSION
        with zipfile.ZipFile(self.dist / f"korvandilek-{version}.zip") as archive:
            infos = archive.infolist()
            # Not SHA256SUMS: it lists the zip.
            self.assertEqual([i.filename for i in infos],
                             ["korvandilek.dll", "korvandilek.dll.debug", "README.txt"])
            # The commit's time (UTC; a zip keeps even seconds).
            commit_time = int(subprocess.run(["git", "-C", str(ROOT), "log", "-1", "--format=%ct"],
                                             capture_output=True, text=True, check=True).stdout)
            when = time.gmtime(commit_time)
            self.assertEqual({i.date_time for i in infos}, {(*when[:5], when[5] // 2 * 2)})
            for info in infos:
                self.assertEqual(archive.read(info), (self.dist / info.filename).read_bytes(), info.filename)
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
        for name in ("korvandilek.dll", "korvandilek.dll.debug"):
            with self.subTest(name):
                self.assertRegex(text, f"SHA-256 of {re.escape(name)} .*:\r\n    "
                                       f"{hashlib.sha256((self.dist / name).read_bytes()).hexdigest()}\r\n")
        self.assertNotIn("@", text, "every placeholder filled")

    def test_readme_answers_the_installers_questions_in_both_languages(self):
        english, polish = parts(self.readme)
        for question, in_english, in_polish in [*ANSWERS, UNSIGNED_ANSWER]:
            for part, words in ((english, in_english), (polish, in_polish)):
                for text in words:
                    with self.subTest(question=question, text=text):
                        self.assertIn(text, part)
        self.assertNotIn("Podpisy cyfrowe, lista", polish)
        self.assertNotIn("made by", english, "no signer's paragraph in a release not signed")

    def test_a_tree_with_uncommitted_changes_is_refused(self):
        with tempfile.TemporaryDirectory() as tmp:
            tree = Path(tmp)
            (tree / "scripts").mkdir()
            for script in ("release.sh", "kit.sh", "kit.tsv", "kitFiles.pl"):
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
        done = subprocess.run(["sha256sum", "-c", "SHA256SUMS"], cwd=self.dist, capture_output=True,
                              text=True)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertEqual([line.split()[1] for line in self.sums.splitlines()], ALL_FILES[:-1])
        self.assertIn(self.sums, self.printed, "release.sh prints every digest, the zip's too")

    def test_import_tables_checksum_and_delay_directory_equal_the_golden_list(self):
        done = subprocess.run([sys.executable, str(ROOT / "tests" / "pe" / "checkImports.py"),
                               "llvm-readobj", str(self.dist / "korvandilek.dll"), str(GOLDEN_IMPORTS)],
                              capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)

    def test_export_table_is_the_build_trees(self):
        # The build tree's export table is pinned by test_binary.
        def exports(image):
            text = tool("llvm-readobj", "--coff-exports", str(image))
            return [line for line in text.splitlines() if not line.startswith("File:")]
        self.assertEqual(exports(self.dist / "korvandilek.dll"), exports(RELEASE_TREE_PLUGIN))

    def test_debug_sections_move_to_the_linked_file(self):
        release, debug = self.dist / "korvandilek.dll", self.dist / "korvandilek.dll.debug"
        self.assertEqual([s for s in sections(release) if s.startswith(".debug")], [])
        self.assertIn(".debug_info", sections(debug))
        with tempfile.TemporaryDirectory() as tmp:
            dumped = Path(tmp) / "link"
            tool("i686-w64-mingw32-objcopy", f"--dump-section=.gnu_debuglink={dumped}",
                 str(release), str(Path(tmp) / "copy"))
            data = dumped.read_bytes()
        # The file's name, padded to four bytes, then the CRC-32 of its contents.
        name, _, rest = data.partition(b"\0")
        crc = int.from_bytes(rest[(-len(name) - 1) % 4:][:4], "little")
        self.assertEqual((name, crc), (b"korvandilek.dll.debug", zlib.crc32(debug.read_bytes())))

    def test_version_resource_shows_the_version_file(self):
        version = VERSION
        image = pefile.PE(str(self.dist / "korvandilek.dll"))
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


class CheckoutPathTest(unittest.TestCase):
    """A character of the checkout's path that CMake, Ninja or Wine cannot
    take is named by set-up, in one line and before anything is installed
    or built; every other is built in by ReleaseTest (its two copies)."""

    def test_every_character_is_built_in_or_named_by_set_up(self):
        built_in = LINK_NAME + REAL_FOLDER + MOVED_FOLDER
        for character in CAN:
            with self.subTest(repr(character)):
                self.assertIn(character, built_in)
        with tempfile.TemporaryDirectory() as tmp:
            for character in CANNOT:
                with self.subTest(repr(character)):
                    scripts = Path(tmp) / f"a{character}b" / "checkout" / "scripts"
                    scripts.mkdir(parents=True)
                    for script in ("setup.sh", "kit.sh", "kit.tsv", "kitFiles.pl"):
                        shutil.copy2(ROOT / "scripts" / script, scripts / script)
                    done = subprocess.run([str(scripts / "setup.sh")], capture_output=True, text=True, timeout=60)
                    named = f"'{character}'" if character.isprintable() else "a control character"
                    self.assertEqual(done.returncode, 2, done.stderr)
                    self.assertEqual(len(done.stderr.splitlines()), 1, done.stderr)
                    self.assertRegex(done.stderr, f"^setup: the checkout's path .* holds {re.escape(named)}, which "
                                                  "cannot be built in \\(.+\\): move or copy the checkout")
                    self.assertEqual(sorted(p.name for p in scripts.parent.iterdir()), ["scripts"], "nothing made")


# A certificate authority of the test's own and certificates under it, made
# with OpenSSL as an office's IT department or a vendor would.
def snapshot(folder):
    """Every entry under folder (and folder itself) with its bytes or link."""
    folder = Path(folder)
    entries = {}
    for path in [folder, *(folder.rglob("*") if folder.is_dir() and not folder.is_symlink() else [])]:
        if path.is_symlink():
            entries[str(path)] = ("link", os.readlink(path))
        elif path.is_file():
            entries[str(path)] = path.read_bytes()
        elif path.is_dir():
            entries[str(path)] = "folder"
    return entries


class OutputFolderTest(unittest.TestCase):
    """The output folder is the user's: what no release made in it, or one
    changed since, stops the release before anything is built or written."""

    def test_the_output_folder_rule_over_a_table_of_folders(self):
        # What a release replaces (None: it is written) and what it refuses.
        with tempfile.TemporaryDirectory() as tmp:
            tmp = Path(tmp)
            made = tmp / "made"
            release(ROOT, made)

            def empty(out):
                out.mkdir()

            def copy_of_release(out):
                shutil.copytree(made, out)

            def beside(out):
                copy_of_release(out)
                (out / "notatki.txt").write_text("mine")

            def listed_among_release_files(out):
                # Listed with its right digest, but no release writes it.
                beside(out)
                with open(out / "SHA256SUMS", "a") as sums:
                    sums.write(f"{hashlib.sha256(b'mine').hexdigest()}  notatki.txt\n")

            def changed(out):
                copy_of_release(out)
                with open(out / "README.txt", "ab") as file:
                    file.write(b"mine\r\n")

            def folder_inside(out):
                copy_of_release(out)
                (out / "old").mkdir()

            def sums_of_my_own(out):
                out.mkdir()
                (out / "korvandilek.dll").write_bytes(b"mine")
                (out / "SHA256SUMS").write_text("0" * 64 + "  other.txt\n")

            def a_file(out):
                out.write_text("mine")

            def a_link(out):
                (tmp / "elsewhere").mkdir(exist_ok=True)
                out.symlink_to(tmp / "elsewhere")

            cases = [(empty, None), (copy_of_release, None),
                     (beside, "holds files no release made (or changed since): notatki.txt;"),
                     (listed_among_release_files, "holds files no release made (or changed since): README.txt, "
                      "SHA256SUMS, korvandilek-" + VERSION + ".zip, korvandilek.dll, korvandilek.dll.debug, "
                      "notatki.txt;"),
                     (changed, "holds files no release made (or changed since): README.txt;"),
                     (folder_inside, "holds files no release made (or changed since): old;"),
                     (sums_of_my_own, "holds files no release made (or changed since): SHA256SUMS, korvandilek.dll;"),
                     (a_file, "is a file, not a folder a release made"),
                     (a_link, "is a symbolic link")]
            for make, message in cases:
                with self.subTest(make.__name__):
                    out = tmp / make.__name__
                    make(out)
                    before = snapshot(out)
                    status, err = run_release(ROOT, out)
                    if message is None:
                        self.assertEqual(status, 0, err)
                        self.assertEqual(sorted(p.name for p in out.iterdir()), sorted(ALL_FILES))
                        self.assertEqual(stat.S_IMODE(out.stat().st_mode), 0o755, "a folder others may read")
                        self.assertEqual((out / "SHA256SUMS").read_text(), (made / "SHA256SUMS").read_text())
                        continue
                    lines = refusal_lines(err)
                    self.assertEqual(status, 2, err)
                    self.assertEqual(len(lines), 1, err)
                    self.assertIn(message, lines[0])
                    self.assertIn(str(out), lines[0])
                    self.assertEqual(snapshot(out), before)

    def test_a_release_of_before_is_replaced(self):
        with tempfile.TemporaryDirectory() as tmp:
            out = Path(tmp) / "out"
            out.mkdir()
            # An earlier version's archive, listed in its SHA256SUMS.
            old = out / "korvandilek-0.9.0.zip"
            old.write_bytes(b"old release")
            (out / "SHA256SUMS").write_text(f"{hashlib.sha256(b'old release').hexdigest()}  {old.name}\n")
            release(ROOT, out)
            self.assertEqual(sorted(p.name for p in out.iterdir()), sorted(ALL_FILES))


if __name__ == "__main__":
    unittest.main()
