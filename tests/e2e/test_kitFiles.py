"""The kit's rule for what an output may be, over its whole domain: every
kind of file of the kit (tracked, untracked in build/, .git/, Wine's prefix,
the files beside it, the cache folder, another checkout's) crossed with
every way of naming it (as written, relative, a symbolic link, a hard link,
/proc/self/root, /proc/self/cwd, /dev/fd/N open to append and to read and
write, Wine's forms) and every channel (a transcript, standard output,
standard error). Most crossings ask the one check directly, as the runner
and kit.sh ask it; a representative cross goes through every entry (./run,
./test, scripts/release.sh, setup.sh, build.sh) end to end. Each case checks
status 2, one line, and the file's bytes unchanged. Beside it: a user's
WINEPREFIX is never touched, a folder without the kit's mark is never
removed, standard error that cannot be written ends 6, the release's output
folder, and ./run from a current folder of any length."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

from tests import pace
from tests.e2e.simulator import EXIT_OUTPUT as OUTPUT, EXIT_USAGE as USAGE, ONE_ROW as ROW
from tests.e2e.simulator import ONE_ROW_LEDGER as LEDGER, ROOT, RUN, table
from tests.e2e.test_failClosed import snapshot, stderr_lines

CHECK = ROOT / "scripts" / "kitFiles.pl"
KIT_LINE = r"(names a file|, a file) of the kit \(.+\): the kit's own files are never overwritten$"


def other_checkout(where):
    """Another checkout of the project, as small as the rule needs: the
    marker files, a tracked file, a build tree, a prefix and its pace."""
    top = Path(where) / "other checkout"
    for (marker,) in table("marker"):
        (top / marker).parent.mkdir(parents=True, exist_ok=True)
        (top / marker).write_text("marker\n")
    (top / "VERSION").write_text("9.9.9\n")
    subprocess.run(["git", "init", "-q", str(top)], check=True)
    subprocess.run(["git", "-C", str(top), "add", "."], check=True)
    for name in ("build/native/CMakeCache.txt", ".wine/user.reg", ".wine.pace", "dist/SHA256SUMS"):
        (top / name).parent.mkdir(parents=True, exist_ok=True)
        (top / name).write_text(f"{name}\n")
    return top


class KitFilesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix="korvandilek-kitfiles-")
        base = Path(cls.tmp.name)
        cls.case = base / "case"
        cls.case.mkdir()
        cls.cache = base / "cache"
        (cls.cache / "korvandilek" / "ccache").mkdir(parents=True)
        (cls.cache / "korvandilek" / "ccache" / "stats").write_text("0\n")
        cls.other = other_checkout(base)
        # kind: the file (each exists; the rule must hold for every one)
        cls.kinds = {
            "tracked": ROOT / "VERSION",
            "untracked in build/": ROOT / "build" / "native" / "CMakeCache.txt",
            # (Not the index: git rewrites it whenever a test beside this one
            # runs git status, and a file open on it is then no file of git's.)
            ".git/": ROOT / ".git" / "config",
            "the prefix": ROOT / ".wine" / "user.reg",
            "beside the prefix": ROOT / ".wine.pace",
            "the cache": cls.cache / "korvandilek" / "ccache" / "stats",
            "another checkout's tracked": cls.other / "VERSION",
            "another checkout's build/": cls.other / "build" / "native" / "CMakeCache.txt",
            "another checkout's prefix": cls.other / ".wine" / "user.reg",
        }
        cls.env = {**os.environ, "XDG_CACHE_HOME": str(cls.cache)}

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def names(self, kind, target):
        """Every way of naming target from the case's folder: (how, name,
        open descriptor for /dev/fd, or None)."""
        found = [("as written", str(target), None),
                 ("relative", os.path.relpath(target, self.case), None),
                 ("/proc/self/root", "/proc/self/root" + str(target), None),
                 ("/proc/self/cwd", "/proc/self/cwd/" + os.path.relpath(target, self.case), None),
                 ("Wine's Z: form", "Z:" + str(target).replace("/", "\\"), None),
                 ("Wine's unix form", "\\\\?\\unix" + str(target).replace("/", "\\"), None)]
        safe = kind.replace(" ", "-").replace("/", "-").replace("'", "")
        link = self.case / f"link-{safe}"
        if not link.is_symlink():
            link.symlink_to(target)
        found.append(("symbolic link", link.name, None))
        hard = self.case / f"hard-{safe}"
        if not hard.exists():
            os.link(target, hard)
        found.append(("hard link", hard.name, None))
        for how, flags in (("/dev/fd append", os.O_WRONLY | os.O_APPEND), ("/dev/fd read-write", os.O_RDWR)):
            fd = os.open(target, flags)
            os.set_inheritable(fd, True)
            self.addCleanup(os.close, fd)
            found.append((how, f"/dev/fd/{fd}", fd))
        return found

    def transcript_refused(self, name):
        """The runner's check of a --transcript value (its names made Linux
        names, then the one check): status, the lines said."""
        code = ("import sys, tempfile; sys.path.insert(0, sys.argv[1]); import runFiles\n"
                "files = runFiles.Files(tempfile.mkdtemp(dir=sys.argv[2]))\n"
                "files.output(sys.argv[3], '--transcript')\n"
                "try:\n    files.check_same()\nexcept runFiles.Refusal as r:\n"
                "    sys.exit(r.status)\n")
        done = subprocess.run([sys.executable, "-c", code, str(ROOT / "scripts"), str(self.case.parent), name],
                              cwd=self.case, env=self.env, capture_output=True, close_fds=False, timeout=60)
        return done.returncode, done.stderr.decode()

    def stream_refused(self, fd_name, fd):
        """The entries' check of standard output and error open on fd."""
        done = subprocess.run(["perl", str(CHECK), "--entry", "run", "--fd", str(fd), fd_name],
                              cwd=self.case, env=self.env, capture_output=True, close_fds=False, timeout=60)
        return done.returncode, done.stderr.decode()

    def test_every_kind_of_kit_file_by_every_name_and_channel(self):
        before = {kind: target.read_bytes() for kind, target in self.kinds.items()}
        cases = []
        for kind, target in self.kinds.items():
            for how, name, fd in self.names(kind, target):
                # A hard link outside every checkout to another checkout's
                # file: that checkout cannot be found from the link (its
                # own files, and this checkout's, are found by identity).
                if how == "hard link" and kind.startswith("another"):
                    continue
                cases.append((kind, how, "--transcript", lambda name=name: self.transcript_refused(name)))
                if fd is not None:
                    for channel in ("standard output", "standard error"):
                        cases.append((kind, how, channel, lambda fd=fd, c=channel: self.stream_refused(c, fd)))
        with ThreadPoolExecutor(4) as pool:
            results = list(pool.map(lambda case: case[3](), cases))
        for (kind, how, channel, _), (status, err) in zip(cases, results):
            with self.subTest(kind=kind, name=how, channel=channel):
                self.assertEqual(status, USAGE, err)
                lines = err.splitlines()
                self.assertEqual(len(lines), 1, err)
                self.assertRegex(lines[0], "^run: .*" + KIT_LINE)
        for kind, target in self.kinds.items():
            self.assertEqual(target.read_bytes(), before[kind], kind)

    def test_a_name_not_made_yet_is_judged_by_where_it_would_be(self):
        dangling = self.case / "to-build"
        dangling.symlink_to(ROOT / "build" / "not-yet.txt")
        cases = [("a link to a file not yet in build/", dangling.name, USAGE),
                 ("a new file in .git/", str(ROOT / ".git" / "new"), USAGE),
                 ("a new file beside the prefix", str(ROOT / ".wine.new"), USAGE),
                 ("a new file in another checkout's build/", str(self.other / "build" / "new"), USAGE),
                 ("through .. out of build/", str(ROOT / "build" / ".." / "untracked-new.txt"), 0),
                 ("a new file of the user's", "mine.txt", 0)]
        for what, name, want in cases:
            with self.subTest(what):
                status, err = self.transcript_refused(name)
                self.assertEqual(status, want, err)
        self.assertFalse((ROOT / "build" / "not-yet.txt").exists())
        self.assertFalse((ROOT / "untracked-new.txt").exists())

    def entry(self, command, stdout, stderr, env=None):
        done = subprocess.run(command, stdout=stdout, stderr=stderr, stdin=subprocess.DEVNULL, cwd=self.case,
                              env={**self.env, **(env or {})}, timeout=pace.limit(1.5))
        return done.returncode

    def test_every_entry_and_channel_end_to_end(self):
        # One representative file of each checkout per cross; what an entry
        # would write lands in another checkout's file first, never in VERSION.
        version = ROOT / "VERSION"
        kept = version.read_bytes()
        self.addCleanup(lambda: version.read_bytes() == kept or version.write_bytes(kept))
        entries = {"./run": [str(RUN), "--rows"], "./test": [str(ROOT / "test")],
                   "scripts/release.sh": [str(ROOT / "scripts" / "release.sh")],
                   "scripts/setup.sh": [str(ROOT / "scripts" / "setup.sh")],
                   "scripts/build.sh": [str(ROOT / "scripts" / "build.sh"), "run"]}
        targets = [self.other / "VERSION", self.other / "build" / "native" / "CMakeCache.txt", version]
        for name, command in entries.items():
            for target in targets:
                if target == version and name != "./run":
                    continue
                for channel in ("standard output", "standard error", "both"):
                    with self.subTest(entry=name, file=str(target), channel=channel):
                        before = target.read_bytes()
                        with open(target, "ab") as out, tempfile.TemporaryFile() as said:
                            status = self.entry(command, said if channel == "standard error" else out,
                                                out if channel != "standard output" else said)
                            said.seek(0)
                            lines = said.read().decode().splitlines()
                        self.assertEqual(target.read_bytes(), before)
                        self.assertEqual(status, USAGE)
                        # Standard error the refused file: nothing is said
                        # there, nor anywhere without a terminal.
                        self.assertEqual(len(lines), 1 if channel == "standard output" else 0, lines)
        with self.subTest("./run --transcript"):
            before = version.read_bytes()
            done = subprocess.run([str(RUN), "--rows", "--transcript", "/proc/self/root" + str(version)],
                                  capture_output=True, cwd=self.case, env=self.env, timeout=pace.limit(1.5))
            self.assertEqual((done.returncode, version.read_bytes()), (USAGE, before))
            self.assertRegex(stderr_lines(done.stderr)[0], "^run: --transcript .*" + KIT_LINE)

    def test_standard_error_that_is_an_input(self):
        ledger = self.case / "input.json"
        ledger.write_text(LEDGER)
        with open(ledger, "ab") as err:
            done = subprocess.run([str(RUN), "--rows", "--ledger", "input.json"], stdout=subprocess.PIPE,
                                  stderr=err, cwd=self.case, env=self.env, timeout=pace.limit(1.5))
        self.assertEqual((done.returncode, ledger.read_text()), (USAGE, LEDGER), "refused, the ledger as it was")

    def test_a_users_wineprefix_is_never_touched(self):
        prefix = self.case.parent / "my prefix"
        (prefix / "drive_c").mkdir(parents=True)
        (prefix / "user.reg").write_text("the user's own\n")
        (self.case / "my.json").write_text(LEDGER)
        before = snapshot(self.case.parent)
        done = subprocess.run([str(RUN), "--rows", "--ledger", "my.json"], capture_output=True, cwd=self.case,
                              env={**self.env, "WINEPREFIX": str(prefix)}, timeout=pace.limit(2))
        self.assertEqual((done.returncode, done.stdout.decode()), (0, ROW + "\n"), done.stderr)
        self.assertEqual(snapshot(self.case.parent), before, "the prefix and its neighbours as they were")

    def test_only_a_folder_the_kit_made_is_removed(self):
        folder = self.case.parent / "not the kit's"
        folder.mkdir()
        (folder / "keep.txt").write_text("mine\n")
        (mark,) = table("mark")[0]
        made = self.case.parent / "the kit's"
        made.mkdir()
        (made / mark).write_text("")
        script = '. "$1/scripts/kit.sh"; kit_remove "$2"; echo "status $?"'
        for path, status, gone in ((folder, 1, False), (made, 0, True)):
            with self.subTest(path.name):
                done = subprocess.run(["bash", "-c", script, "kit", str(ROOT), str(path)], capture_output=True,
                                      text=True, timeout=60)
                self.assertEqual(done.stdout, f"status {status}\n")
                self.assertEqual(len(done.stderr.splitlines()), status, done.stderr)
                self.assertEqual(path.exists(), not gone)

    def test_standard_error_that_cannot_be_written(self):
        (self.case / "my.json").write_text(LEDGER)
        with open("/dev/full", "wb") as full:
            done = subprocess.run([str(RUN), "--rows", "--ledger", "my.json"], stdout=subprocess.PIPE, stderr=full,
                                  cwd=self.case, env=self.env, timeout=pace.limit(1.5))
        self.assertEqual(done.returncode, OUTPUT)

    def test_the_release_output_folder(self):
        # (Refused before set-up: nothing is built.)
        cases = [(".", "is the checkout itself"), (".git/rel", r"a folder of the kit \(in the checkout's git"),
                 (".wine/rel", r"a folder of the kit \(in Wine's prefix\)"),
                 ("build/rel", r"a folder of the kit \(in the build trees\)"),
                 (str(self.cache / "korvandilek" / "rel"), r"a folder of the kit \(in the kit's cache folder"),
                 ("newout", "in newout, which git does not ignore"),
                 (str(self.other / "dist"), "another checkout of the project"),
                 (str(self.other), "is another checkout of the project")]
        before = snapshot(ROOT / "scripts")
        for out, line in cases:
            with self.subTest(out):
                done = subprocess.run([str(ROOT / "scripts" / "release.sh"), "--uncommitted", "--out", out],
                                      capture_output=True, text=True, cwd=ROOT, env=self.env, timeout=120)
                lines = [l for l in done.stderr.splitlines() if "uncommitted" not in l]
                self.assertEqual(done.returncode, USAGE, done.stderr)
                self.assertEqual(len(lines), 1, done.stderr)
                self.assertRegex(lines[0], "^release: --out .*" + line)
                if not out.startswith(("/", ".")):
                    self.assertFalse((ROOT / out).exists())
        self.assertEqual(snapshot(ROOT / "scripts"), before)


if __name__ == "__main__":
    unittest.main()
