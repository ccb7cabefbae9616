"""Options and exit statuses a script relies on: every session's options are
checked before the first runs, two modes at once are refused, --then exits
with the first status that is not 0, --rows says why it printed no list,
--version and --help."""
import re
import unittest

from tests.e2e.simulator import (EXIT_LEDGER, EXIT_NOT_LOADABLE, EXIT_OK, EXIT_USAGE, ROOT, _split_sessions,
                                 run_sessions, run_sim)

VERSION = (ROOT / "VERSION").read_text().strip()
FAILURE = "Błąd dostępu do pamięci"


class OptionTest(unittest.TestCase):
    def test_refused_before_anything_runs(self):
        cases = [
            # (arguments, the one line on standard error)
            (["--rows", "--answer", "no"], "vantreo-sim: --answer: cannot be given with --rows (one mode at a time)"),
            (["--answer", "yes", "--rows"], "vantreo-sim: --rows: cannot be given with --answer (one mode at a time)"),
            # A mistake in the last session stops the first too.
            (["--rows", "--then", "--answer", "no", "--then", "--fail-realloc", "x"],
             "vantreo-sim: session 3: --fail-realloc: expected a call number from 1"),
        ]
        for args, line in cases:
            with self.subTest(args):
                run = run_sim(*args)
                self.assertEqual((run.status, run.out, run.err), (EXIT_USAGE, "", line + "\n"), run.describe())
                self.assertEqual(run.transcript, [], "nothing ran")

    def test_then_exits_with_the_first_status_that_is_not_0(self):
        run = run_sim("--answer", "no", "--then", "--ledger", "Z:\\no\\such.json", "--answer", "no",
                      "--then", "--plugin", "nope.dll", "--answer", "no", "--then", "--answer", "no")
        self.assertEqual(run.status, EXIT_LEDGER, run.describe())
        statuses = [status for _, status in _split_sessions(run.out, 4)]
        self.assertEqual(statuses, [EXIT_OK, EXIT_LEDGER, EXIT_NOT_LOADABLE, EXIT_OK])
        # The reason in words, not a number.
        self.assertIn("vantreo-sim: cannot load the plug-in nope.dll: no such file\n", run.err)

    def test_rows_says_why_no_list_came(self):
        cases = {
            "question never came": (["--context", "0"], "the plug-in's question never came"),
            "dialog reported failure": (["--fail-realloc", "1"], f'the list dialog reported "{FAILURE}"'),
            "list": ([], None),
        }
        runs = run_sessions(*[["--rows", *args] for args, _ in cases.values()])
        for (name, (_, why)), run in zip(cases.items(), runs):
            with self.subTest(name):
                self.assertEqual(run.status, EXIT_OK, run.describe())
                said = [line for line in run.err.splitlines() if "no list" in line]
                self.assertEqual(said, [f"vantreo-sim: --rows: no list: {why}"] if why else [], run.err)
                self.assertEqual(run.out == "", why is not None)

    def test_version_and_help(self):
        run = run_sim("--version")
        self.assertEqual(run.status, EXIT_OK, run.describe())
        self.assertRegex(run.out, rf"^vantreo-sim {re.escape(VERSION)}\nkorvandilek\.dll {re.escape(VERSION)} \(.*korvandilek\.dll\)\n$")
        for option in ("--help", "-h"):
            with self.subTest(option):
                run = run_sim(option)
                self.assertEqual(run.status, EXIT_OK, run.describe())
                self.assertTrue(run.out.startswith("usage: ./run [OPTIONS]\n"), run.out)
                self.assertRegex(run.out, r"\n  5  [^\n]*\n$", "the exit statuses come last")


if __name__ == "__main__":
    unittest.main()
