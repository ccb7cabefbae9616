"""What the kit may write, the environment it runs in and the signals that end
it, as a table of cases of the real ./run: an output that names a file of the
kit (a tracked file, a build tree, Wine's prefix, the kit's cache, dist/) or
an input, or a transcript that is standard output's file, is refused; a
TMPDIR that is missing, no folder, not writable or full is named in one
line; one that is noexec or has Polish letters works, and set-up installs
nothing for it; a read-only built checkout still runs; a missing or
read-only HOME changes nothing outside it; SIGINT, SIGTERM and SIGHUP sent to
./run's own process id end every stage; SIGHUP ignored on entry (nohup) stays
ignored. Every case checks the documented status, one line on standard
error, that no file of the case's or of the kit's changed and that nothing
is left in TMPDIR (a fresh folder per case). The kit's own cases of the
plug-in's and the option files' rules close it: the status when a plug-in
fault and an output failure meet, an option file over the limit on disk, a
nested @FILE beside the file that names it, a name that differs in case."""
import os
import re
import shlex
import shutil
import signal
import subprocess
import threading
import time
import unittest
from pathlib import Path

from tests import pace
from tests.e2e.simulator import EXIT_HUNG_UP, EXIT_INTERRUPTED, EXIT_TERMINATED, ROOT, RUN
from tests.e2e.simulator import EXIT_OUTPUT as OUTPUT, EXIT_PLUGIN_FAULT as FAULT, EXIT_USAGE as USAGE
from tests.e2e.simulator import ONE_ROW as ROW, ONE_ROW_LEDGER as LEDGER
from tests.e2e.test_failClosed import (RUNNER, Folder, big_ledger, default_signals, end_session,
                                       group_runs, hold_build_lock, snapshot, stderr_lines, wait_until)

STATUS = {signal.SIGINT: EXIT_INTERRUPTED, signal.SIGTERM: EXIT_TERMINATED, signal.SIGHUP: EXIT_HUNG_UP}
LINE = {signal.SIGINT: r"interrupted \(Ctrl-C\)", signal.SIGTERM: r"terminated \(SIGTERM\)",
        signal.SIGHUP: r"hung up \(SIGHUP\)"}
STAGES = "(run|setup|build|wine-run|vantreo-sim)"
# What ./run reads of an option file at most (docs/simulator.md).
LIMIT = 96 * 1024 * 1024
CACHE = Path(os.environ.get("XDG_CACHE_HOME") or Path.home() / ".cache") / "korvandilek"


def kit_snapshot():
    """Size and time of change of every file the kit uses that a case could
    name: the tracked files, the built programs, the pace beside Wine's
    prefix (not the prefix's registry, which Wine's server saves itself)."""
    tracked = subprocess.run(["git", "-C", str(ROOT), "ls-files", "-z"], capture_output=True,
                             check=True).stdout.decode().split("\0")
    paths = [ROOT / n for n in tracked if n] + sorted((ROOT / "build" / "win32" / "bin").glob("*"))
    paths.append(ROOT / ".wine.pace")
    found = {}
    for path in paths:
        try:
            info = path.stat()
        except OSError:
            continue
        found[str(path)] = (info.st_size, info.st_mtime_ns)
    return found


def with_mounts(mounts, command):
    """command in a mount namespace of its own with these mounts
    (mount arguments each); needs the right to make one (root)."""
    script = "; ".join("mount " + " ".join(map(shlex.quote, m)) for m in mounts)
    return ["unshare", "-m", "--propagation", "private", "sh", "-ec", script + '; exec "$@"', "sh", *command]


def can_mount():
    try:
        return subprocess.run(with_mounts([["-t", "tmpfs", "tmpfs", "/mnt"]], ["true"]),
                              capture_output=True, timeout=10).returncode == 0
    except (OSError, subprocess.TimeoutExpired):
        return False


MOUNTS = can_mount()


