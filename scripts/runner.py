#!/usr/bin/env python3
"""./run once the simulator is built: the files it is given, the simulator's
run and what ends it.

    runner.py FOLDER ARGUMENTS...

./run (bash) installs, builds, makes FOLDER (its temporary folder) and takes
the build trees' lock shared, then becomes this program with the kit's
signals blocked until its handlers are in place. From then on this program
is ./run: it removes FOLDER on every way out.

The file rules are runFiles.py's (docs/simulator.md, "Files and streams").

Signals (scripts/kit.tsv: INT, TERM, HUP, QUIT; those not ignored when ./run
started) end the run through one path: the simulator's process group gets
the same signal, what has not ended within the kill bound is killed, FOLDER
goes, and one line says it unless the launcher (scripts/wine-run) has claimed
it (KORV_SIGNAL_SAID, scripts/kit.sh); the status is 128 + the signal's
number. The interactive host gets a Ctrl-C as its terminal's key and says it
itself.

Exit status: the simulator's; 1 a ledger stream that cannot be read or is
too long; 2 refused options and files; 3 a plug-in stream that cannot be
read; 6 a transcript copy that cannot be written (unless the simulator's
status is not 0: it comes first). Every refusal is one line on standard
error."""
import os
import signal
import subprocess
import sys

import xtermKeys
from kitTable import KILL_AFTER, SIGNALS, STATUS
from runFiles import (FILE_OPTIONS, HERE, SCRIPTED_OPTIONS, Files, Refusal, built_tree, prepare, shown,
                      stream_identities, wine_can_enter, write_back)


class Ended(Exception):
    """A signal came: the run ends with 128 + its number."""


class Run:
    """The simulator's run: its process, the terminal between (interactive),
    and the one way out."""

    def __init__(self, folder):
        self.folder = folder
        self.child = None  # the launcher's process, in a process group of its own
        self.terminal = None  # xtermKeys.Relay of the interactive host

    def on_signal(self, number, _frame):
        if number == signal.SIGINT and self.terminal:
            self.terminal.interrupt()  # the host's own Ctrl-C key: it ends itself and says so
            return
        raise Ended(number)

    def take_signals(self):
        """Handlers for the signals that were not ignored when ./run started
        (nohup: SIGHUP stays ignored), then the signals ./run blocked."""
        for number in SIGNALS:
            if signal.getsignal(number) != signal.SIG_IGN:
                signal.signal(number, self.on_signal)
        signal.pthread_sigmask(signal.SIG_UNBLOCK, list(SIGNALS))

    def end(self, number):
        """The one way out after a signal: the simulator gets it too, and what
        has not ended within the kill bound is killed. Status: 128 + number;
        the line is said here unless the launcher claimed it."""
        for other in SIGNALS:
            if signal.getsignal(other) != signal.SIG_IGN:
                signal.signal(other, signal.SIG_IGN)
        status = None
        if self.terminal:
            status = self.terminal.end()
        elif self.child and self.child.returncode is None:
            try:
                os.killpg(self.child.pid, number)
            except OSError:
                pass
            try:
                status = self.child.wait(KILL_AFTER)
            except subprocess.TimeoutExpired:
                try:
                    os.killpg(self.child.pid, signal.SIGKILL)
                except OSError:
                    pass
                self.child.wait()
        if self.claim(status == 128 + number):
            try:
                print(f"run: {SIGNALS[number]}", file=sys.stderr, flush=True)
            except OSError:
                pass
        return 128 + number

    def claim(self, child_ended_so):
        """True when this process is to say the run's signal line: nobody
        claimed it (scripts/kit.sh), or, when the launcher had nothing to
        claim it with, it did not end with the signal's status."""
        if self.terminal:
            return not child_ended_so
        try:
            os.mkdir(os.path.join(self.folder, "said"))
            return True
        except FileExistsError:
            return False
        except OSError:
            return True

    def launch(self, command, interactive):
        """The launcher's status."""
        if interactive:
            self.terminal = xtermKeys.Relay(command, self.folder)
            return self.terminal.run()
        # A terminal as standard input stays this process group's: the
        # simulator reads no keys in the scripted modes. The launcher, a
        # script of the kit, claims the signal's line where this does. It
        # starts in a folder Wine can enter (runFiles handed it absolute
        # names when the current one is not).
        stdin = subprocess.DEVNULL if os.isatty(0) else None
        env = {**os.environ, "KORV_SIGNAL_SAID": os.path.join(self.folder, "said"), "KORV_STREAMS_CHECKED": "1"}
        cwd = None if wine_can_enter(os.getcwd()) else (self.folder if wine_can_enter(self.folder) else "/")
        self.child = subprocess.Popen(command, stdin=stdin, process_group=0, env=env, cwd=cwd)
        return self.child.wait()


