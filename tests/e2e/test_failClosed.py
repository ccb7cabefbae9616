"""./run fails closed, tried as a user would with the real ./run: an output
that names an input is refused before anything is written, a stream is read
up to a limit, a signal sent to the process group (as a terminal sends
Ctrl-C) ends every stage with one line and the shell's status for it, a
write that fails is named, and any name Linux allows works. Every case
checks the status, the one line on standard error, that no file in its
folder changed and that no temporary file is left (TMPDIR is a fresh folder
per case)."""
import fcntl
import json
import os
import pty
import re
import shutil
import signal
import subprocess
import tempfile
import time
import unittest
from pathlib import Path

from tests import pace
from tests.e2e.simulator import EXIT_INTERRUPTED as INTERRUPTED, EXIT_LEDGER as LEDGER_BAD, EXIT_OK as OK
from tests.e2e.simulator import EXIT_OUTPUT as OUTPUT, EXIT_TERMINATED as TERMINATED, EXIT_USAGE as USAGE
from tests.e2e.simulator import EXIT_HUNG_UP as HUNG_UP
from tests.e2e.simulator import PLUGIN, ROOT, RUN, _split_sessions, table
from tests.e2e.simulator import BROKEN_LEDGER as BROKEN, ONE_ROW as ROW, ONE_ROW_LEDGER as LEDGER
from tests.e2e.test_interactive import Terminal

# What ./run reads from a stream at most (scripts/runner.py, docs/simulator.md).
STREAM_LIMIT = 96 * 1024 * 1024


def big_ledger(debtors):
    """A ledger whose list has `debtors` rows."""
    return json.dumps({"today": "20261209", "counterparties": [
        {"number": n, "name": f"Firma {n}", "dueTotal": 10000, "documents": [
            {"number": f"FV {n}", "date": "20261101", "documentAmount": 10000, "paymentDays": 10,
             "documentId": n}]} for n in range(1, debtors + 1)]})


# Every signal the kit handles (scripts/kit.tsv's signal rows).
KIT_SIGNALS = [signal.Signals["SIG" + name] for name, *_ in table("signal")]


def default_signals():
    """A test that sends signals starts ./run with the default dispositions
    of every signal the kit handles, whatever the suite was started with
    (nohup ignores SIGHUP; a shell without job control starts a program in
    the background with SIGINT and SIGQUIT ignored)."""
    for number in KIT_SIGNALS:
        signal.signal(number, signal.SIG_DFL)


# ./run once it copies streams: the Python runner it has become (its
# signals blocked until then, across the exec), not the exec's perl, whose
# arguments name it too.
# The kit runs Debian's Python where there is one (scripts/kit.sh).
KIT_PYTHON = "/usr/bin/python3" if os.access("/usr/bin/python3", os.X_OK) else "python3"
RUNNER = f"^{KIT_PYTHON}\0{ROOT}/scripts/runner.py"


# Who says that a signal ended the run: the stage that was running.
STAGES = "(run|setup|build|wine-run|vantreo-sim)"


def group_runs(group, text):
    """A process of the session that ./run leads (started with a session of
    its own) has text in its command line (at its start when text begins
    with ^): the programs ./run waits for run in process groups of their
    own."""
    anchored = text.startswith("^")
    text = text.removeprefix("^")
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            fields = (entry / "stat").read_text().rsplit(")", 1)[1].split()
            command = (entry / "cmdline").read_bytes()
            # The program itself, not a script that names it.
            found = command.startswith(text.encode()) if anchored else text.encode() in command
            if (int(fields[3]) == group and found and b"wine-run" not in command
                    and b"xtermKeys" not in command):
                return True
        except (OSError, IndexError, ValueError):
            continue
    return False


def session_of(leader):
    """The processes of the session `leader` leads."""
    found = []
    for entry in Path("/proc").iterdir():
        try:
            if entry.name.isdigit() and int((entry / "stat").read_text().rsplit(")", 1)[1].split()[3]) == leader:
                found.append(int(entry.name))
        except (OSError, IndexError, ValueError):
            continue
    return found


def end_session(process):
    """A case that failed half-way leaves nothing of ./run's session running
    (the programs ./run waits for run in process groups of their own)."""
    for pid in session_of(process.pid) + [process.pid]:
        try:
            os.kill(pid, signal.SIGKILL)
        except OSError:
            pass
    process.wait()
    for stream in (process.stdin, process.stdout, process.stderr):
        if stream:
            stream.close()


def wait_until(condition, what, paces=1.5):
    deadline = time.monotonic() + pace.limit(paces)
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError(f"waited in vain for {what}")
        time.sleep(0.05)