class KitRulesTest(unittest.TestCase):
    def setUp(self):
        self.case = Folder()
        self.case.write("my.json")
        self.addCleanup(self.case.close)

    def run_case(self, args, env=None, stdout=subprocess.PIPE, wrap=None, paces=1.5, stdin=b"", tmpdir=None):
        env = {**os.environ, "TMPDIR": str(tmpdir or self.case.tmp), **(env or {})}
        command = [str(RUN), *args]
        done = pace.run(wrap(command) if wrap else command, paces, "./run " + " ".join(args), input=stdin,
                        stdout=stdout, stderr=subprocess.PIPE, cwd=self.case.path, env=env,
                        preexec_fn=default_signals)
        out = done.stdout.decode("utf-8", "replace") if done.stdout is not None else ""
        return done.returncode, out, stderr_lines(done.stderr)

    def assert_closed(self, before, kit_before, status, err, want_status, want_line, tmpdir=None):
        self.assertEqual(status, want_status, err)
        self.assertEqual(len(err), 1, err)
        self.assertRegex(err[0], want_line)
        self.assertEqual(snapshot(self.case.path), before, "no file of the case's changed")
        self.assertEqual(kit_snapshot(), kit_before, "no file of the kit's changed")
        self.assertEqual(sorted(os.listdir(tmpdir or self.case.tmp)), [], "nothing left in TMPDIR")

    # --- what the kit may write ---------------------------------------------
    def test_an_output_never_names_a_file_of_the_kit(self):
        kit = "names a file of the kit \\({}\\): the kit's own files are never overwritten"
        cases = [
            # (arguments, the line)
            (["--rows", "--transcript", str(ROOT / "run")], kit.format("tracked in the checkout")),
            (["--rows", "--transcript", str(ROOT / "scripts" / "wine-run")], kit.format("tracked in the checkout")),
            (["--rows", "--transcript", str(ROOT / "build" / "win32" / "bin" / "QATOM.dll")],
             kit.format("in the build trees")),
            (["--rows", "--transcript", str(ROOT / "build" / "new.txt")], kit.format("in the build trees")),
            (["--rows", "--transcript", str(ROOT / ".wine" / "system.reg")], kit.format("in Wine's prefix")),
            (["--rows", "--transcript", str(ROOT / ".wine" / "new.txt")], kit.format("in Wine's prefix")),
            (["--rows", "--transcript", str(ROOT / ".wine.pace")], kit.format("beside Wine's prefix")),
            (["--rows", "--transcript", str(ROOT / "dist" / "SHA256SUMS")], kit.format("in the release folder dist/")),
            (["--rows", "--transcript", str(CACHE / "ccache" / "t.txt")], kit.format("in the kit's cache folder.*")),
            # Through a link in the case's folder, in Wine's form.
            (["--rows", "--transcript", "Z:" + str(ROOT / "VERSION").replace("/", "\\")],
             kit.format("tracked in the checkout")),
        ]
        before, kit_before = snapshot(self.case.path), kit_snapshot()
        for args, line in cases:
            with self.subTest(args[-1]):
                status, out, err = self.run_case(args)
                self.assert_closed(before, kit_before, status, err, USAGE, "^run: --transcript .* " + line + "$")
                self.assertEqual(out, "")

    def test_standard_streams_are_outputs_too(self):
        version = ROOT / "VERSION"
        kept = version.read_bytes()
        self.addCleanup(lambda: version.read_bytes() == kept or version.write_bytes(kept))
        same = self.case.path / "same.txt"
        same.write_text("")
        cases = [
            # (arguments, where standard output goes, the line)
            (["--rows", "--transcript", "same.txt"], same,
             r"^run: --transcript same\.txt is the same file as standard output: give --transcript - "),
            (["--rows", "--ledger", "my.json"], self.case.path / "my.json",
             r"^run: standard output is the same file as the ledger my\.json: an input is never overwritten$"),
            (["--rows"], version, r"^run: standard output is .*/VERSION, a file of the kit \(tracked in the checkout\)"),
        ]
        for args, target, line in cases:
            with self.subTest(args=args, stdout=target.name):
                before, kit_before = snapshot(self.case.path), kit_snapshot()
                with open(target, "ab") as stdout:
                    status, out, err = self.run_case(args, stdout=stdout)
                self.assert_closed(before, kit_before, status, err, USAGE, line)
        with self.subTest("--transcript - follows the rows in the same file"):
            with open(same, "wb") as stdout:
                status, out, err = self.run_case(["--rows", "--ledger", "my.json", "--transcript", "-"], stdout=stdout)
            self.assertEqual((status, err), (0, []))
            self.assertTrue(same.read_text(encoding="utf-8").startswith(ROW + "\n"))

    # --- the environment ------------------------------------------------------
    def test_a_temporary_folder_that_cannot_be_used(self):
        plain = self.case.path.parent / "plain-file"
        plain.write_text("")
        cases = [
            # (TMPDIR, mounts, what the line says)
            (self.case.path.parent / "missing", [], "does not exist"),
            (plain, [], "is not a folder"),
            (Path("/proc"), [], "cannot be written"),
        ]
        if MOUNTS:
            cases += [
                (self.case.tmp, [["-t", "tmpfs", "-o", "size=16k", "tmpfs", str(self.case.tmp)]],
                 r"cannot be written \(No space left on device\)"),
                (self.case.tmp, [["-t", "tmpfs", "-o", "ro", "tmpfs", str(self.case.tmp)]], "cannot be written"),
            ]
        before, kit_before = snapshot(self.case.path), kit_snapshot()
        for tmpdir, mounts, why in cases:
            with self.subTest(tmpdir=str(tmpdir), mounts=mounts):
                status, out, err = self.run_case(["--rows"], tmpdir=tmpdir,
                                                 wrap=(lambda c: with_mounts(mounts, c)) if mounts else None)
                self.assertEqual(status, OUTPUT, err)
                self.assertEqual(len(err), 1, err)
                self.assertRegex(err[0], rf"^run: the temporary folder TMPDIR={re.escape(str(tmpdir))} {why}: "
                                         "set TMPDIR to a folder with room that you can write$")
                self.assertEqual(snapshot(self.case.path), before)
                self.assertEqual(kit_snapshot(), kit_before)
        self.assertEqual(os.listdir(self.case.tmp), [])

    def test_a_temporary_folder_of_any_kind_works(self):
        polish = self.case.path.parent / "tymczasowe żółć"
        polish.mkdir()
        # (The mount is seen in its namespace alone, not by a Wine server
        # started before: the ledger there is read from the case's folder.)
        cases = [(polish, [], ["--ledger", "-"])]
        if MOUNTS:
            cases.append((self.case.tmp, [["-t", "tmpfs", "-o", "noexec", "tmpfs", str(self.case.tmp)]],
                          ["--ledger", "my.json"]))
        for tmpdir, mounts, ledger in cases:
            with self.subTest(tmpdir=str(tmpdir), mounts=mounts):
                wrap = (lambda c: with_mounts(mounts, c)) if mounts else None
                status, out, err = self.run_case(["--rows", *ledger], stdin=LEDGER.encode(), tmpdir=tmpdir,
                                                 wrap=wrap)
                self.assertEqual((status, out, err), (0, ROW + "\n", []))
                self.assertEqual(os.listdir(tmpdir), [])
                # Set-up asks the machine, not the folder, whether it runs
                # 32-bit programs: it says nothing and installs nothing.
                command = [str(ROOT / "scripts" / "setup.sh")]
                done = subprocess.run(wrap(command) if wrap else command, capture_output=True, text=True,
                                      env={**os.environ, "TMPDIR": str(tmpdir)}, timeout=120)
                self.assertEqual((done.returncode, done.stderr), (0, ""))

    @unittest.skipUnless(MOUNTS, "making a mount namespace is not allowed here")
    def test_a_read_only_checkout_and_home(self):
        home = self.case.path.parent / "home"
        home.mkdir()
        cases = [
            ("the checkout read-only", [["--bind", str(ROOT), str(ROOT)], ["-o", "remount,bind,ro", str(ROOT)]], {}),
            ("HOME missing", [], {"HOME": str(home / "missing"), "XDG_CACHE_HOME": ""}),
            ("HOME read-only", [["--bind", str(home), str(home)], ["-o", "remount,bind,ro", str(home)]],
             {"HOME": str(home), "XDG_CACHE_HOME": ""}),
        ]
        before, kit_before = snapshot(self.case.path), kit_snapshot()
        for name, mounts, env in cases:
            with self.subTest(name):
                wrap = (lambda c: with_mounts(mounts, c)) if mounts else None
                status, out, err = self.run_case(["--rows", "--ledger", "my.json"], env=env, wrap=wrap)
                self.assertEqual((status, out, err), (0, ROW + "\n", []))
                self.assertEqual(snapshot(self.case.path), before)
                self.assertEqual(kit_snapshot(), kit_before)
                self.assertEqual(os.listdir(self.case.tmp), [])
                self.assertEqual(os.listdir(home), [], "nothing made in HOME")

    # --- signals --------------------------------------------------------------
    def start(self, args, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, ignore_hup=False):
        def dispositions():
            default_signals()
            if ignore_hup:
                signal.signal(signal.SIGHUP, signal.SIG_IGN)

        process = subprocess.Popen([str(RUN), *args], stdin=stdin, stdout=stdout, stderr=subprocess.PIPE,
                                   cwd=self.case.path, env={**os.environ, "TMPDIR": str(self.case.tmp)},
                                   start_new_session=True, preexec_fn=dispositions)

        self.addCleanup(end_session, process)
        return process

    def finish(self, process, seconds):
        """./run's status and lines once it ended and its standard error was
        closed (by every program it started), within `seconds` of now; its
        standard output stays unread."""
        said = []
        reader = threading.Thread(target=lambda: said.append(process.stderr.read()), daemon=True)
        reader.start()
        reader.join(seconds)
        try:
            if reader.is_alive():
                raise subprocess.TimeoutExpired(process.args, seconds)
            process.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"./run, or a program it started, did not end within {seconds} s of the signal")
        return process.returncode, stderr_lines(said[0])

    def test_a_signal_to_run_alone_ends_every_stage(self):
        (self.case.path / "big.json").write_text(big_ledger(30000), encoding="utf-8")
        # stage: (arguments, standard input, standard output, the program of the stage that has started)
        stages = {
            "copying a stream that never ends": (["--ledger", "-", "--rows"], subprocess.PIPE, subprocess.PIPE,
                                                 RUNNER),
            "the computation under Wine": (["--ledger", "big.json", "--rows"], subprocess.DEVNULL, subprocess.DEVNULL,
                                           "vantreo-sim.exe"),
            # Standard output a pipe that nobody reads: the simulator waits in a write.
            "printing to a pipe nobody reads": (["--ledger", "big.json", "--rows"], subprocess.DEVNULL,
                                                subprocess.PIPE, "vantreo-sim.exe"),
        }
        before, kit_before = snapshot(self.case.path), kit_snapshot()
        for stage, (args, stdin, stdout, program) in stages.items():
            for number in STATUS:
                with self.subTest(stage=stage, signal=number.name):
                    process = self.start(args, stdin=stdin, stdout=stdout)
                    wait_until(lambda: group_runs(process.pid, program), stage)
                    time.sleep(0.5)
                    os.kill(process.pid, number)
                    # Within two seconds, with as much again for a loaded machine.
                    status, err = self.finish(process, 4)
                    self.assert_closed(before, kit_before, status, err, STATUS[number],
                                       f"^{STAGES}: {LINE[number]}$")
                    # Nothing of the run goes on without it.
                    self.assertFalse(group_runs(process.pid, "vantreo-sim.exe"), "the simulator runs on")

    def test_a_signal_while_waiting_for_a_build(self):
        hold_build_lock(self)
        before, kit_before = snapshot(self.case.path), kit_snapshot()
        for number in STATUS:
            with self.subTest(number.name):
                process = self.start(["--ledger", "my.json", "--rows"])
                self.assertIn(b"waiting for a build", process.stderr.readline())
                os.kill(process.pid, number)
                status, err = self.finish(process, 4)
                self.assert_closed(before, kit_before, status, err, STATUS[number], f"^run: {LINE[number]}$")

    @unittest.skipUnless(shutil.which("tmux"), "tmux is not installed")
    def test_a_signal_to_run_alone_in_the_interactive_host(self):
        from tests.e2e.test_interactive import Terminal
        for number in (signal.SIGTERM, signal.SIGHUP):
            with self.subTest(number.name):
                status_file = self.case.path.parent / f"status-{number.name}"
                pid_file = self.case.path.parent / f"pid-{number.name}"
                # The TMPDIR has Polish letters: the host works whatever it is called.
                tmpdir = self.case.path.parent / "tymczasowe żółć"
                tmpdir.mkdir(exist_ok=True)
                command = (f"cd {self.case.path} && echo $$ >{pid_file} && TMPDIR='{tmpdir}' exec {RUN}")
                wrapper = f"bash -c {shlex.quote(command)}; echo $? >{status_file}; sleep 600"
                terminal = Terminal(f"bash -c {shlex.quote(wrapper)}")
                self.addCleanup(terminal.close)
                terminal.wait_for(lambda screen: "Należności" in screen, "the host screen")
                os.kill(int(pid_file.read_text()), number)
                wait_until(status_file.exists, "./run's end", paces=2)
                self.assertEqual(status_file.read_text().strip(), str(STATUS[number]))
                screen = terminal.screen()
                self.assertEqual(len(re.findall(LINE[number], screen)), 1, screen)
                self.assertEqual(os.listdir(tmpdir), [])

    def test_nohup_runs_to_the_end(self):
        (self.case.path / "big.json").write_text(big_ledger(30000), encoding="utf-8")
        process = self.start(["--ledger", "big.json", "--rows"], stdout=subprocess.PIPE, ignore_hup=True)
        wait_until(lambda: group_runs(process.pid, "vantreo-sim.exe"), "the simulator")
        os.killpg(process.pid, signal.SIGHUP)
        out = process.stdout.read()
        status, err = self.finish(process, pace.limit(2))
        self.assertEqual((status, err), (0, []))
        self.assertEqual(len(out.splitlines()), 30000)

    # --- the plug-in's and the option files' rules through ./run -------------
    def test_statuses_option_files_and_names(self):
        case = self.case.path
        (case / "sub").mkdir()
        (case / "sub" / "inner.txt").write_text("--ledger\nmy.json\n--rows\n", encoding="utf-8")
        # The same name in the working folder: a nested @FILE is not looked up here.
        (case / "inner.txt").write_text("--answer\nno\n", encoding="utf-8")
        (case / "sub" / "outer.txt").write_text("@inner.txt\n", encoding="utf-8")
        (case / "fractions.json").write_text(LEDGER, encoding="utf-8")
        with open(case / "huge.txt", "wb") as huge:
            huge.write(b"--rows\n")
            huge.write((b" " * 1023 + b"\n") * (LIMIT // 1024))
            # The last lines, past the limit: a run without them would list rows.
            huge.write(b"--ledger\nmy.json\n")
        before, kit_before = snapshot(case), kit_snapshot()
        full = open("/dev/full", "wb")
        self.addCleanup(full.close)
        cases = [
            # (name, arguments, standard output, status, the line; None: no line, the row on standard output)
            # A plug-in fault comes before an output failure (docs/simulator.md, "Exit statuses").
            ("a fault and a full output", ["--rows", "--fault", "hook-context", "--transcript", "-"], full, FAULT,
             r"^vantreo-sim: plug-in fault during an event: "),
            ("an option file over the limit", ["@huge.txt"], subprocess.PIPE, USAGE,
             r"^run: cannot read the option file huge\.txt: longer than 96 MiB$"),
            ("a nested @FILE beside the file that names it", ["@sub/outer.txt"], subprocess.PIPE, 0, None),
            ("a name that differs in case", ["--ledger", "FRACTIONS.JSON", "--rows"], subprocess.PIPE, 1,
             r"^vantreo-sim: cannot read the ledger FRACTIONS\.JSON: no such file$"),
        ]
        for name, args, stdout, want, line in cases:
            with self.subTest(name):
                status, out, err = self.run_case(args, stdout=stdout)
                if line is None:
                    self.assertEqual((status, out, err), (want, ROW + "\n", []))
                else:
                    # The plug-in's fault says its line; the transcript's copy may say one more.
                    err = [e for e in err if not e.startswith("run: cannot write the transcript")]
                    self.assert_closed(before, kit_before, status, err, want, line)


if __name__ == "__main__":
    unittest.main()
