"""Options and exit statuses a script relies on: every session's options and
ledger are checked before the first runs; an empty value, an option given
twice and two that contradict each other are refused; a transcript never
overwrites an input; output that cannot be written ends with status 6 and
Ctrl-C with 130; --then exits with the first status that is not 0, --rows
says why it printed no list, --version and --help."""
import json
import os
import re
import shutil
import subprocess
import tempfile
import unittest
from pathlib import Path

from tests import pace
from tests.e2e.simulator import (EXIT_INTERRUPTED, EXIT_LEDGER, EXIT_NOT_LOADABLE, EXIT_OK, EXIT_OUTPUT,
                                 EXIT_SIMULATOR_FAULT, EXIT_USAGE, PLUGIN, ROOT, SIM, WINE_RUN, _split_sessions,
                                 run_sessions, run_sim, wine_path)

VERSION = (ROOT / "VERSION").read_text().strip()
FAILURE = "Błąd dostępu do pamięci"
LEDGER = json.dumps({"today": "20261209", "counterparties": [{
    "number": 3, "name": "Firma", "dueTotal": 20000, "documents": [
        {"number": "FV 2", "date": "20261101", "documentAmount": 20000, "paymentDays": 10, "documentId": 2}]}]})
ROW = "Firma                            FV 2        -2.00      11.11.2026\n"
KEYS = "down, up, pgdn, pgup, home, end, left, right, tab, f1 to f10, enter, esc"


def run_in(folder, *args, stdin=None, stdout=subprocess.PIPE, preexec_fn=None):
    """The simulator in `folder` without a transcript of the harness's:
    (status, stdout, stderr)."""
    done = pace.run([str(WINE_RUN), str(SIM), *args], pace.session_paces(1), "vantreo-sim " + " ".join(args),
                    stdin=stdin, stdout=stdout, stderr=subprocess.PIPE, cwd=folder, preexec_fn=preexec_fn)
    out = done.stdout.decode("utf-8", "replace") if done.stdout is not None else ""
    return done.returncode, out, done.stderr.decode("utf-8", "replace")


def snapshot(folder):
    """Every file under folder with its bytes and time of change."""
    return {str(p.relative_to(folder)): (p.read_bytes(), p.stat().st_mtime_ns)
            for p in sorted(Path(folder).rglob("*")) if p.is_file() and not p.is_symlink()}


