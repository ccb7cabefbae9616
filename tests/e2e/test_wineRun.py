"""scripts/wine-run's own waits and filter, with stand-ins for Wine's commands
on PATH: a wait that never ends is cut at its bound with one line that says
what did not finish, and Wine's last words when its server dies are said in
the project's own."""
import os
import shutil
import subprocess
import tempfile
import time
import unittest
from pathlib import Path

from tests.e2e.simulator import ROOT

# Stand-ins for Wine's commands: each does what the case asks of it.
HANGS = 'mkdir -p "$WINEPREFIX"; exec sleep 1000\n'
QUICK = "exit 0\n"
BOUND = 3  # seconds
SERVER_DIES = ('echo "wine client error:0: write: Bad file descriptor" >&2\n'
               'echo "the program\'s own line" >&2\nexit 3\n')


class WineRunTest(unittest.TestCase):
    def start(self, folder, wineboot, wine, prefix_ready, *args):
        """Starts wine-run with stand-ins in a checkout of its own (the
        prefix is always the checkout's .wine); returns the process."""
        folder = Path(folder)
        (folder / "scripts").mkdir()
        for script in ("wine-run", "kit.sh", "kit.tsv", "kitFiles.pl"):
            shutil.copy(ROOT / "scripts" / script, folder / "scripts")
        bin_dir = folder / "bin"
        bin_dir.mkdir()
        for name, body in {"wineboot": wineboot, "wine": wine, "wineserver": QUICK}.items():
            path = bin_dir / name
            path.write_text("#!/bin/sh\n" + body)
            path.chmod(0o755)
        prefix = folder / ".wine"
        if prefix_ready:
            prefix.mkdir()
            (prefix / ".korvandilek-ready").touch()
        env = {**os.environ, "PATH": f"{bin_dir}:{os.environ['PATH']}",
               "XDG_CACHE_HOME": str(folder / "cache"), "KORV_WINE_PACE": "0.01",
               # A bound of a few seconds instead of the usual floor of 30.
               "KORV_WINE_BOUND_FLOOR": str(BOUND)}
        return subprocess.Popen([str(folder / "scripts" / "wine-run"), *args], env=env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                start_new_session=True)

    def test_waits_that_never_end_are_cut_with_one_line(self):
        cases = {
            # wineboot -i never returns: the prefix is not made, nor left half made.
            "prefix": dict(wineboot=HANGS, wine=QUICK, prefix_ready=False,
                           line=f"Making the Wine prefix (wineboot -i) did not finish within {BOUND} s"),
            # The program that starts Wine's session never returns.
            "session": dict(wineboot=QUICK, wine=HANGS, prefix_ready=True,
                            line=f"Starting Wine's session (wine cmd.exe /c exit 0) did not finish within {BOUND} s"),
        }
        with tempfile.TemporaryDirectory() as tmp:
            started = time.monotonic()
            runs = {}
            for name, case in cases.items():
                folder = Path(tmp) / name
                folder.mkdir()
                runs[name] = (folder, self.start(folder, case["wineboot"], case["wine"],
                                                 case["prefix_ready"], "program.exe"))
            for name, (folder, process) in runs.items():
                with self.subTest(name):
                    out, err = process.communicate(timeout=120)
                    self.assertNotEqual(process.returncode, 0, err)
                    lines = err.splitlines()
                    self.assertEqual(len([l for l in lines if "did not finish" in l]), 1, err)
                    self.assertIn(cases[name]["line"], err)
                    self.assertIn("run again", err)
                    self.assertEqual(out, "")
            self.assertLess(time.monotonic() - started, 100)
            self.assertFalse((runs["prefix"][0] / ".wine").exists(), "a prefix made in part is removed")

    def test_the_command_line_limit_at_its_edge(self):
        # Windows' command line as Wine builds it: the program quoted, each
        # argument after a blank, quoted when empty or holding a blank; with
        # its final NUL at most 32,766 characters reach a program whole here.
        def total(args):
            quoted = ['"' + a + '"' if a == "" or " " in a or "\t" in a else a for a in args[1:]]
            return len('"' + args[0] + '"' + "".join(" " + q for q in quoted)) + 1

        limit = 32766
        cases = []
        for pad in ("x", "x x"):
            for over in (0, 1):
                args = ["program.exe", "with blank", "", "tab\tx", "plain", pad]
                args[-1] = pad + "x" * (limit + over - total(args))
                self.assertEqual(total(args), limit + over)
                cases.append((f"padding {pad!r}, {over} over", args, over))
        with tempfile.TemporaryDirectory() as tmp:
            for name, args, over in cases:
                with self.subTest(name):
                    folder = Path(tmp) / name
                    folder.mkdir()
                    process = self.start(folder, QUICK, 'echo ran\n', True, *args)
                    out, err = process.communicate(timeout=120)
                    if over:
                        self.assertEqual((process.returncode, out), (2, ""))
                        self.assertEqual(len(err.splitlines()), 1, err)
                        self.assertIn(f"the command line has {limit + 1} characters", err)
                    else:
                        self.assertEqual((process.returncode, out), (0, "ran\n"), err)

    def test_the_servers_end_is_said_in_the_projects_words(self):
        with tempfile.TemporaryDirectory() as tmp:
            process = self.start(tmp, QUICK, SERVER_DIES, True, "program.exe")
            out, err = process.communicate(timeout=120)
        self.assertEqual(process.returncode, 3, "the program's exit status passes")
        self.assertNotIn("wine client error", err)
        self.assertEqual(err.splitlines()[-2:], [
            "wine-run: the Wine server ended under the program; the next program starts a new Wine session",
            "the program's own line"])


if __name__ == "__main__":
    unittest.main()
