"""The list under every x87 control word a host may leave: `vantreo-sim
--fpu-control W --ledger L --rows` prints the rows of double arithmetic for
each word and ledger, and the host's x87 state comes back after every call,
also where the host's code changes that state itself (--fpu-host-code: it
calls in with its flags clear, its services return with another word or
raise flags). Each class's sessions run in one simulator process."""
import unittest

from tests.e2e.simulator import (BIN, EXIT_OK, EXIT_PLUGIN_FAULT, EXIT_SIMULATOR_FAULT, EXIT_USAGE, run_sessions,
                                 run_sim, wine_path)
from tests.e2e.test_ledger import Ledgers

# Windows' and Microsoft-built hosts', 64-bit precision (the C runtime's),
# Borland's, 24-bit precision, and invalid operation, division by zero and
# overflow unmasked.
WORDS = ["0x027F", "0x037F", "0x1332", "0x007F", "0x0272", "0x027E"]
# Host code that changes the x87 state: a host that calls in with its flags
# clear (the plug-in's own inexact must not reach it), services that raise
# every flag their word masks, that return with the C runtime's word, with
# the plug-in's own word (no switch is needed then), and with Borland's.
HOST_CODES = ["flags-clear", "raise=0x3F", "flags-clear,word=0x037F,raise=0x3F", "word=0x027F",
              "flags-clear,word=0x1332,raise=0x10"]
EDGE = 2.0 ** -48 + 2.0 ** -100  # 50 less it is 50 only when rounded through 64 bits
ROW = "%-20s %16s %12s      %s"
DUE, DUE_LATER = "15.10.2026", "16.10.2026"


def document(number, document_id, amount, paid=0.0, date="20261001", slots=()):
    return {"number": number, "date": date, "paidAmount": paid, "documentAmount": amount, "paymentDays": 14,
            "viewKind": 1, "documentId": document_id, "viewRef": document_id + 1000,
            "slots": [{"key": key, "amount": value} for key, value in slots]}


def counterparty(number, name, documents, paid=0.0, due=1000000.0):
    return {"number": number, "name": name, "paidTotal": paid, "dueTotal": due, "documents": documents}


def ledger(*counterparties):
    return {"today": "20261209", "counterparties": list(counterparties)}


# Each ledger with the rows that double arithmetic gives (amounts as printed).
CASES = {
    # Slot 0 settles A; slot 1 finds nothing, and 500,000 less 1e-11 is
    # 500,000 as a double: P adds no credit, B stays at -100.00.
    "remainder equal as a double": (ledger(counterparty(1, "Reszta", [
        document("FV A", 10, 1e6), document("FV B", 11, 1e6),
        document("KP P", 12, 500000.0, date="20261002", slots=[(10, -1e6), (999, 1e-11)])])), [
        ("Reszta", "FV B", "-100.00", DUE), ("Reszta", "KP P", "-50.00", DUE_LATER)]),
    # 50 less 3.55e-15 is a balance that rounds to nothing, as debt and as totals.
    "balances rounded once": (ledger(
        counterparty(2, "Brzeg", [document("FV C", 20, 1e6)], paid=EDGE, due=50.0),
        counterparty(3, "Podwojnie", [document("FV D", 30, 50.0, paid=EDGE), document("FV E", 31, 1e6)])), [
        ("Podwojnie", "FV E", "-100.00", DUE)]),
    # A third, 123,456,789.01, and a credit of a seventh spent on the first.
    "fractions": (ledger(counterparty(4, "Ulamki", [
        document("FV F1", 40, 1e6 / 3), document("FV F2", 41, 1234567890100.0),
        document("FV F3", 42, 98765.4321), document("KP F4", 43, 0.0, paid=100000 / 7)])), [
        ("Ulamki", "FV F2", "-123456789.01", DUE), ("Ulamki", "FV F1", "-31.90", DUE),
        ("Ulamki", "FV F3", "-9.88", DUE)]),
    # Sums beyond the double's range are infinite: a debt of -inf, a credit of
    # +inf that settles everything else, a remainder of 1e308 + 1e308 - 1e308
    # that is +inf (not 1e308 again), two payments of 1e308, totals of -inf.
    "amounts near 1e308": (ledger(
        counterparty(5, "Nieskonczonosc", [document("FV I1", 50, 1e308, paid=-1e308), document("FV I2", 51, 500000.0),
                                          document("KP I3", 52, -1e308, paid=1e308)]),
        counterparty(6, "Lancuch", [document("FV A2", 60, 1e6), document("FV B2", 61, 1e6),
                                    document("KP P2", 62, 1e308, date="20261002",
                                             slots=[(60, -1e6), (998, -1e308), (997, 1e308)])]),
        counterparty(7, "Suma", [document("FV G", 70, 1e6), document("KP G1", 71, 0.0, paid=1e308),
                                 document("KP G2", 72, 0.0, paid=1e308)]),
        counterparty(8, "Dluznik", [document("FV H", 80, 1e6)], paid=-1e308, due=1e308)), [
        ("Nieskonczonosc", "FV I1", "-inf", DUE), ("Dluznik", "FV H", "-100.00", DUE)]),
    # Half a cent shows the cent away from zero, as the host rounds money.
    "half cents": (ledger(counterparty(9, "Polgrosze", [
        document("FV 1", 90, 1250.0), document("FV 2", 91, 3750.0), document("FV 3", 92, 6250.0),
        document("FV 4", 93, 1234550.0), document("FV 5", 94, 1249.0), document("FV 6", 95, 1251.0)])), [
        ("Polgrosze", "FV 4", "-123.46", DUE), ("Polgrosze", "FV 3", "-0.63", DUE),
        ("Polgrosze", "FV 2", "-0.38", DUE), ("Polgrosze", "FV 6", "-0.13", DUE),
        ("Polgrosze", "FV 1", "-0.13", DUE), ("Polgrosze", "FV 5", "-0.12", DUE)]),
}


