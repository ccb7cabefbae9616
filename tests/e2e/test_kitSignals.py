"""Every signal of the kit (scripts/kit.tsv, read here on its own) at each
stage of ./run, sent to its process group (as a terminal sends Ctrl-C or
Ctrl-\\) and to its own process id: the status 128 + the signal's number,
exactly one line that says it, and nothing left in TMPDIR. The stages: as
soon as ./run's traps are in place (its first line), copying a stream, the
simulator under Wine. And the build lock as ./run meets it without the flag
./test sets for itself: a lock held shared is no build to wait for."""
import fcntl
import os
import re
import signal
import subprocess
import tempfile
import unittest
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

from tests import pace
from tests.e2e.simulator import ONE_ROW as ROW, ONE_ROW_LEDGER as LEDGER, ROOT, RUN
from tests.e2e.test_failClosed import (RUNNER, big_ledger, default_signals, end_session, group_runs, stderr_lines,
                                       wait_until)
from tests.e2e.simulator import table

SIGNALS = [(signal.Signals["SIG" + name], int(status), line) for name, status, line in table("signal")]
STAGES = "(run|setup|build|wine-run|vantreo-sim)"


def caught(pid):
    """The signals a process has handlers for (its SigCgt)."""
    try:
        for line in Path(f"/proc/{pid}/status").read_text().splitlines():
            if line.startswith("SigCgt:"):
                return int(line.split()[1], 16)
    except OSError:
        pass
    return 0


class KitSignalsTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="korvandilek-signals-")
        self.addCleanup(self.tmp.cleanup)
        self.folder = Path(self.tmp.name)
        (self.folder / "my.json").write_text(LEDGER)
        (self.folder / "big.json").write_text(big_ledger(30000))

    def one_case(self, number, status, line, to_group, stage):
        tmpdir = Path(tempfile.mkdtemp(dir=self.folder))
        args, ready = {
            "the start": (["--ledger", "my.json", "--rows"], None),
            "copying a stream": (["--ledger", "-", "--rows"], RUNNER),
            "the simulator": (["--ledger", "big.json", "--rows"], "vantreo-sim.exe"),
        }[stage]
        process = subprocess.Popen([str(RUN), *args], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.PIPE, cwd=self.folder, env={**os.environ, "TMPDIR": str(tmpdir)},
                                   start_new_session=True, preexec_fn=default_signals)
        try:
            if ready is None:
                # Every signal of the table handled: the traps are in place.
                bits = sum(1 << (n - 1) for n, _, _ in SIGNALS)
                wait_until(lambda: caught(process.pid) & bits == bits, "./run's traps")
            else:
                wait_until(lambda: group_runs(process.pid, ready), stage)
            (os.killpg if to_group else os.kill)(process.pid, number)
            err = process.communicate(timeout=pace.limit(1))[1]
        finally:
            end_session(process)
        # (A run beside another may wait for its build's check: a line of its own.)
        said = [line for line in stderr_lines(err) if not line.startswith("run: waiting for a build")]
        return process.returncode, said, os.listdir(tmpdir)

    def test_each_signal_at_each_stage(self):
        cases = [(number, status, line, to_group, stage)
                 for number, status, line in SIGNALS for to_group in (True, False)
                 for stage in ("the start", "copying a stream")]
        # The simulator's own stage, for the signal the other modules leave out.
        cases += [(number, status, line, to_group, "the simulator")
                  for number, status, line in SIGNALS if number == signal.SIGQUIT for to_group in (True, False)]
        with ThreadPoolExecutor(4) as pool:
            results = list(pool.map(lambda case: self.one_case(*case), cases))
        for (number, status, line, to_group, stage), (got, err, left) in zip(cases, results):
            with self.subTest(signal=number.name, to="group" if to_group else "pid", stage=stage):
                self.assertEqual(got, status, err)
                self.assertEqual(len(err), 1, err)
                self.assertRegex(err[0], f"^{STAGES}: {re.escape(line)}$")
                self.assertEqual(left, [], "nothing left in TMPDIR")

    def test_a_build_lock_held_shared_is_not_waited_for(self):
        lock = open(ROOT / "build" / ".lock", "a")
        self.addCleanup(lock.close)
        fcntl.flock(lock, fcntl.LOCK_SH)
        env = {k: v for k, v in os.environ.items() if k != "KORV_BUILD_LOCK_HELD"}
        done = subprocess.run([str(RUN), "--ledger", "my.json", "--rows"], capture_output=True, cwd=self.folder,
                              env=env, timeout=pace.limit(1.5))
        self.assertEqual((done.returncode, done.stdout.decode(), stderr_lines(done.stderr)), (0, ROW + "\n", []))


if __name__ == "__main__":
    unittest.main()