def asks_for_host(args):
    """No option of the scripted modes: the interactive host runs."""
    return not any(a.partition("=")[0] in SCRIPTED_OPTIONS or a.startswith("@") for a in args)


def interactive_with(args):
    """The interactive host has the terminal to itself: both standard streams
    a terminal, and no option of the scripted modes."""
    if not (os.isatty(0) and os.isatty(1)):
        return None
    return "1" if asks_for_host(args) else "0"


def main(argv):
    folder, args = os.path.abspath(argv[0]), argv[1:]
    run = Run(folder)
    status = 0
    try:
        run.take_signals()
        files = Files(folder)
        try:
            result = prepare(files, args)
            files.check_same(stream_identities())
            # The host reads its keys from standard input: one stream
            # cannot carry both.
            if files.stdin_by and asks_for_host(args):
                option = next((name for name, (what, *_) in FILE_OPTIONS.items()
                               if files.stdin_by.startswith(what + " ")), "")
                raise Refusal(STATUS["refused"], f"the interactive host reads its keys from standard input, which {files.stdin_by} "
                                 f"takes: name it as a file or as a stream of its own ({option} <(cat FILE)), "
                                 "or use a scripted mode (./run's help lists them)")
        except Refusal as refusal:
            if refusal.args[0]:
                # Standard error the input itself: the line goes to the
                # terminal, if there is one.
                try:
                    if refusal.not_on_stderr:
                        with open("/dev/tty", "w") as tty:
                            print(f"run: {refusal}", file=tty)
                    else:
                        print(f"run: {refusal}", file=sys.stderr)
                except OSError:
                    pass
            return refusal.status
        shown_paths = "\n".join(f"{a}\n{b}" for a, b in files.shown)
        if shown_paths:
            os.environ["KORV_SHOWN_PATHS"] = shown_paths
        else:
            os.environ.pop("KORV_SHOWN_PATHS", None)
        interactive = interactive_with(args)
        command = [os.path.join(HERE, "scripts", "wine-run"), "--ready",
                   os.path.join(built_tree(), "bin", "vantreo-sim.exe"), *result]
        if interactive:
            # Wine's console cannot tell tmux's or screen's Home from End: a
            # terminal in between hands both on as xterm sends them.
            os.environ["KORV_INTERACTIVE"] = interactive
        status = run.launch(command, interactive is not None)
        # Transcripts written to copies go to their streams now. The
        # simulator's status comes first: a plug-in fault (5) is not hidden
        # by an output that failed after it (6).
        for copy, target in files.back:
            try:
                write_back(copy, target)
            except OSError as error:
                print(f"run: cannot write the transcript to {shown(target)}: output cannot be written "
                      f"({error.strerror})", file=sys.stderr)
                status = status or STATUS["output"]
        return status
    except Ended as ended:
        return run.end(ended.args[0])
    finally:
        # Once the run is over no signal changes its status.
        for number in SIGNALS:
            if signal.getsignal(number) not in (signal.SIG_IGN, None):
                signal.signal(number, signal.SIG_IGN)
        # The kit removes a folder in one way only (scripts/kit.sh).
        subprocess.run(["bash", "-c", '. "$1/scripts/kit.sh"; kit_remove "$2"', "kit", HERE, folder],
                       stdin=subprocess.DEVNULL)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