class EveryWordTest(unittest.TestCase):
    """Words by ledgers: the same rows, those of double arithmetic, exit 0."""

    @classmethod
    def setUpClass(cls):
        cls.ledgers = Ledgers()
        paths = {name: cls.ledgers.path(case[0]) for name, case in CASES.items()}
        cls.keys = [(word, name) for word in WORDS for name in CASES]
        sessions = [["--fpu-control", word, "--ledger", paths[name], "--rows", "--end-report"]
                    for word, name in cls.keys]
        cls.runs = dict(zip(cls.keys, run_sessions(*sessions, option_file=True)))

    @classmethod
    def tearDownClass(cls):
        cls.ledgers.dir.cleanup()

    def test_rows_of_double_arithmetic_under_every_word(self):
        for (word, name), run in self.runs.items():
            with self.subTest(word=word, ledger=name):
                self.assertEqual(run.status, EXIT_OK, run.describe())
                self.assertEqual(run.out.splitlines(), [ROW % row for row in CASES[name][1]], run.describe())
                self.assertNotIn("plug-in fault", run.err)
                self.assertIn(f"0 faults, state flags 0x0000 -> 0x0000, {len(CASES[name][1])} rows listed after "
                              f"0 faults, 0 blocks held, 0 scans open, x87 control word {word}\n", run.err)


class HostCodeTest(unittest.TestCase):
    """Words by host code by ledgers: the same rows, and the host gets back
    what its code holds: the word its services returned with, its flags and
    those they raised, none of the plug-in's."""

    @classmethod
    def setUpClass(cls):
        cls.ledgers = Ledgers()
        paths = {name: cls.ledgers.path(case[0]) for name, case in CASES.items()}
        cls.keys = [(word, code, name) for word in WORDS for code in HOST_CODES for name in CASES]
        sessions = [["--fpu-control", word, "--fpu-host-code", code, "--ledger", paths[name], "--rows", "--end-report"]
                    for word, code, name in cls.keys]
        cls.runs = dict(zip(cls.keys, run_sessions(*sessions, option_file=True)))

    @classmethod
    def tearDownClass(cls):
        cls.ledgers.dir.cleanup()

    def test_rows_and_state_whatever_host_code_does(self):
        for (word, code, name), run in self.runs.items():
            with self.subTest(word=word, host_code=code, ledger=name):
                self.assertEqual(run.status, EXIT_OK, run.describe())
                self.assertEqual(run.out.splitlines(), [ROW % row for row in CASES[name][1]], run.describe())
                self.assertNotIn("plug-in fault", run.err)
                self.assertIn(f"0 faults, state flags 0x0000 -> 0x0000, {len(CASES[name][1])} rows listed after "
                              f"0 faults, 0 blocks held, 0 scans open, x87 control word {word}\n", run.err)