class OptionTest(unittest.TestCase):
    def test_refused_before_anything_runs(self):
        cases = [
            # (arguments, the one line on standard error)
            (["--rows", "--answer", "no"], "vantreo-sim: --answer: cannot be given with --rows (one mode at a time)"),
            (["--answer", "yes", "--rows"], "vantreo-sim: --rows: cannot be given with --answer (one mode at a time)"),
            # A mistake in the last session stops the first too.
            (["--rows", "--then", "--answer", "no", "--then", "--fail-realloc", "x"],
             "vantreo-sim: session 3: --fail-realloc: expected a call number from 1"),
            # An empty value is an unset variable in a script, never the sample.
            (["--ledger", "", "--rows"], "vantreo-sim: --ledger needs a value FILE, not an empty one"),
            (["--ledger=", "--rows"], "vantreo-sim: --ledger needs a value FILE, not an empty one"),
            # Given twice: the last would silently win.
            (["--answer", "yes", "--answer", "no"],
             "vantreo-sim: --answer: given twice (--answer yes, then --answer no); give it once"),
            (["--ledger", "A.json", "--ledger", "B.json", "--rows"],
             "vantreo-sim: --ledger: given twice (--ledger A.json, then --ledger B.json); give it once"),
            (["--rows", "--today", "20260101", "--today=20260102"],
             "vantreo-sim: --today: given twice (--today 20260101, then --today 20260102); give it once"),
            (["--rows", "--host-stamp", "Jul 30 2004", "--host-stamp-value", "9000"],
             "vantreo-sim: --host-stamp-value: cannot be given with --host-stamp (both set the stamp "
             "buildStamp(null) reports)"),
            # An empty session would start the interactive host mid-script.
            (["--rows", "--then"], "vantreo-sim: session 2: no options after --then"),
            # Every key the options page lists, in its order.
            (["--rows", "--keys", "down,nope"], f'vantreo-sim: --keys: "nope" is no key ({KEYS}, a letter, '
                                                "or a code such as 0x3F00)"),
        ]
        for args, line in cases:
            with self.subTest(args):
                run = run_sim(*args)
                self.assertEqual((run.status, run.out, run.err), (EXIT_USAGE, "", line + "\n"), run.describe())
                self.assertEqual(run.transcript, [], "nothing ran")

    def test_every_ledger_is_read_before_the_first_session_runs(self):
        run = run_sim("--rows", "--then", "--ledger", "Z:\\no\\such.json", "--rows")
        self.assertEqual((run.status, run.out, run.err),
                         (EXIT_LEDGER, "", "vantreo-sim: session 2: cannot read the ledger Z:\\no\\such.json: "
                                           "no such file\n"), run.describe())
        self.assertEqual(run.transcript, [], "nothing ran")

    def test_keys_page_lists_the_keys_an_error_lists(self):
        page = (ROOT / "docs" / "simulator.md").read_text(encoding="utf-8")
        row = next(line for line in page.splitlines() if line.startswith("| `--keys LIST`"))
        names = re.findall(r"`([a-z0-9]+)`(?:–`(f10)`)?", row)
        listed = ", ".join(a + (" to " + b if b else "") for a, b in names)
        self.assertEqual(listed, KEYS)

    def test_then_exits_with_the_first_status_that_is_not_0(self):
        run = run_sim("--answer", "no", "--then", "--plugin", "nope.dll", "--answer", "no",
                      "--then", "--plugin", "nope2.dll", "--answer", "no", "--then", "--answer", "no")
        self.assertEqual(run.status, EXIT_NOT_LOADABLE, run.describe())
        statuses = [status for _, status in _split_sessions(run.out, 4)]
        self.assertEqual(statuses, [EXIT_OK, EXIT_NOT_LOADABLE, EXIT_NOT_LOADABLE, EXIT_OK])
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
                self.assertRegex(run.out, r"\n  143  [^\n]*\n$", "the exit statuses come last")
                self.assertIn("\nProcessor state:\n  --fpu-control WORD", run.out)

    def test_documented_statuses_are_helps(self):
        """README's list and the simulator page's table say -h's statuses, in
        its order, and the page's meanings begin with -h's words; ./run's own
        statuses (a signal the shell reports) are the same in both."""
        run = run_sim("-h")
        self.assertEqual(run.status, EXIT_OK, run.describe())
        # -h's meanings, continuation lines joined.
        helps = {}
        for number, meaning in re.findall(r"\n  (\d+)  (.*(?:\n     .*)*)", run.out.split("\nExit status")[1]):
            helps[number] = " ".join(meaning.split())
        self.assertEqual(list(helps)[:3], ["0", "1", "2"], run.out)

        def words(text):
            return re.sub(r"[^a-z0-9' -]", " ", text.lower().replace("`", "")).split()

        page = (ROOT / "docs" / "simulator.md").read_text(encoding="utf-8")
        section = page.split("\n## Exit statuses\n")[1].split("\n## ")[0]
        rows = re.findall(r"^\| (\d+) \| (.*) \|$", section, re.MULTILINE)
        own_page = [number for number, meaning in rows if meaning.startswith("`./run`")]
        table = {number: meaning for number, meaning in rows if number not in own_page}
        self.assertEqual(list(table), list(helps), "the page's table holds -h's statuses")
        for number, meaning in table.items():
            with self.subTest(status=number):
                # -h's first clause, at most four words, opens the page's meaning.
                lead = words(re.split(r"[(:,]", helps[number])[0])[:4]
                self.assertEqual(words(meaning)[:len(lead)], lead, (helps[number], meaning))

        readme = " ".join((ROOT / "README.md").read_text(encoding="utf-8").split())
        listed = re.search(r"the exit statuses \(([^)]*)\)", readme).group(1)
        statuses, _, own = listed.partition("`./run` also")
        self.assertEqual(re.findall(r"(\d+) ", statuses), list(helps), "README's list is -h's")
        self.assertEqual(re.findall(r"(\d+) ", own), own_page, "./run's own statuses")
        # A signal's status is said by -h too: SIGHUP's, and SIGTERM's by name.
        self.assertIn("129", helps)
        self.assertIn("SIGTERM", helps["143"])


    def test_documented_options_are_helps(self):
        """The simulator page's table lists -h's options, each under -h's
        heading and with a value where -h gives one, and no other."""
        run = run_sim("-h")
        self.assertEqual(run.status, EXIT_OK, run.describe())
        helps = {}  # option: (heading, takes a value)
        heading = None
        for line in run.out.split("\nExit status")[0].splitlines():
            if re.fullmatch(r"[A-Z][^:]*:", line):
                heading = line[:-1]
            elif re.match(r"  (--|@)", line):
                # An option's head fills 28 columns, its help after it; a longer head has a line of its own.
                head = (line[:28] if len(line) > 28 and line[27] == " " else line).split()
                helps[head[0]] = (heading, len(head) > 1)
        self.assertIn("--today", helps, run.out)

        page = (ROOT / "docs" / "simulator.md").read_text(encoding="utf-8")
        section = page.split("\n## Options\n")[1].split("\n## ")[0]
        listed = {}
        heading = None
        for first in re.findall(r"^\| (.*?) \|.*\|$", section, re.MULTILINE):
            if bold := re.fullmatch(r"\*\*(.*)\*\*", first):
                heading = bold.group(1)
                continue
            for option, value in re.findall(r"`(--[a-z0-9-]+|@FILE|-h)( [^`]+)?`", first):
                if option != "-h":
                    listed[option] = (heading, bool(value))
        self.assertEqual(sorted(listed), sorted(helps), "the page's options are -h's")
        for option, (heading, value) in helps.items():
            with self.subTest(option):
                self.assertEqual(listed[option], (heading, value), "the page's heading and value are -h's")


