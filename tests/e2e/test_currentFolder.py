"""./run from a current folder of any length: Wine cannot enter one whose
Windows form is too long for it, so the runner starts the simulator
elsewhere and hands it every relative name (a ledger, an option file and the
names in it, a transcript) as a link. On each side of the runner's limit and
far past Wine's own, the rows are listed, the transcript is made where it
was named, and nothing else is said."""
import os
import subprocess
import tempfile
import unittest
from pathlib import Path

from tests import pace
from tests.e2e.simulator import ONE_ROW as ROW, ONE_ROW_LEDGER as LEDGER, RUN
from tests.e2e.test_failClosed import stderr_lines


class CurrentFolderTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="korvandilek-cwd-")
        self.addCleanup(self.tmp.cleanup)

    def test_any_current_folder(self):
        # The limit the runner keeps to (runFiles.WINE_CWD_LIMIT, in
        # characters of the Windows form "Z:\\...\\"), on each side of it,
        # and far past Wine's own (about 320).
        limit = 240
        for length in (limit - 1, limit, 430):
            with self.subTest(length=length):
                folder = Path(tempfile.mkdtemp(prefix="cwd-", dir=Path(self.tmp.name)))
                while len(str(folder)) + 3 < length:
                    folder = folder / ("d" * min(60, length - 3 - len(str(folder)) - 1))
                folder.mkdir(parents=True, exist_ok=True)
                self.assertEqual(len(str(folder)) + 3, length)
                (folder / "my.json").write_text(LEDGER)
                (folder / "opts.txt").write_text("--ledger\nmy.json\n--rows\n--transcript\nt.txt\n")
                # A name as it is, and names in an option file, in one run.
                done = subprocess.run([str(RUN), "--ledger", "my.json", "--rows", "--then", "@opts.txt"],
                                      capture_output=True, cwd=folder, env=os.environ, timeout=pace.limit(2))
                said = [line for line in stderr_lines(done.stderr) if not line.startswith("=== session")]
                self.assertEqual((done.returncode, said), (0, []))
                self.assertEqual(done.stdout.decode().count(ROW), 2, done.stdout)
                self.assertIn(ROW, (folder / "t.txt").read_text(encoding="utf-8"))


if __name__ == "__main__":
    unittest.main()