class SimulatorFaultTest(unittest.TestCase):
    """A word under which the host's own rounding traps (precision unmasked)
    is a fault of the simulator's code, never the plug-in's: one line naming
    the service and the simulator's address, exit status 7."""

    def test_a_fault_in_a_host_service_is_the_simulators(self):
        runs = run_sessions(*[["--fpu-control", word, "--rows"] for word in ["0x1000", "0x105F"]],
                            ["--fpu-control", "0x1000", "--rows", "--on-fault", "continue"])
        for run in runs:
            with self.subTest(run.describe()):
                self.assertEqual(run.status, EXIT_SIMULATOR_FAULT, run.describe())
                said = [line for line in run.err.splitlines() if line.startswith("vantreo-sim: ")]
                self.assertEqual(len(said), 1, run.describe())
                self.assertRegex(said[0], r"^vantreo-sim: fault in the host simulator's own code in the host "
                                          r"service _roundAmount@12, called by the plug-in during (an event|the dialog procedure): "
                                          r"exception 0xC000008F at 0x[0-9A-F]{8} \(vantreo-sim\.exe\+0x[0-9A-F]+\)$")
                self.assertNotIn("plug-in fault", run.err)
                self.assertEqual(run.out, "")


class HostStateCheckTest(unittest.TestCase):
    """A plug-in that gives the host's x87 state back changed is a plug-in
    fault: one line naming the call and what changed, exit status 5."""

    @classmethod
    def setUpClass(cls):
        breaker = ["--plugin", wine_path(BIN / "stateBreaker.dll"), "--rows"]
        serviceBreaker = ["--plugin", wine_path(BIN / "serviceWordBreaker.dll"), "--rows"]
        cls.runs = run_sessions(breaker, breaker + ["--fpu-control", "0x1332", "--on-fault", "continue"],
                                ["--fpu-control", "4735", "--answer", "no", "--end-report"],
                                ["--fpu-control", "0639", "--answer", "no", "--end-report"], serviceBreaker)
        cls.refusals = [run_sim("--fpu-control", value, "--answer", "no") for value in ["0x10000", "-1", "0x", "27F"]]
        cls.code_refusals = [run_sim("--fpu-host-code", value, "--answer", "no")
                             for value in ["word=0x025F", "raise=0x40", "raise=0", "word=", "flags", "flags-clear,"]]
        cls.help = run_sim("-h", verify=False)

    def test_a_changed_state_is_a_fault(self):
        run = self.runs[0]
        self.assertEqual(run.status, EXIT_PLUGIN_FAULT, run.describe())
        self.assertEqual(run.err, "vantreo-sim: plug-in fault during the load call: x87 state changed: control word "
                                  "0x027F -> 0x037F, exception flags 0x20 -> 0x00, register stack not empty "
                                  "(tags 0x3FFF, top 7)\n")

    def test_a_service_called_under_another_word_is_a_fault(self):
        run = self.runs[4]
        self.assertEqual(run.status, EXIT_PLUGIN_FAULT, run.describe())
        self.assertEqual(run.err, "vantreo-sim: plug-in fault during the load call: _getStateFlags@0 called under "
                                  "x87 control word 0x037F, not the host's\n")

    def test_going_on_after_the_fault_checks_every_call(self):
        run = self.runs[1]
        self.assertEqual(run.status, EXIT_PLUGIN_FAULT, run.describe())
        faults = [line for line in run.err.splitlines() if "plug-in fault" in line]
        self.assertEqual(len(faults), 2, run.describe())
        self.assertTrue(faults[0].startswith("vantreo-sim: plug-in fault during the load call: x87 state changed: "
                                             "control word 0x1372 -> 0x037F"), run.describe())
        self.assertIn("during the unload call", faults[1])

    def test_word_values(self):
        self.assertEqual(self.runs[2].status, EXIT_OK, self.runs[2].describe())
        self.assertIn("x87 control word 0x127F\n", self.runs[2].err, "4735 is 0x127F, in decimal")
        self.assertEqual(self.runs[3].status, EXIT_OK, self.runs[3].describe())
        self.assertIn("x87 control word 0x027F\n", self.runs[3].err, "0639: decimal, not octal")
        for run in self.refusals:
            self.assertEqual(run.status, EXIT_USAGE, run.describe())
            self.assertIn("--fpu-control: expected a 16-bit control word", run.err)

    def test_host_code_values(self):
        said = ["unmasks the precision exception"] + ["expected flags-clear, word=WORD or raise=FLAGS"] * 5
        for run, why in zip(self.code_refusals, said):
            with self.subTest(run.err):
                self.assertEqual(run.status, EXIT_USAGE, run.describe())
                self.assertTrue(run.err.startswith("vantreo-sim: --fpu-host-code: "), run.describe())
                self.assertIn(why, run.err)
                self.assertEqual(len(run.err.splitlines()), 1, run.describe())
        self.assertRegex(self.help.out, r"\n  --fpu-control WORD .*\n(  .*\n)*?  --fpu-host-code LIST ")