class FailClosedTest(unittest.TestCase):
    """A refused run changes no file and says one line with its status."""

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.folder = Path(self.dir.name)
        (self.folder / "my.json").write_text(LEDGER, encoding="utf-8")
        (self.folder / "opts.txt").write_text("--rows\n", encoding="utf-8")
        (self.folder / "My.Json").write_text("kept\n", encoding="utf-8")
        (self.folder / "sub").mkdir()
        os.symlink("my.json", self.folder / "link.json")
        os.link(self.folder / "my.json", self.folder / "hard.json")
        shutil.copy(PLUGIN, self.folder / "plug.dll")

    def tearDown(self):
        self.dir.cleanup()

    def test_a_transcript_never_overwrites_an_input(self):
        same = "the same file as --ledger my.json (an input is never overwritten)"
        cases = [
            # (arguments, the line after "vantreo-sim: ")
            (["--ledger", "my.json", "--rows", "--transcript", "my.json"], "--transcript my.json: " + same),
            (["--ledger", "my.json", "--rows", "--transcript", "MY.JSON"], "--transcript MY.JSON: " + same),
            # Another file to Linux, the same name to Windows: refused too.
            (["--ledger", "my.json", "--rows", "--transcript", "My.Json"], "--transcript My.Json: " + same),
            (["--ledger", "my.json", "--rows", "--transcript", "sub/../my.json"], "--transcript sub/../my.json: " + same),
            (["--ledger", "my.json", "--rows", "--transcript", "link.json"], "--transcript link.json: " + same),
            (["--ledger", "my.json", "--rows", "--transcript", "hard.json"], "--transcript hard.json: " + same),
            (["--ledger", "my.json", "--rows", f"--transcript={wine_path(self.folder / 'my.json')}"],
             f"--transcript {wine_path(self.folder / 'my.json')}: " + same),
            (["@opts.txt", "--transcript", "./opts.txt"],
             "--transcript ./opts.txt: the same file as @opts.txt (an input is never overwritten)"),
            (["--plugin", "plug.dll", "--rows", "--transcript", "Plug.DLL"],
             "--transcript Plug.DLL: the same file as the plug-in plug.dll (an input is never overwritten)"),
            # A later session's transcript would overwrite an earlier one's ledger.
            (["--ledger", "my.json", "--rows", "--then", "--rows", "--transcript", "my.json"],
             "session 2: --transcript my.json: " + same),
        ]
        for args, line in cases:
            with self.subTest(args):
                before = snapshot(self.folder)
                status, out, err = run_in(self.folder, *args)
                self.assertEqual((status, out, err), (EXIT_USAGE, "", "vantreo-sim: " + line + "\n"))
                self.assertEqual(snapshot(self.folder), before, "no file changed")
        with self.subTest("standard input"), open(self.folder / "my.json", "rb") as stdin:
            before = snapshot(self.folder)
            status, out, err = run_in(self.folder, "--ledger", "-", "--rows", "--transcript", "my.json", stdin=stdin)
            self.assertEqual((status, out, err), (EXIT_USAGE, "", "vantreo-sim: --transcript my.json: the same "
                                                  "file as --ledger - (an input is never overwritten)\n"))
            self.assertEqual(snapshot(self.folder), before, "no file changed")

    def test_output_that_cannot_be_written(self):
        def closed_stdout():
            os.close(1)

        read, write = os.pipe()
        os.close(read)  # a reader that has gone: a broken pipe
        cases = [
            # (name, arguments, how standard output is given, the line's start)
            ("full", ["--rows"], {"stdout": open("/dev/full", "wb")}, "vantreo-sim: cannot write standard output: "),
            ("help, full", ["-h"], {"stdout": open("/dev/full", "wb")}, "vantreo-sim: cannot write standard output: "),
            ("closed", ["--rows"], {"stdout": subprocess.DEVNULL, "preexec_fn": closed_stdout},
             "vantreo-sim: cannot write standard output: "),
            ("broken pipe", ["--rows"], {"stdout": write}, "vantreo-sim: cannot write standard output: "),
            ("no folder", ["--rows", "--transcript", "nosuch/t.txt"], {},
             "vantreo-sim: cannot write the transcript nosuch/t.txt: no such file"),
            ("a device", ["--rows", "--transcript", "/dev/full"], {},
             "vantreo-sim: cannot write the transcript /dev/full: it is a device, not a file"),
            ("second session's", ["--rows", "--then", "--rows", "--transcript", "sub"], {},
             "vantreo-sim: session 2: cannot write the transcript sub: it is a folder"),
        ]
        try:
            for name, args, streams, line in cases:
                with self.subTest(name):
                    before = snapshot(self.folder)
                    status, out, err = run_in(self.folder, *args, **streams)
                    self.assertEqual(status, EXIT_OUTPUT, err)
                    # The plug-in's question comes first, then the one line.
                    said = [said for said in err.splitlines() if said.startswith("vantreo-sim: ")]
                    self.assertEqual(len(said), 1, err)
                    self.assertTrue(said[0].startswith(line), err)
                    self.assertEqual(out, "")
                    self.assertEqual(snapshot(self.folder), before, "no file changed")
        finally:
            os.close(write)
            cases[0][2]["stdout"].close()
            cases[1][2]["stdout"].close()

    def test_names_windows_cannot_spell(self):
        # Relative Linux names with what Windows refuses in a name, a colon
        # that names no drive among them, each read as the file it names.
        names = ["a:b.json", 'q"uote.json', "st*r?.json", "<lt>|.json", "new\nline.json"]
        for name in names:
            (self.folder / name).write_text(LEDGER, encoding="utf-8")
        sessions = [["--ledger", name, "--rows"] for name in names] + [["--ledger", "a:missing.json", "--rows"]]
        args = [arg for session in sessions for arg in ["--then", *session]][1:]
        status, out, err = run_in(self.folder, *args)
        # The missing one is said, as the user wrote it, before anything runs.
        self.assertEqual((status, out, err), (EXIT_LEDGER, "", "vantreo-sim: session 6: cannot read the ledger "
                                                             "a:missing.json: no such file\n"))
        status, out, err = run_in(self.folder, *args[:-4])
        self.assertEqual(status, EXIT_OK, err)
        self.assertEqual([rows for rows, _ in _split_sessions(out, len(names))], [ROW] * len(names), err)

    def test_option_files(self):
        (self.folder / "sub" / "inner.txt").write_text("--ledger\n-\n", encoding="utf-8")
        cases = [
            # A byte-order mark at the start, as Windows editors write one.
            ("byte-order mark", "\ufeff--ledger\nmy.json\n--rows\n", None),
            # A nested @FILE is found beside the file that names it.
            ("nested", "@inner.txt\n--rows\n", LEDGER.encode()),
            # Standard input by name, as on the command line.
            ("/dev/stdin", "--ledger\n/dev/stdin\n--rows\n", LEDGER.encode()),
        ]
        for name, text, stdin in cases:
            with self.subTest(name):
                (self.folder / "sub" / "outer.txt").write_text(text, encoding="utf-8")
                done = pace.run([str(WINE_RUN), str(SIM), "@sub/outer.txt"], pace.session_paces(1), name,
                                input=stdin if stdin is not None else b"", capture_output=True, cwd=self.folder)
                self.assertEqual((done.returncode, done.stdout.decode()), (EXIT_OK, ROW), done.stderr.decode())


