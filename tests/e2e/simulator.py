"""Runs vantreo-sim and the built binaries for the end-to-end tests."""
import json
import os
import re
import subprocess
import tempfile
from dataclasses import dataclass, field
from pathlib import Path

from tests import pace

ROOT = Path(__file__).resolve().parents[2]
# The ./run script, and a ledger of one row for the tests that drive it.
RUN = ROOT / "run"
ONE_ROW_LEDGER = json.dumps({"today": "20261209", "counterparties": [{
    "number": 3, "name": "Firma", "dueTotal": 20000, "documents": [
        {"number": "FV 2", "date": "20261101", "documentAmount": 20000, "paymentDays": 10,
         "documentId": 2}]}]})
ONE_ROW = "Firma                            FV 2        -2.00      11.11.2026"
BROKEN_LEDGER = '{"counterparties": [}'
BUILD = Path(os.environ.get("KORV_BUILD", ROOT / "build" / "win32"))
BIN = BUILD / "bin"
SIM = BIN / "vantreo-sim.exe"
PLUGIN = BIN / "korvandilek.dll"
WINE_RUN = ROOT / "scripts" / "wine-run"


def table(kind):
    """The rows of one kind of scripts/kit.tsv, read here on their own."""
    rows = []
    for line in (ROOT / "scripts" / "kit.tsv").read_text(encoding="utf-8").splitlines():
        fields = line.split("\t")
        if fields[0] == kind:
            rows.append(fields[1:])
    return rows


def exit_statuses():
    """The simulator's exit statuses from their one list, the X(...) rows of
    sim/win32/host/exitStatus.h: {"EXIT_PLUGIN_FAULT": 5, ...}."""
    text = (ROOT / "sim" / "win32" / "host" / "exitStatus.h").read_text(encoding="utf-8")
    rows = re.findall(r"^\s*X\(exit(\w+), (\d+),", text, re.MULTILINE)
    if not rows:
        raise AssertionError("sim/win32/host/exitStatus.h: no X(exitName, status, text) rows")
    return {"EXIT_" + re.sub(r"(?<!^)(?=[A-Z])", "_", name).upper(): int(status) for name, status in rows}


# EXIT_OK, EXIT_LEDGER, EXIT_USAGE, EXIT_NOT_LOADABLE, EXIT_REFUSED, EXIT_PLUGIN_FAULT, EXIT_OUTPUT,
# EXIT_SIMULATOR_FAULT, EXIT_HUNG_UP (./run's alone), EXIT_INTERRUPTED, EXIT_TERMINATED
globals().update(exit_statuses())


@dataclass
class Run:
    status: int
    out: str
    err: str
    transcript: list = field(default_factory=list)

    def lines(self, prefix):
        """Transcript lines that start with prefix."""
        return [line for line in self.transcript if line.startswith(prefix)]

    def describe(self):
        return (f"exit {self.status}\n--- stdout\n{self.out}\n--- stderr\n{self.err}\n"
                f"--- transcript\n" + "\n".join(self.transcript))


def wine_path(path):
    return "Z:" + str(path).replace("/", "\\")


def verified(args):
    """The arguments with --verify at the start of every session that lacks
    it: every end-to-end session runs under the host's memory verifier. An
    empty session after --then stays empty, for the simulator to refuse."""
    out, session = [], []
    for arg in [*map(str, args), "--then"]:
        if arg != "--then":
            session.append(arg)
            continue
        keep = "--verify" in session or (out and not session)
        out += (["--then"] if out else []) + ([] if keep else ["--verify"]) + session
        session = []
    return out


def run_sim(*args, stdin=None, verify=True):
    """Runs the simulator with a transcript; returns what it printed and did.
    Without verify the sessions run on the host's ordinary heap."""
    if verify:
        args = verified(args)
    with tempfile.TemporaryDirectory() as tmp:
        transcript = Path(tmp) / "transcript.txt"
        command = [str(WINE_RUN), str(SIM), "--transcript", wine_path(transcript), *map(str, args)]
        done = pace.run(command, pace.session_paces(1), "vantreo-sim " + " ".join(map(str, args)),
                        input=stdin, capture_output=True, cwd=BIN)
        lines = transcript.read_text(encoding="utf-8").splitlines() if transcript.exists() else []
    return Run(done.returncode, done.stdout.decode("utf-8", "replace"),
               done.stderr.decode("utf-8", "replace"), lines)


def run_program(name, *args, paces=2):
    """Runs one of the Win32 test programs of the build; `paces` is its normal
    work in Wine starts (see tests/pace.py)."""
    done = pace.run([str(WINE_RUN), str(BIN / name), *map(str, args)], paces, name,
                    capture_output=True, cwd=BIN)
    return Run(done.returncode, done.stdout.decode("utf-8", "replace"),
               done.stderr.decode("utf-8", "replace"))