def hold_build_lock(test):
    """The build trees' lock, held as a build holds it; the test is skipped
    while ./test holds it (shared) for its tests."""
    lock = open(ROOT / "build" / ".lock", "a")
    test.addCleanup(lock.close)
    try:
        fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except BlockingIOError:
        test.skipTest("the build trees are in use (./test): run this module on its own")
    return lock


def snapshot(folder):
    """Every file under folder with its bytes (links: their targets)."""
    files = {}
    for path in sorted(Path(folder).rglob("*")):
        if path.is_symlink():
            files[str(path)] = ("link", os.readlink(path))
        elif path.is_file():
            files[str(path)] = path.read_bytes()
    return files


# What --rows prints on standard error whenever the question comes.
QUESTION = ["[message] Uwaga", "Czy chcesz zobaczyć listę niezapłaconych faktur?"]


def stderr_lines(data):
    """What ./run and the simulator said, without the plug-in's question and
    the stages of a first run (a Wine session started anew, say)."""
    text = data.decode("utf-8", "replace") if isinstance(data, bytes) else data
    return [line for line in text.splitlines()
            if line not in QUESTION and not re.match(r"wine-run: (starting|Wine session|copying|Wine prefix)", line)]


class Folder:
    """A fresh folder for a case, and beside it the TMPDIR of its runs."""

    def __init__(self):
        self.dir = tempfile.TemporaryDirectory(prefix="korvandilek-failclosed-")
        self.path = Path(self.dir.name) / "case"
        self.tmp = Path(self.dir.name) / "tmp"
        self.path.mkdir()
        self.tmp.mkdir()

    def write(self, name, data=LEDGER):
        path = self.path / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data.encode() if isinstance(data, str) else data)
        return name

    def env(self):
        return {**os.environ, "TMPDIR": str(self.tmp)}

    def leftovers(self):
        return sorted(p.name for p in self.tmp.iterdir())

    def close(self):
        self.dir.cleanup()