class LeftByAFaultTest(unittest.TestCase):
    """A fault unwound by the host's handler gives the host its word back:
    the end report names the word the host's code found right after its last
    fault, and a plug-in that leaves its own word behind is a breach. A null
    return under a pending host exception raises nothing."""

    FAULTS = ["hook-context", "record-buffer"]  # in the event hook, in the dialog procedure
    FAULT_WORDS = ["0x1332", "0x0272", "0x037F"]
    # Host code as it comes: the word its services leave, which the host's
    # code holds at the fault, is what it finds after the fault.
    FAULT_CODES = [(None, None), ("flags-clear,raise=0x3F", None), ("word=0x037F,raise=0x10", "0x037F")]

    @classmethod
    def setUpClass(cls):
        cls.keys = [(word, kind, code) for word in cls.FAULT_WORDS for kind in cls.FAULTS for code in cls.FAULT_CODES]
        sessions = [["--fpu-control", word, "--on-fault", "continue", "--fault", kind, "--rows", "--end-report"]
                    + (["--fpu-host-code", code[0]] if code[0] else []) for word, kind, code in cls.keys]
        breaker = ["--plugin", wine_path(BIN / "faultBreaker.dll"), "--rows", "--end-report"]
        sessions += [breaker + ["--fpu-control", "0x1332", "--on-fault", "continue"],
                     ["--rows", "--fpu-control", "0x0040", "--without", "52179", "--box-answers", "ignore"],
                     ["--rows", "--fpu-control", "0x1332", "--without", "52179", "--box-answers", "ignore"]]
        runs = run_sessions(*sessions, option_file=True)
        cls.runs = dict(zip(cls.keys, runs))
        cls.breaker, cls.null_returns = runs[len(cls.keys)], runs[len(cls.keys) + 1:]

    def test_the_word_after_a_fault_is_the_hosts(self):
        for (word, kind, (code, left)), run in self.runs.items():
            with self.subTest(word=word, fault=kind, host_code=code):
                self.assertEqual(run.status, EXIT_PLUGIN_FAULT, run.describe())
                self.assertIn("plug-in fault during " + ("an event" if kind == "hook-context"
                                                          else "the dialog procedure"), run.err)
                self.assertNotIn("x87 state changed", run.err, run.describe())
                self.assertTrue(run.err.endswith(f", x87 control word {word}, x87 after fault {left or word}\n"),
                                run.describe())

    def test_the_scans_a_fault_left_open_are_ended(self):
        # The computation faults with both of its scans begun; the entry's
        # unwind ends them, the document scan first, before the host goes on.
        for (word, kind, (code, _)), run in self.runs.items():
            if kind != "record-buffer":
                continue
            with self.subTest(word=word, host_code=code):
                self.assertIn(", 0 blocks held, 0 scans open, ", run.err, run.describe())
                self.assertNotIn("never ended", run.err, run.describe())
                ends = [i for i, line in enumerate(run.transcript) if line.startswith("52281 scanEnd(")]
                fault = next(i for i, line in enumerate(run.transcript) if line.startswith("fault the dialog"))
                self.assertEqual([run.transcript[i] for i in ends[-2:]], ["52281 scanEnd(T36)", "52281 scanEnd(T35)"],
                                 run.describe())
                self.assertLess(ends[-1], fault, "ended by the unwind, before the host's handler went on")

    def test_a_word_left_behind_by_a_fault_is_a_breach(self):
        run = self.breaker
        self.assertEqual(run.status, EXIT_PLUGIN_FAULT, run.describe())
        lines = [line for line in run.err.splitlines() if "plug-in fault" in line]
        self.assertTrue(lines[0].startswith("vantreo-sim: plug-in fault during the load call: exception 0xC0000005"),
                        run.describe())
        self.assertEqual(lines[1], "vantreo-sim: plug-in fault during the load call: x87 state changed: "
                                   "control word 0x1372 -> 0x037F")
        self.assertTrue(run.err.endswith(", x87 control word 0x1332, x87 after fault 0x037F\n"), run.describe())

    def test_a_null_return_raises_nothing_of_the_hosts(self):
        for run in self.null_returns:
            self.assertEqual(run.status, EXIT_OK, run.describe())
            self.assertNotIn("plug-in fault", run.err)


if __name__ == "__main__":
    unittest.main()
