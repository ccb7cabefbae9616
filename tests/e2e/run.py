#!/usr/bin/env python3
"""Runs the end-to-end test modules side by side, each in its own
`python3 -m unittest` process, so that both cores of a small machine work:

    python3 tests/e2e/run.py [-j N] [MODULE...]     (default: every tests/e2e/test_*.py)

The longest modules start first (their times of the last run are kept in
build/e2e-times.json). A module's output is printed whole when it ends, a
passing one as one line with its time; the exit status is 1 when a module
failed, 128 + the signal's number when ended by one of scripts/kit.tsv's
signals (the modules running are ended with it; a signal ignored when it
started stays ignored).
Like ./test it holds the build trees' lock shared while the modules run, so no
build replaces what they test, and the module that takes the lock itself to
show ./run waiting for a build skips rather than stall the modules beside it.
"""
import argparse
import fcntl
import json
import os
import signal
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
TIMES = ROOT / "build" / "e2e-times.json"
# The kit's signals and their lines (scripts/kit.tsv).
SIGNALS = {signal.Signals["SIG" + fields[1]]: fields[3]
           for fields in (line.rstrip("\n").split("\t") for line in (ROOT / "scripts" / "kit.tsv").open())
           if fields[0] == "signal"}


def modules_of(names):
    if names:
        return [n if n.startswith("tests.e2e.") else f"tests.e2e.{Path(n).stem}" for n in names]
    return sorted(f"tests.e2e.{p.stem}" for p in (ROOT / "tests" / "e2e").glob("test_*.py"))


def read_times():
    try:
        return {k: float(v) for k, v in json.loads(TIMES.read_text()).items()}
    except (OSError, ValueError, AttributeError):
        return {}


def main():
    # Where ./test claims a signal's one line, and its streams checked: its
    # own, never the programs' the modules run.
    said_path = os.environ.pop("KORV_SIGNAL_SAID", "")
    os.environ.pop("KORV_STREAMS_CHECKED", None)
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("-j", "--jobs", type=int, default=os.cpu_count() or 1)
    parser.add_argument("modules", nargs="*")
    args = parser.parse_args()
    modules = modules_of(args.modules)
    missing = [m for m in modules if not (ROOT / (m.replace(".", "/") + ".py")).is_file()]
    if missing:
        print(f"e2e: no such test module: {' '.join(missing)}", file=sys.stderr)
        return 2
    (ROOT / "build").mkdir(exist_ok=True)
    build_lock = open(ROOT / "build" / ".lock", "a")
    fcntl.flock(build_lock, fcntl.LOCK_SH)
    earlier = read_times()
    # Without a former time, a module's size stands for it.
    def expected(m):
        return earlier.get(m, (ROOT / (m.replace(".", "/") + ".py")).stat().st_size / 1000)
    queue = sorted(modules, key=expected, reverse=True)
    lock = threading.Lock()
    running = {}
    failed, times = [], {}
    stopping = []

    def stop(signum, _frame):
        stopping.append(128 + signum)
        with lock:
            queue.clear()
            for process in running.values():
                try:
                    os.killpg(process.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass

    # Those ignored when it started (nohup) stay ignored.
    for number in SIGNALS:
        if signal.getsignal(number) != signal.SIG_IGN:
            signal.signal(number, stop)

    def work():
        while True:
            with lock:
                if not queue:
                    return
                module = queue.pop(0)
            with tempfile.TemporaryFile() as log:
                start = time.monotonic()
                with lock:
                    if stopping:
                        return
                    process = subprocess.Popen([sys.executable, "-m", "unittest", module], cwd=ROOT,
                                               stdout=log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                                               start_new_session=True)
                    running[module] = process
                status = process.wait()
                seconds = time.monotonic() - start
                with lock:
                    del running[module]
                    log.seek(0)
                    output = log.read().decode(errors="replace")
                    if status == 0:
                        times[module] = seconds
                        print(f"e2e: {module} ok ({seconds:.0f} s)", file=sys.stderr, flush=True)
                    else:
                        failed.append(module)
                        sys.stderr.write(output)
                        print(f"e2e: {module} FAILED, exit {status} ({seconds:.0f} s)", file=sys.stderr, flush=True)

    workers = [threading.Thread(target=work) for _ in range(max(1, min(args.jobs, len(queue))))]
    for worker in workers:
        worker.start()
    for worker in workers:
        while worker.is_alive():
            worker.join(0.5)
    if stopping:
        try:
            if said_path:
                os.mkdir(said_path)
            print(f"e2e: {SIGNALS[signal.Signals(stopping[0] - 128)]}", file=sys.stderr)
        except FileExistsError:
            pass
        return stopping[0]
    if times:
        try:
            TIMES.parent.mkdir(parents=True, exist_ok=True)
            TIMES.write_text(json.dumps({**earlier, **times}, indent=1, sort_keys=True) + "\n")
        except OSError:
            pass
    print(f"e2e: {len(modules) - len(failed)} of {len(modules)} modules passed"
          + (f"; failed: {' '.join(failed)}" if failed else ""), file=sys.stderr)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
