"""Every option's value matters: each option of the simulator's table is
given a value that changes what the run shows (its rows, its transcript, its
standard error or its status), so an option that is ignored, or overridden
by something else (the ledger's date over --today, say), fails here. All the
sessions run in one simulator process."""
import json
import re
import tempfile
import unittest
from pathlib import Path

from tests.e2e.sampleRows import SAMPLE_ROWS
from tests.e2e.simulator import (BIN, EXIT_NOT_LOADABLE, EXIT_OK, EXIT_PLUGIN_FAULT, EXIT_REFUSED, ONE_ROW,
                                 ONE_ROW_LEDGER, ROOT, run_sessions, wine_path)

QUESTION = "[message] Uwaga\nCzy chcesz zobaczyć listę niezapłaconych faktur?\n"
VERIFY_BREAKER = wine_path(BIN / "verifyBreaker.dll")
# Options whose value is not a session's: answered by the parser or read by
# the driver before the options (test_options.py holds them).
NOT_A_SESSIONS = {"--help", "--version", "--then", "@FILE"}


def due(row):
    """A row's due date as YYYYMMDD."""
    day, month, year = row.split()[-1].split(".")
    return year + month + day


def answers_of(run, service):
    """What each call of a ledger service answered, in order."""
    return [line.rsplit(" -> ", 1)[1] for line in run.transcript if re.match(rf"^\d+ {service}\(", line)]