class FailClosedTest(unittest.TestCase):
    def setUp(self):
        self.folder = Folder()
        self.addCleanup(self.folder.close)

    def run_case(self, *args, stdin=b"", stdout=subprocess.PIPE, paces=1.5):
        done = pace.run([str(RUN), *args], paces, "./run " + " ".join(map(repr, args)),
                        input=stdin, stdout=stdout, stderr=subprocess.PIPE,
                        cwd=self.folder.path, env=self.folder.env())
        out = done.stdout.decode("utf-8", "replace") if done.stdout is not None else ""
        return done.returncode, out, stderr_lines(done.stderr)

    def assert_closed(self, before, status, err, want_status, want_line):
        """The documented status, one line, nothing changed, nothing left."""
        self.assertEqual(status, want_status, err)
        self.assertEqual(len(err), 1, err)
        self.assertRegex(err[0], want_line)
        self.assertEqual(snapshot(self.folder.path), before)
        self.assertEqual(self.folder.leftovers(), [])

    # --- refused before anything is written -----------------------------
    def test_an_output_never_names_an_input(self):
        f = self.folder
        f.write("my.json")
        os.link(f.path / "my.json", f.path / "hard.json")
        os.symlink("my.json", f.path / "soft.json")
        f.write("sub/opts.txt", "\ufeff--ledger\nmy.json\r\n--rows\n")  # a BOM, a CR LF
        f.write("nested.txt", "@sub/inner.txt\n")
        f.write("sub/inner.txt", "--transcript\nmy.json\n")  # a value: from the current folder
        shutil.copy(PLUGIN, f.path / "plugin.dll")
        absolute = str(f.path / "my.json")
        cases = [
            (["--rows", "--ledger", "my.json", "--transcript", "my.json"], "my.json"),
            (["--rows", "--ledger", "./my.json", "--transcript", absolute], "my.json"),
            (["--rows", "--ledger", "hard.json", "--transcript", "my.json"], "hard.json"),
            (["--rows", "--ledger", "soft.json", "--transcript=my.json"], "soft.json"),
            (["--rows", "--ledger=my.json", "--transcript", "Z:" + absolute.replace("/", "\\")], "my.json"),
            (["@sub/opts.txt", "--transcript", "sub/opts.txt"], "sub/opts.txt"),
            (["@sub/opts.txt", "--transcript", "hard.json"], "my.json"),
            (["--ledger", "my.json", "--rows", "@nested.txt"], "my.json"),
            (["--rows", "--plugin", "plugin.dll", "--transcript", "plugin.dll"], "plugin.dll"),
            (["--rows", "--transcript", "hard.json", "--then", "--ledger", "my.json", "--rows"], "my.json"),
        ]
        before = snapshot(f.path)
        for args, named in cases:
            with self.subTest(args):
                status, out, err = self.run_case(*args)
                self.assert_closed(before, status, err, USAGE,
                                   rf"^run: --transcript .* names the same file as .*{re.escape(named)}: "
                                   "an input is never overwritten$")
                self.assertEqual(out, "")
        with self.subTest("the ledger read from standard input, redirected from the file"):
            with open(f.path / "my.json", "rb") as ledger:
                done = subprocess.run([str(RUN), "--ledger", "-", "--rows", "--transcript", "my.json"],
                                      stdin=ledger, capture_output=True, cwd=f.path, env=f.env(),
                                      timeout=pace.limit(1.5))
            self.assert_closed(before, done.returncode, stderr_lines(done.stderr), USAGE,
                               r"names the same file as the ledger /dev/stdin")

    def test_streams_are_read_up_to_the_limit(self):
        before = snapshot(self.folder.path)
        cases = [
            ("--ledger", "/dev/zero", LEDGER_BAD, r"the ledger /dev/zero: the stream is longer than 96 MiB"),
            ("--ledger", "-", LEDGER_BAD, r"the ledger -: the stream is longer than 96 MiB"),
            ("@/dev/zero", None, USAGE, r"the option file /dev/zero: the stream is longer than 96 MiB"),
        ]
        for option, value, want, line in cases:
            with self.subTest(option=option, value=value):
                args = [option, value] if value else [option]
                stdin = b"\0" * (STREAM_LIMIT + 1) if value == "-" else None
                status, out, err = self.run_case(*args, "--rows", stdin=stdin)
                self.assert_closed(before, status, err, want, "^run: cannot read " + line)

    def test_a_terminal_is_no_ledger(self):
        before = snapshot(self.folder.path)
        for value, line in (("-", "standard input is the terminal"), ("/dev/stdin", "it is a terminal")):
            with self.subTest(value):
                leader, follower = pty.openpty()
                try:
                    done = subprocess.run([str(RUN), "--ledger", value, "--rows"], stdin=follower,
                                          capture_output=True, cwd=self.folder.path, env=self.folder.env(),
                                          timeout=pace.limit(1))
                finally:
                    os.close(leader)
                    os.close(follower)
                self.assert_closed(before, done.returncode, stderr_lines(done.stderr), LEDGER_BAD,
                                   rf"^run: cannot read the ledger {re.escape(value)}: {line} "
                                   r"\(pipe the file in: \.\.\. < FILE\)$")

    def test_standard_input_is_read_once(self):
        self.folder.write("opts.txt", "--ledger\n/dev/stdin\n--rows\n")
        before = snapshot(self.folder.path)
        status, out, err = self.run_case("@-", stdin=b"@opts.txt\n")
        self.assert_closed(before, status, err, USAGE, r"^run: the ledger /dev/stdin: standard input is read already, for the option file -$")

    # --- output that cannot be written -----------------------------------
    def test_output_that_cannot_be_written(self):
        self.folder.write("my.json")
        before = snapshot(self.folder.path)
        with self.subTest("standard output closed"):
            done = subprocess.run([str(RUN), "--ledger", "my.json", "--rows"], stdout=None,
                                  stderr=subprocess.PIPE, cwd=self.folder.path, env=self.folder.env(),
                                  timeout=pace.limit(1.5), preexec_fn=lambda: os.close(1))
            self.assert_closed(before, done.returncode, stderr_lines(done.stderr), OUTPUT,
                               r"^run: standard output is closed: output cannot be written$")
        with self.subTest("a transcript to a full device"):
            status, out, err = self.run_case("--ledger", "my.json", "--rows", "--transcript", "/dev/full")
            self.assertEqual(out, ROW + "\n")
            self.assert_closed(before, status, err, OUTPUT,
                               r"^run: cannot write the transcript to /dev/full: output cannot be written "
                               r"\(No space left on device\)$")

    # --- any name ----------------------------------------------------------
    def test_any_name_linux_allows(self):
        f = self.folder
        names = ['quote".json', "star*.json", "what?.json", "less<.json", "more>.json", "bar|.json",
                 "a:b.json", "back\\slash.json", "new\nline.json", "dot.", "Z:\\look-alike.json"]
        sessions = [["--ledger", f.write(name), "--rows"] for name in names]
        shutil.copy(PLUGIN, f.path / "plug:in?.dll")
        sessions.append(["--plugin", "plug:in?.dll", "--ledger", "a:b.json", "--rows"])
        sessions.append(["@" + f.write("opt|ions\n.txt", "--ledger\nless<.json\n--rows\n")])
        sessions.append(["@" + f.write("stdin.txt", "--ledger\n/dev/stdin\n--rows\n")])
        sessions.append(["--ledger", "star*.json", "--rows", "--transcript", 'trans"cript\n.log'])
        sessions.append(["--ledger", "a:b.json", "--rows", "--transcript", "-"])
        args = [arg for session in sessions for arg in ["--then", *session]][1:]
        before = snapshot(f.path)
        status, out, err = self.run_case(*args, stdin=LEDGER.encode(), paces=1 + 0.2 * len(sessions))
        self.assertEqual(status, OK, err)
        parts = _split_sessions(out, len(sessions))
        for session, (rows, session_status) in zip(sessions, parts):
            with self.subTest(session):
                self.assertEqual(session_status, OK, err)
                self.assertTrue(rows.startswith(ROW + "\n"), rows)
        # The transcript "-" follows the last session's end on standard output.
        self.assertIn("load pluginEntry", out.rsplit(f"=== session {len(sessions)} exit 0\n", 1)[-1])
        transcript = f.path / 'trans"cript\n.log'
        self.assertIn("load pluginEntry", transcript.read_text(encoding="utf-8"))
        self.assertEqual(set(snapshot(f.path)) - set(before), {str(transcript)})
        self.assertEqual(f.leftovers(), [])

    def test_messages_name_a_file_as_written(self):
        cases = [
            ("new\nline.json", BROKEN, r"^vantreo-sim: \$'new\\nline\.json':1:21: expected a value$"),
            ("a:b.json", BROKEN, r"^vantreo-sim: a:b\.json:1:21: expected a value$"),
            ("what?.json", None, r"^vantreo-sim: cannot read the ledger what\?\.json: no such file$"),
        ]
        for name, text, line in cases:
            with self.subTest(name):
                if text:
                    self.folder.write(name, text)
                before = snapshot(self.folder.path)
                status, out, err = self.run_case("--ledger", name, "--rows")
                self.assert_closed(before, status, err, LEDGER_BAD, line)

    # --- signals -------------------------------------------------------------
    def start(self, *args, stdin=subprocess.DEVNULL):
        process = subprocess.Popen([str(RUN), *args], stdin=stdin, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, cwd=self.folder.path, env=self.folder.env(),
                                   start_new_session=True, preexec_fn=default_signals)
        self.addCleanup(self.end_group, process)
        return process

    @staticmethod
    def end_group(process):
        end_session(process)

    def finish(self, process, paces=1.5):
        # Standard input stays open until the end: a stream that never ends.
        stdin, process.stdin = process.stdin, None
        self.addCleanup(lambda: stdin and stdin.close())
        try:
            out, err = process.communicate(timeout=pace.limit(paces))
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.communicate()
            raise AssertionError("./run did not end after the signal")
        return process.returncode, out.decode("utf-8", "replace"), stderr_lines(err)

    def wait_until(self, condition, what, paces=1.5):
        wait_until(condition, what, paces)

    def test_a_signal_ends_every_stage(self):
        self.folder.write("big.json", big_ledger(4000))
        signals = [(signal.SIGINT, INTERRUPTED, r"interrupted \(Ctrl-C\)"),
                   (signal.SIGTERM, TERMINATED, r"terminated \(SIGTERM\)"),
                   (signal.SIGHUP, HUNG_UP, r"hung up \(SIGHUP\)")]
        # stage: (arguments, feeds standard input, a program of the stage that has started)
        stages = {
            "copying a stream that never ends": (["--ledger", "-", "--rows"], True, RUNNER),
            "the simulator under Wine": (["--ledger", "big.json", "--rows"], False, "vantreo-sim.exe"),
        }
        before = snapshot(self.folder.path)
        for stage, (args, feed, program) in stages.items():
            for number, want, line in signals:
                with self.subTest(stage=stage, signal=number.name):
                    process = self.start(*args, stdin=subprocess.PIPE if feed else subprocess.DEVNULL)
                    if feed:
                        process.stdin.write(b'{"counterparties": [')
                        process.stdin.flush()
                    self.wait_until(lambda: group_runs(process.pid, program), stage)
                    os.killpg(process.pid, number)
                    status, out, err = self.finish(process)
                    self.assert_closed(before, status, err, want, f"^{STAGES}: {line}$")

    def test_ctrl_c_while_rows_are_printed(self):
        # Ended as soon as the first row is there: a script never takes the
        # rows printed so far for the whole list.
        self.folder.write("big.json", big_ledger(20000))
        before = snapshot(self.folder.path)
        process = self.start("--ledger", "big.json", "--rows")
        first = process.stdout.readline()
        self.assertTrue(first.startswith(b"Firma"), first)
        os.killpg(process.pid, signal.SIGINT)
        status, out, err = self.finish(process, paces=3)
        self.assert_closed(before, status, err, INTERRUPTED, rf"^{STAGES}: interrupted \(Ctrl-C\)$")

    def test_waits_for_a_build_and_can_be_interrupted_there(self):
        self.folder.write("my.json")
        before = snapshot(self.folder.path)
        lock = hold_build_lock(self)
        process = self.start("--ledger", "my.json", "--rows")
        # The line that says it waits, then Ctrl-C.
        said = process.stderr.readline().decode()
        self.assertEqual(said, "run: waiting for a build in this checkout to end (build/.lock)\n")
        os.killpg(process.pid, signal.SIGINT)
        status, out, err = self.finish(process)
        self.assert_closed(before, status, err, INTERRUPTED, r"^run: interrupted \(Ctrl-C\)$")
        with self.subTest("it goes on once the build is done"):
            process = self.start("--ledger", "my.json", "--rows")
            self.assertIn(b"waiting", process.stderr.readline())
            fcntl.flock(lock, fcntl.LOCK_UN)
            status, out, err = self.finish(process)
            self.assertEqual((status, out, err), (OK, ROW + "\n", []))

    @unittest.skipUnless(shutil.which("tmux"), "tmux is not installed")
    def test_a_signal_to_the_interactive_host(self):
        # Sent to the process group of ./run in a terminal: the host gives the
        # terminal back and one line says what ended it.
        cases = [(signal.SIGINT, INTERRUPTED, "vantreo-sim: interrupted (Ctrl-C)"),
                 (signal.SIGTERM, TERMINATED, "run: terminated (SIGTERM)")]
        for number, want, line in cases:
            with self.subTest(number.name):
                status_file = self.folder.tmp.parent / f"status-{number.name}"
                # The shell around it outlives the signal to write the status.
                command = (f"trap : TERM; cd {self.folder.path} && TMPDIR={self.folder.tmp} {RUN}; "
                           f"echo $? >{status_file}; sleep 600")
                terminal = Terminal(f"bash -c '{command}'")
                self.addCleanup(terminal.close)
                terminal.wait_for(lambda screen: "Należności" in screen, "the host screen")
                pid = int(terminal.tmux("display-message", "-p", "-t", "host", "#{pane_pid}"))
                os.killpg(os.getpgid(pid), number)
                self.wait_until(status_file.exists, "./run's end", paces=2)
                self.assertEqual(status_file.read_text().strip(), str(want))
                screen = terminal.screen()
                self.assertEqual(screen.count(line), 1, screen)
                self.assertEqual(len(re.findall(r"interrupted|terminated", screen)), 1, screen)
                self.assertEqual(self.folder.leftovers(), [])


