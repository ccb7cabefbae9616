"""Files and streams named on ./run's command line: names Windows reserves
for devices, pipes, standard input and Polish letters under the C locale all
give their rows or one line naming why at once, and messages name a file as
the user gave it."""
import os
import subprocess
import tempfile
import threading
import unittest
from pathlib import Path

from tests import pace
from tests.e2e.simulator import EXIT_LEDGER, EXIT_OK, ROOT, RUN, _split_sessions
from tests.e2e.simulator import BROKEN_LEDGER as BROKEN, ONE_ROW as ROW, ONE_ROW_LEDGER as LEDGER


def run(*args, cwd, env=None, stdin=None, pass_fds=()):
    done = pace.run([str(RUN), *args], pace.session_paces(len(args)), "./run " + " ".join(args),
                    input=stdin, capture_output=True, cwd=cwd, env=env, pass_fds=pass_fds)
    # What the simulator said, without ./run's stages (a Wine session started anew, say).
    err = "".join(line for line in done.stderr.decode("utf-8", "replace").splitlines(keepends=True)
                  if not line.startswith("wine-run: "))
    return done.returncode, done.stdout.decode("utf-8", "replace"), err


class PathTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.folder = Path(self.dir.name)

    def tearDown(self):
        self.dir.cleanup()

    def write(self, name, text=LEDGER):
        path = self.folder / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text, encoding="utf-8")
        return name

    def test_names_windows_reserves_for_devices(self):
        # Any case, any extension; a ledger, an option file and a transcript.
        ledgers = ["aux.json", "COM1.json", "nul.Json", "con.txt", "prn.json", "Lpt1.json"]
        sessions = [["--ledger", self.write(name), "--rows"] for name in ledgers]
        sessions.append(["@" + self.write("aux.txt", "--ledger\ncon.txt\n--rows\n")])
        sessions.append(["--rows", "--transcript", "com2.log"])
        args = [arg for session in sessions for arg in ["--then", *session]][1:]
        status, out, err = run(*args, cwd=self.folder)
        self.assertEqual(status, EXIT_OK, err)
        for i, (rows, session_status) in enumerate(_split_sessions(out, len(sessions))):
            with self.subTest(session=sessions[i]):
                self.assertEqual(session_status, EXIT_OK, err)
                if i < len(sessions) - 1:
                    self.assertEqual(rows, ROW + "\n")
        self.assertIn("load pluginEntry", (self.folder / "com2.log").read_text(encoding="utf-8"))

    def test_streams(self):
        # A pipe (as <(...) gives it), standard input by name and as "-".
        for case in ("pipe", "/dev/stdin", "-"):
            with self.subTest(case):
                if case == "pipe":
                    read, write = os.pipe()

                    def feed():
                        with os.fdopen(write, "w") as pipe:
                            pipe.write(LEDGER)
                    threading.Thread(target=feed).start()
                    status, out, err = run("--ledger", f"/dev/fd/{read}", "--rows", cwd=self.folder,
                                           pass_fds=(read,))
                    os.close(read)
                else:
                    status, out, err = run("--ledger", case, "--rows", cwd=self.folder, stdin=LEDGER.encode())
                self.assertEqual((status, out), (EXIT_OK, ROW + "\n"), err)

    def test_a_broken_stream_is_named_as_given(self):
        status, out, err = run("--ledger", "/dev/stdin", "--rows", cwd=self.folder, stdin=BROKEN.encode())
        self.assertEqual((status, err), (EXIT_LEDGER, "vantreo-sim: /dev/stdin:1:21: expected a value\n"))

    def test_what_standard_input_cannot_carry_is_named(self):
        # A closed standard input, an empty one, and one that carries the
        # ledger while the interactive host would read its keys from it.
        cases = [(["--ledger", "-", "--rows"], "closed", EXIT_LEDGER,
                  "run: cannot read the ledger -: standard input is closed (pipe the file in: ... < FILE)\n"),
                 (["--ledger", "-", "--rows"], b"", EXIT_LEDGER, "vantreo-sim: standard input:1:1: the text is empty\n"),
                 (["--ledger", "-"], LEDGER.encode(), 2,
                  "run: the interactive host reads its keys from standard input, which the ledger - takes: name it "
                  "as a file or as a stream of its own (--ledger <(cat FILE)), or use a scripted mode (./run's help lists them)\n")]
        for args, stdin, status, err in cases:
            with self.subTest(args=args, stdin=stdin):
                if stdin == "closed":
                    done = pace.run(["bash", "-c", '"$0" "$@" <&-', str(RUN), *args], pace.session_paces(1),
                                    "./run with standard input closed", capture_output=True, cwd=self.folder)
                    got = done.returncode, done.stdout.decode(), "".join(
                        line for line in done.stderr.decode().splitlines(keepends=True)
                        if not line.startswith("wine-run: "))
                else:
                    got = run(*args, cwd=self.folder, stdin=stdin)
                self.assertEqual(got, (status, "", err))

    def test_polish_letters_under_the_c_locale(self):
        env = {k: v for k, v in os.environ.items() if not k.startswith("LC_")}
        env.update(LANG="C", LC_ALL="C")
        good = self.write("księgi/mój.json")
        bad = self.write("księgi/zła.json", BROKEN)
        options = self.write("księgi/opcje żółte.txt", f"--ledger\n{good}\n--rows\n")
        cases = [
            (["--ledger", good, "--rows"], EXIT_OK, ROW + "\n", ""),
            (["@" + options], EXIT_OK, ROW + "\n", ""),
            (["--ledger", bad, "--rows"], EXIT_LEDGER, "", f"vantreo-sim: {bad}:1:21: expected a value\n"),
            (["--ledger", "księgi/brak.json", "--rows"], EXIT_LEDGER, "",
             "vantreo-sim: cannot read the ledger księgi/brak.json: no such file\n"),
        ]
        for args, status, out, err in cases:
            with self.subTest(args):
                got = run(*args, cwd=self.folder, env=env)
                self.assertEqual(got[:2], (status, out), got[2])
                if err:
                    self.assertEqual(got[2], err)


if __name__ == "__main__":
    unittest.main()