# option: [(what the value does, the session's arguments (LEDGER: the one-row
# ledger), what the run shows because of it)]
CASES = {
    "--answer": [
        ("no: no dialog", ["--answer", "no"], lambda r: r.status == EXIT_OK and QUESTION in r.err
         and not r.lines("52026 ") and r.out == ""),
        ("yes: the dialog, no rows", ["--answer", "yes"], lambda r: r.lines("52026 ") and r.out == ""),
    ],
    "--rows": [("the rows", ["--rows"], lambda r: r.out.splitlines() == SAMPLE_ROWS)],
    "--plugin": [("a plug-in that is not there", ["--rows", "--plugin", "no-such-plugin.dll"],
                  lambda r: r.status == EXIT_NOT_LOADABLE and r.out == "")],
    "--keys": [
        ("F5 on the second row", ["--rows", "--keys", "down,f5,esc"],
         lambda r: "52128 showDocument(1, 0, 400, 7001)" in r.transcript),
        ("F5 on the first row", ["--rows", "--keys", "f5,esc"],
         lambda r: r.lines("52128 ") and "52128 showDocument(1, 0, 400, 7001)" not in r.transcript),
    ],
    "--ledger": [("a ledger of one row", ["--rows", "--ledger", "LEDGER"], lambda r: r.out == ONE_ROW + "\n")],
    "--today": [
        # The sample's own date is 9 December 2026: a month earlier lists fewer rows, each due by then.
        ("10 November 2026", ["--rows", "--today", "20261110"],
         lambda r: '30204 todayDate() -> "20261110"' in r.transcript and 0 < len(r.out.splitlines()) < len(SAMPLE_ROWS)
         and all(due(row) <= "20261110" for row in r.out.splitlines())),
    ],
    "--box-answers": [("retry, then ignore", ["--rows", "--without", "52161", "--box-answers", "retry,ignore"],
                       lambda r: re.findall(r"(?m)^box MessageBoxA\(.*\) -> (\d+)$", "\n".join(r.transcript))
                       == ["4", "5"])],
    "--without": [("copyField withheld", ["--rows", "--without", "52161", "--box-answers", "ignore"],
                   lambda r: "callback 2 52161 -> 0" in r.transcript)],
    "--host-stamp": [("older than the plug-in accepts", ["--rows", "--host-stamp", "Jul 29 2004"],
                      lambda r: r.status == EXIT_REFUSED and r.out == "")],
    "--host-stamp-value": [("9000", ["--rows", "--host-stamp-value", "9000"],
                            lambda r: "52006 buildStamp(null) -> 9000" in r.transcript)],
    "--fpu-control": [("0x037F", ["--rows", "--end-report", "--fpu-control", "0x037F"],
                       lambda r: r.err.endswith(", x87 control word 0x037F\n") and r.out.splitlines() == SAMPLE_ROWS)],
    "--fpu-host-code": [("services leave 0x037F: the word after a fault",
                         ["--rows", "--end-report", "--fault", "hook-context", "--on-fault", "continue",
                          "--fpu-host-code", "word=0x037F,raise=0x10"],
                         lambda r: r.err.endswith(", x87 control word 0x027F, x87 after fault 0x037F\n"))],
    "--verify": [("an access past a block", ["--plugin", VERIFY_BREAKER, "--answer", "no", "--context", "1",
                                             "--verify"],
                  lambda r: r.status == EXIT_PLUGIN_FAULT and "1 byte past memRealloc block #1" in r.err)],
    # The sample's list takes one block: its call fails, and the dialog says so.
    "--fail-realloc": [("the first", ["--rows", "--fail-realloc", "1"],
                        lambda r: answers_of(r, "memRealloc") == ["null (failure on request)"] and r.out == ""
                        and "--rows: no list: the list dialog reported" in r.err)],
    "--null-table": [("36 from its second opening", ["--rows", "--null-table", "36:2"],
                      lambda r: answers_of(r, "openTable")[:1] != ["null"]
                      and [a for a in answers_of(r, "openTable") if a == "null"]
                      and answers_of(r, "openTable").index("null") >= 1)],
    "--scan-error": [("the third", ["--rows", "--scan-error", "3"],
                      lambda r: answers_of(r, "scanNext")[2:3] == ["-1 (read error on request)"]
                      and "-1 (read error on request)" not in answers_of(r, "scanNext")[:2])],
    "--on-fault": [
        ("continue: every event faults", ["--rows", "--fault", "hook-context", "--on-fault", "continue"],
         lambda r: r.status == EXIT_PLUGIN_FAULT and len(r.lines("fault an event")) == 100),
        ("end: the first fault ends", ["--rows", "--fault", "hook-context", "--on-fault", "end"],
         lambda r: r.status == EXIT_PLUGIN_FAULT and len(r.lines("fault an event")) == 1),
    ],
    "--fault": [
        ("previous-hook", ["--rows", "--fault", "previous-hook"],
         lambda r: "access violation executing 0x0BAD0000" in r.err),
        ("hook-context", ["--rows", "--fault", "hook-context"],
         lambda r: "access violation reading 0x0BAD0000" in r.err and QUESTION not in r.err),
        ("record-buffer", ["--rows", "--fault", "record-buffer"],
         lambda r: re.search(r"access violation reading 0x0BAD0[0-9A-F]{3}\)", r.err) and QUESTION in r.err),
    ],
    "--load-calls": [("3", ["--rows", "--load-calls", "3"], lambda r: len(r.lines("load pluginEntry(")) == 3)],
    "--null-name": [("", ["--rows", "--null-name"], lambda r: r.lines("load pluginEntry(") ==
                     ["load pluginEntry(callback, null)"])],
    "--unload-first": [("", ["--rows", "--unload-first"], lambda r: [line for line in r.transcript if re.match(
        r"^(un)?load pluginEntry", line)][:2] == ["unload pluginEntry(null, name buffer)",
                                                  "load pluginEntry(callback, name buffer)"])],
    "--transcript": [("every session's own", ["--rows"], lambda r: r.transcript[:1] and
                      r.transcript[0].startswith("loaded ") and "dialog 1001 closed" in r.transcript)],
    "--end-report": [("", ["--rows", "--end-report"], lambda r: r.err.endswith(
        "[end] 0 faults, state flags 0x0000 -> 0x0000, 14 rows listed after 0 faults, 0 blocks held, 0 scans open, "
        "x87 control word 0x027F\n"))],
    "--events": [("events that never prompt", ["--rows", "--events", "4098,-1"],
                  lambda r: r.lines("event ") == ["event 4098 -> 4098"] + ["event -1 -> -1"] * 99 and r.out == "")],
    "--context": [("7", ["--rows", "--context", "7"],
                   lambda r: re.match(r"^52267 hookContext\(\) -> 0x[0-9A-F]{8} \(7\)$", r.lines("52267 ")[0])
                   and r.out.splitlines() == SAMPLE_ROWS)],
    "--state-flags": [("0x8001", ["--rows", "--state-flags", "0x8001"],
                       lambda r: "32300 getStateFlags() -> 0x8001" in r.transcript)],
    "--host-hook": [("minus1", ["--rows", "--host-hook", "minus1"],
                     lambda r: r.lines("event ")[-1:] == ["event 7181 -> -1"] and r.out == "")],
}


class OptionValuesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with tempfile.TemporaryDirectory() as tmp:
            ledger = Path(tmp) / "one.json"
            ledger.write_text(ONE_ROW_LEDGER, encoding="utf-8")
            cls.keys = [(option, what) for option, cases in CASES.items() for what, _, _ in cases]
            sessions = [[wine_path(ledger) if arg == "LEDGER" else arg for arg in args]
                        for cases in CASES.values() for _, args, _ in cases]
            cls.runs = dict(zip(cls.keys, run_sessions(*sessions, verify=False)))

    def test_every_option_has_a_case(self):
        table = (ROOT / "sim" / "win32" / "host" / "optionTable.cpp").read_text(encoding="utf-8")
        options = set(re.findall(r'^\s*\{"(--[a-z0-9-]+|@FILE)"', table, re.MULTILINE))
        self.assertIn("--today", options)
        self.assertEqual(sorted(options - NOT_A_SESSIONS), sorted(CASES))

    def test_each_value_shows(self):
        for option, cases in CASES.items():
            for what, args, shows in cases:
                with self.subTest(option=option, value=what):
                    run = self.runs[(option, what)]
                    self.assertTrue(shows(run), run.describe())


if __name__ == "__main__":
    unittest.main()