class ReleaseOptionsTest(unittest.TestCase):
    def test_help_and_a_dist_that_is_an_input(self):
        done = subprocess.run([str(ROOT / "scripts" / "release.sh"), "-h"], capture_output=True, text=True,
                              timeout=60)
        self.assertEqual((done.returncode, done.stderr), (0, ""))
        self.assertIn("scripts/release.sh --uncommitted", done.stdout)
        with tempfile.TemporaryDirectory() as tmp:
            # A checkout of its own whose dist/ is its build tree's bin/.
            tree = Path(tmp)
            (tree / "scripts").mkdir()
            for script in ("release.sh", "kit.sh", "kit.tsv", "kitFiles.pl"):
                shutil.copy(ROOT / "scripts" / script, tree / "scripts")
            shutil.copy(ROOT / "VERSION", tree)
            (tree / "build" / "win32" / "bin").mkdir(parents=True)
            (tree / "build" / "win32" / "bin" / "korvandilek.dll").write_bytes(b"MZ")
            os.symlink("build/win32/bin", tree / "dist")
            before = snapshot(tree)
            done = subprocess.run([str(tree / "scripts" / "release.sh")], capture_output=True, text=True,
                                  timeout=60)
            lines = [line for line in done.stderr.splitlines() if "no git checkout" not in line]
            self.assertEqual(done.returncode, 2, done.stderr)
            self.assertEqual(len(lines), 1, done.stderr)
            self.assertRegex(lines[0], r"^release: dist is .*/build/win32/bin, which holds .*korvandilek\.dll, "
                                       "an input of the release")
            self.assertEqual(snapshot(tree), before)


if __name__ == "__main__":
    unittest.main()