def tool(*command):
    return subprocess.run(command, capture_output=True, text=True, check=True).stdout


def run_sessions(*sessions, option_file=False, verify=True):
    """Runs several simulator sessions in one process (one Wine start); each
    session is a list of arguments, under --verify unless verify is false
    (a session that names --verify itself keeps it). With option_file the
    arguments go to the simulator in a file (@FILE), one per line, a blank
    line around each --then. Returns one Run per session, as if each had run
    alone.

    The simulator reads every session's ledger before the first runs and
    refuses the whole run for one that breaks the rules ("session N: ..."):
    such a session gets its refusal as its Run, and the others run again
    without it."""
    if verify:
        sessions = [verified(args) for args in sessions]
    runs = _run_sessions_once(sessions, option_file)
    if len(sessions) < 2 or runs is not None:
        return runs
    return _split_ledger_refusals(sessions, option_file)


def _split_ledger_refusals(sessions, option_file):
    with tempfile.TemporaryDirectory() as tmp:
        command = [str(WINE_RUN), str(SIM)]
        arguments = [arg for i, args in enumerate(sessions) for arg in ([] if i == 0 else ["--then"]) + list(map(str, args))]
        if option_file:
            options = Path(tmp) / "options.txt"
            options.write_text("\n".join(arguments) + "\n", encoding="utf-8")
            arguments = ["@" + wine_path(options)]
        done = pace.run(command + arguments, pace.session_paces(len(sessions)),
                        f"vantreo-sim with {len(sessions)} sessions", capture_output=True, cwd=BIN)
    refused = {}
    for line in done.stderr.decode("utf-8", "replace").splitlines():
        head, _, rest = line.partition(": session ")
        number, _, message = rest.partition(": ")
        if head == "vantreo-sim" and number.isdigit():
            refused[int(number) - 1] = Run(done.returncode, "", f"vantreo-sim: {message}\n")
    if done.returncode != EXIT_LEDGER or not refused:
        raise AssertionError(f"vantreo-sim with {len(sessions)} sessions ran none: exit {done.returncode}\n"
                             + done.stderr.decode("utf-8", "replace"))
    rest = [i for i in range(len(sessions)) if i not in refused]
    ran = run_sessions(*[sessions[i] for i in rest], option_file=option_file, verify=False) if rest else []
    runs = dict(refused)
    runs.update(zip(rest, ran))
    return [runs[i] for i in range(len(sessions))]


def _run_sessions_once(sessions, option_file):
    """One Run per session, or None when the simulator refused the run before
    any session ran."""
    with tempfile.TemporaryDirectory() as tmp:
        arguments = []
        transcripts = []
        for i, args in enumerate(sessions):
            transcript = Path(tmp) / f"transcript{i + 1}.txt"
            transcripts.append(transcript)
            if i:
                arguments += ["", "--then", ""] if option_file else ["--then"]
            arguments += ["--transcript", wine_path(transcript), *map(str, args)]
        if option_file:
            options = Path(tmp) / "options.txt"
            options.write_text("\n".join(arguments) + "\n", encoding="utf-8")
            arguments = ["@" + wine_path(options)]
        command = [str(WINE_RUN), str(SIM), *arguments]
        done = pace.run(command, pace.session_paces(len(sessions)),
                        f"vantreo-sim with {len(sessions)} sessions", capture_output=True, cwd=BIN)
        if len(sessions) > 1 and not done.stdout.startswith(b"=== session 1\n"):
            return None
        out = _split_sessions(done.stdout.decode("utf-8", "replace"), len(sessions))
        err = _split_sessions(done.stderr.decode("utf-8", "replace"), len(sessions))
        runs = []
        for i, transcript in enumerate(transcripts):
            lines = transcript.read_text(encoding="utf-8").splitlines() if transcript.exists() else []
            status = out[i][1] if len(sessions) > 1 else done.returncode
            runs.append(Run(status, out[i][0], err[i][0], lines))
    return runs


def _split_sessions(text, count):
    """[(text, status)] per session from the '=== session N' markers."""
    if count == 1:
        return [(text, None)]
    parts = [["", None] for _ in range(count)]
    current = None
    for line in text.splitlines(keepends=True):
        head = line.strip().split()
        if len(head) >= 3 and head[0] == "===" and head[1] == "session":
            index = int(head[2]) - 1
            if len(head) == 5 and head[3] == "exit":
                parts[index][1] = int(head[4])
                current = None
            else:
                current = index
            continue
        if current is not None:
            parts[current][0] += line
    return [tuple(p) for p in parts]