class InterruptTest(unittest.TestCase):
    """Ctrl-C (SIGINT to the process group, as a terminal sends it) ends a
    scripted run with one line and status 130, never 0."""

    def test_ctrl_c_in_a_scripted_run(self):
        with tempfile.TemporaryDirectory() as tmp:
            folder = Path(tmp)
            documents = [{"number": f"FV {i}", "date": "20260101", "documentAmount": 10000 + i, "paymentDays": 1,
                          "documentId": i} for i in range(1, 30001)]
            (folder / "big.json").write_text(json.dumps({"today": "20261209", "counterparties": [
                {"number": 1, "name": "Firma", "dueTotal": 1e12, "documents": documents}]}), encoding="utf-8")
            process = subprocess.Popen([str(WINE_RUN), str(SIM), "--ledger", "big.json", "--rows",
                                        "--transcript", "t.txt"], cwd=folder, stdout=subprocess.PIPE,
                                       stderr=subprocess.PIPE, start_new_session=True)
            # Interrupted once the plug-in runs: the transcript says so.
            transcript = folder / "t.txt"
            limit = pace.limit(2)
            waited = 0.0
            while process.poll() is None and waited < limit and "load pluginEntry" not in (
                    transcript.read_text(encoding="utf-8", errors="replace") if transcript.exists() else ""):
                waited += 0.05
                subprocess.run(["sleep", "0.05"])
            os.killpg(process.pid, 2)
            out, err = process.communicate(timeout=limit)
            self.assertEqual(process.returncode, EXIT_INTERRUPTED, err.decode())
            self.assertTrue(err.decode().endswith("vantreo-sim: interrupted (Ctrl-C)\n"), err.decode())
            self.assertEqual(transcript.read_text(encoding="utf-8").splitlines()[-1], "interrupted")


if __name__ == "__main__":
    unittest.main()
