"""What ./run knows of the simulator's options comes from the option table
alone (build/win32/kitOptions.tsv, written by the build): the runner names
no option, and it gives the terminal to the interactive host exactly when no
option of a scripted mode (nor -h, --version, an option file) is given."""
import importlib.util
import os
import re
import sys
import unittest
from unittest import mock

from tests.e2e.simulator import ROOT

# Whether ./run in a terminal starts the interactive host ("1") or a scripted
# run ("0"), for these arguments.
CASES = [
    ([], "1"),
    (["--ledger", "my.json"], "1"),
    (["--ledger=my.json", "--today", "20261209", "--keys", "down"], "1"),
    (["--transcript", "t.txt", "--plugin", "p.dll"], "1"),
    (["--rows"], "0"),
    (["--ledger", "my.json", "--rows"], "0"),
    (["--answer", "no"], "0"),
    (["--answer=yes"], "0"),
    (["-h"], "0"),
    (["--help"], "0"),
    (["--version"], "0"),
    (["@opts.txt"], "0"),
]


def load_runner():
    """scripts/runner.py as a module, with the terminal relay it imports."""
    spec = importlib.util.spec_from_file_location("runner", ROOT / "scripts" / "runner.py")
    runner = importlib.util.module_from_spec(spec)
    with mock.patch.object(sys, "path", [str(ROOT / "scripts"), *sys.path]):
        spec.loader.exec_module(runner)
    return runner


class KitOptionsTest(unittest.TestCase):
    def test_the_interactive_host_gets_the_terminal(self):
        runner = load_runner()
        with mock.patch.object(os, "isatty", return_value=True):
            for args, want in CASES:
                with self.subTest(args=args):
                    self.assertEqual(runner.interactive_with(args), want)

    def test_the_runner_names_no_option(self):
        table = (ROOT / "sim" / "win32" / "host" / "optionTable.cpp").read_text(encoding="utf-8")
        names = re.findall(r'^\s*\{"(--[a-z0-9-]+)"', table, re.MULTILINE) + ["-h"]
        self.assertIn("--today", names)
        # (wine-run names only other programs' options: qemu's --version.)
        for script in ("run", "scripts/runner.py", "scripts/runFiles.py", "scripts/kit.sh", "scripts/kitFiles.pl",
                       "scripts/xtermKeys.py"):
            code = [line for line in (ROOT / script).read_text(encoding="utf-8").splitlines()
                    if not line.lstrip().startswith("#")]
            for name in names:
                with self.subTest(script=script, option=name):
                    pattern = rf"(?<![\w-]){re.escape(name)}(?![\w-])"
                    self.assertEqual([line for line in code if re.search(pattern, line)], [])


if __name__ == "__main__":
    unittest.main()
