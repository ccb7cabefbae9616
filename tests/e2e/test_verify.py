"""The host's memory verifier (--verify): every block and buffer the host
hands the plug-in ends at an inaccessible page and a freed block is
inaccessible at once, so an access just past one, or into a freed one, is a
plug-in fault at once, named with the block or buffer. verifyBreaker.dll
misuses the host's memory as --context N chooses; shortItemBlock.dll is the
plug-in with its item block one byte short, which an ordinary heap hides.
All sessions run in one simulator process."""
import json
import re
import tempfile
import unittest
from pathlib import Path

from tests.e2e.simulator import BIN, EXIT_PLUGIN_FAULT, EXIT_OK, run_sessions, run_sim, wine_path

ADDRESS = "0x[0-9A-F]{8}"
LOAD_FAULT = rf"(?m)^vantreo-sim: plug-in fault during the load call: exception 0xC0000005 at {ADDRESS} "
# --context N: the access verifyBreaker.dll makes, and how the fault names it.
BREAKER_CASES = {
    1: ("writing", "1 byte past memRealloc block #1 (100 bytes)"),
    2: ("reading", "1 byte past memRealloc block #1 (100 bytes)"),
    3: ("writing", "byte 10 of freed memRealloc block #1 (100 bytes)"),
    4: ("reading", "byte 0 of freed memRealloc block #1 (100 bytes)"),
    5: ("writing", "1 byte past the display name buffer (17 bytes)"),
    6: ("reading", "1 byte past the record buffer of table 35 (960 bytes)"),
    7: ("reading", "1 byte past the handle of table 36 (12 bytes)"),
    8: ("reading", "1 byte past the hookContext value (2 bytes)"),
}
ROW = re.compile(r"^Dłużnik (\d{3}) +FV (\d+)/2026 +-(\d+)\.00 +15\.11\.2026$")


def ledger(invoices):
    """One counterparty per ten invoices, each invoice overdue and unpaid."""
    counterparties = []
    for first in range(0, invoices, 10):
        documents = [{"number": f"FV {n + 1}/2026", "date": "20261101", "documentAmount": (n + 1) * 10000,
                      "paymentDays": 14, "viewKind": 1, "documentId": n + 1}
                     for n in range(first, min(first + 10, invoices))]
        counterparties.append({"number": first // 10 + 1, "name": f"Dłużnik {first // 10 + 1:03d}",
                               "paidTotal": 0, "dueTotal": sum(d["documentAmount"] for d in documents),
                               "documents": documents})
    return {"today": "20261209", "counterparties": counterparties}


class VerifierTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        ledgers = {}
        for invoices in (99, 150):
            path = Path(cls.tmp.name) / f"invoices{invoices}.json"
            path.write_text(json.dumps(ledger(invoices), ensure_ascii=False), encoding="utf-8")
            ledgers[invoices] = wine_path(path)
        breaker = ["--plugin", wine_path(BIN / "verifyBreaker.dll"), "--answer", "no", "--verify"]
        short = ["--plugin", wine_path(BIN / "shortItemBlock.dll"), "--rows", "--end-report"]
        cls.sessions = {
            **{("breaker", n): breaker + ["--context", str(n)] for n in [0, *BREAKER_CASES]},
            # The same plug-in on the host's ordinary heap: nothing to see.
            ("short", 150, False): short + ["--ledger", ledgers[150]],
            ("short", 150, True): short + ["--ledger", ledgers[150], "--verify"],
            ("short", 99, True): short + ["--ledger", ledgers[99], "--verify"],
            ("plug-in", 150, True): ["--rows", "--end-report", "--ledger", ledgers[150], "--verify"],
        }
        runs = run_sessions(*cls.sessions.values(), verify=False)
        cls.runs = dict(zip(cls.sessions, runs))
        # Every end-to-end session is verified unless it asks otherwise.
        cls.by_default = run_sim(*short, "--ledger", ledgers[150])

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_an_access_past_a_block_or_buffer_is_named(self):
        for context, (access, place) in BREAKER_CASES.items():
            with self.subTest(context=context, place=place):
                run = self.runs["breaker", context]
                self.assertEqual(run.status, EXIT_PLUGIN_FAULT, run.describe())
                self.assertRegex(run.err, LOAD_FAULT + rf"\(access violation {access} {ADDRESS}: "
                                 + re.escape(place) + r"\)(, korvandilek\.dll\+0x[0-9A-F]+)?$")
                self.assertEqual(run.err.count("plug-in fault"), 1, run.err)

    def test_the_last_byte_of_each_is_the_plug_ins(self):
        run = self.runs["breaker", 0]
        self.assertEqual(run.status, EXIT_OK, run.describe())
        self.assertNotIn("fault", run.err)
        self.assertIn('name "\'Dorvantelisken\'"', run.transcript)

    def test_an_item_block_one_byte_short_faults_only_under_the_verifier(self):
        listed = self.runs["plug-in", 150, True]
        self.assertEqual(listed.status, EXIT_OK, listed.describe())
        rows = listed.out.splitlines()
        self.assertEqual(len(rows), 150, listed.describe())
        for row in rows:
            self.assertRegex(row, ROW)
        self.assertIn("0 faults, state flags 0x0000 -> 0x0000, 150 rows listed after 0 faults, 0 blocks held",
                      listed.err)

        # On the ordinary heap the overrun goes unseen: no fault, every row
        # listed, but the hundredth record loses its last byte (the high byte
        # of its payment days) when the block moves, and its due date is wrong.
        hidden = self.runs["short", 150, False]
        self.assertEqual(hidden.status, EXIT_OK, hidden.describe())
        self.assertNotIn("plug-in fault", hidden.err)
        self.assertIn("[end] 0 faults", hidden.err)
        hidden_rows = hidden.out.splitlines()
        self.assertEqual(len(hidden_rows), 150, hidden.describe())
        self.assertLessEqual(len(set(hidden_rows) - set(rows)), 1, hidden.out)

        caught = self.runs["short", 150, True]
        self.assertEqual(caught.status, EXIT_PLUGIN_FAULT, caught.describe())
        self.assertEqual(caught.out, "")
        self.assertRegex(caught.err, rf"(?m)^vantreo-sim: plug-in fault during an event: exception "
                                     rf"0xC0000005 at {ADDRESS} \(access violation (reading|writing) {ADDRESS}: "
                                     r"1 byte past memRealloc block #1 \(6899 bytes\)\), korvandilek\.dll\+0x[0-9A-F]+$")

        self.assertEqual(self.by_default.status, EXIT_PLUGIN_FAULT, self.by_default.describe())
        self.assertIn("1 byte past memRealloc block #1 (6899 bytes)", self.by_default.err)

        # 99 records fit the short block: the fault is the block's end, not the plug-in.
        fits = self.runs["short", 99, True]
        self.assertEqual(fits.status, EXIT_OK, fits.describe())
        self.assertEqual(len(fits.out.splitlines()), 99, fits.describe())


if __name__ == "__main__":
    unittest.main()
