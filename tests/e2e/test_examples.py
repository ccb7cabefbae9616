"""The ledgers in examples/ and the ledger format's JSON Schema against the
simulator's reader: every example lists the rows stored beside it, every
ledger of docs/computation.md lists the rows shown under it, every JSON
ledger in the documentation is one that both the schema and the reader
accept, and for each of the schema's rules a ledger that breaks it is refused
by both, so that the documented format and the reader cannot drift apart."""
import json
import re
import sys
import tempfile
import unittest
from pathlib import Path

from tests.e2e.sampleRows import SAMPLE_ROWS
from tests.e2e.simulator import EXIT_LEDGER, EXIT_OK, ROOT, run_sessions, wine_path

try:
    import jsonschema
except ImportError:  # a Python of its own in front of Debian's (python3-jsonschema)
    sys.path.append("/usr/lib/python3/dist-packages")
    import jsonschema

EXAMPLES = ROOT / "examples"
SCHEMA = json.loads((ROOT / "docs" / "ledger.schema.json").read_text(encoding="utf-8"))
VALIDATOR = jsonschema.Draft202012Validator(SCHEMA)
DOCUMENTS = [ROOT / "README.md", *sorted((ROOT / "docs").glob("*.md")), *sorted(EXAMPLES.glob("*.md"))]
QUESTION = "[message] Uwaga\nCzy chcesz zobaczyć listę niezapłaconych faktur?\n"


def schema_accepts(text):
    return VALIDATOR.is_valid(json.loads(text))


def unnamed_slots(text):
    """The slots of a ledger whose key names none of its counterparty's
    documents: such a slot settles nothing, and an example should not hold one."""
    found = []
    for counterparty in json.loads(text)["counterparties"]:
        documents = counterparty.get("documents", [])
        keys = {(document.get("documentId", 0) + 0x8000) % 0x10000 - 0x8000 for document in documents}
        for document in documents:
            for slot in document.get("slots", []):
                if slot.get("key", 0) not in keys and (slot.get("key", 0), slot.get("amount", 0)) != (0, 0):
                    found.append((document.get("number", ""), slot.get("key", 0)))
    return found


def json_blocks(path):
    """The ```json blocks of a Markdown file that hold a ledger, with their lines."""
    text = path.read_text(encoding="utf-8")
    for match in re.finditer(r"^```json\n(.*?)^```$", text, re.S | re.M):
        yield text.count("\n", 0, match.start()) + 1, match.group(1)


def ledgers_and_rows(text):
    """The ```json blocks of a page, each with its line and the ```text block
    that follows it (None when another text comes first)."""
    pairs = []
    for match in re.finditer(r"^```json\n(.*?)^```\n", text, re.S | re.M):
        rows = re.match(r"\n*```text\n(.*?)^```$", text[match.end():], re.S | re.M)
        pairs.append((text.count("\n", 0, match.start()) + 1, match.group(1), rows and rows.group(1)))
    return pairs


def section(text, heading):
    """A page's text from the heading to the next one."""
    start = text.index(f"\n## {heading}\n")
    end = text.find("\n## ", start + 1)
    return text[start:end if end >= 0 else len(text)]


def store_limit_ledger(invoices):
    """One debtor with this many unpaid invoices of 1.00, overdue."""
    documents = [{"number": f"FV {i}", "date": "20261001", "documentAmount": 10000, "documentId": i}
                 for i in range(invoices)]
    return json.dumps({"today": "20261209", "counterparties": [
        {"number": 1, "name": "Hurtownia Sowa", "dueTotal": 10000 * invoices, "documents": documents}]})


class Ledgers:
    """Ledger texts written to a temporary folder, named as the simulator sees them."""

    def __init__(self):
        self.dir = tempfile.TemporaryDirectory()
        self.count = 0

    def path(self, text):
        self.count += 1
        path = Path(self.dir.name) / f"ledger{self.count}.json"
        path.write_text(text, encoding="utf-8")
        return wine_path(path)


class ExampleTest(unittest.TestCase):
    """Each examples/NAME.json lists exactly the rows of examples/NAME.rows, and
    examples/sample.json is the simulator's embedded sample."""

    @classmethod
    def setUpClass(cls):
        cls.names = sorted(path.stem for path in EXAMPLES.glob("*.json"))
        sessions = [["--ledger", wine_path(EXAMPLES / f"{name}.json"), "--rows"] for name in cls.names]
        runs = run_sessions(*sessions, ["--rows"])
        cls.runs = dict(zip(cls.names, runs))
        cls.embedded = runs[-1]

    def test_rows_of_each_example(self):
        for name in self.names:
            with self.subTest(name):
                run = self.runs[name]
                rows = EXAMPLES / f"{name}.rows"
                self.assertTrue(rows.exists(), f"examples/{name}.rows holds the rows it lists")
                self.assertEqual(run.status, EXIT_OK, run.describe())
                self.assertEqual(run.err, QUESTION, "only the question")
                self.assertEqual(run.out, rows.read_text(encoding="utf-8"))
                self.assertNotEqual(run.out, "", "an example lists something")

    def test_rows_shown_in_the_examples_page(self):
        # examples/README.md shows each small example's rows under its heading.
        page = (EXAMPLES / "README.md").read_text(encoding="utf-8")
        shown = dict(re.findall(r"^## (\S+)\.json:.*?\n\n((?:    .*\n)+)", page, re.M))
        self.assertEqual(sorted(shown), [name for name in self.names if name != "sample"])
        for name, block in shown.items():
            with self.subTest(name):
                self.assertEqual(block.replace("    ", "", 1).replace("\n    ", "\n"),
                                 (EXAMPLES / f"{name}.rows").read_text(encoding="utf-8"))

    def test_sample_is_the_embedded_ledger(self):
        self.assertEqual(self.runs["sample"].out.splitlines(), SAMPLE_ROWS)
        self.assertEqual(self.embedded.out, self.runs["sample"].out)


class ComputationPageTest(unittest.TestCase):
    """docs/computation.md: each ```json ledger is followed by a ```text block
    of exactly the rows it lists, and the store's limit shows what one
    invoice past it prints."""

    PAGE = ROOT / "docs" / "computation.md"

    @classmethod
    def setUpClass(cls):
        cls.ledgers = Ledgers()
        cls.text = cls.PAGE.read_text(encoding="utf-8")
        cls.pairs = ledgers_and_rows(cls.text)
        sessions = [["--ledger", cls.ledgers.path(ledger), "--rows"] for _, ledger, _ in cls.pairs]
        sessions.append(["--ledger", cls.ledgers.path(store_limit_ledger(32701)), "--rows"])
        runs = run_sessions(*sessions)
        cls.runs, cls.past_limit = runs[:-1], runs[-1]

    @classmethod
    def tearDownClass(cls):
        cls.ledgers.dir.cleanup()

    def test_each_ledger_lists_the_rows_under_it(self):
        self.assertGreaterEqual(len(self.pairs), 7, "a ledger for each rule")
        for (line, ledger, rows), run in zip(self.pairs, self.runs):
            with self.subTest(f"docs/computation.md:{line}"):
                self.assertIsNotNone(rows, "a ```text block of the rows follows the ledger")
                self.assertNotEqual(rows, "", "an example lists something")
                self.assertEqual(run.status, EXIT_OK, run.describe())
                self.assertEqual(run.err, QUESTION, "only the question")
                self.assertEqual(run.out, rows)

    def test_every_rows_block_is_checked(self):
        # The ledgers' blocks, and the one of the store's limit.
        self.assertEqual(self.text.count("\n```text\n"), len(self.pairs) + 1)

    def test_one_invoice_past_the_store_limit(self):
        shown = re.search(r"^```text\n(.*?)^```$", section(self.text, "The limits of the store"), re.S | re.M)
        self.assertIsNotNone(shown, "the limit's section shows what --rows prints")
        self.assertEqual(self.past_limit.out, "", "no rows")
        self.assertEqual(self.past_limit.err, shown.group(1), self.past_limit.describe())


# A ledger that keeps every rule, and one field of it changed at a time.
BASE = {"today": "20261209", "counterparties": [{
    "number": 1, "name": "Hurtownia Żuraw", "paidTotal": 0, "dueTotal": 1500000, "documents": [{
        "number": "FV 1/2026", "date": "20261001", "paidAmount": 0, "documentAmount": 1500000,
        "paymentDays": 14, "viewKind": 1, "documentId": 4711, "viewRef": 0,
        "slots": [{"key": 4711, "amount": 0}]}]}]}
COUNTERPARTY = ("counterparties", 0)
DOCUMENT = COUNTERPARTY + ("documents", 0)
SLOT = DOCUMENT + ("slots", 0)
GONE = object()


class Raw(str):
    """A number written into the ledger as it stands (1e400, 1.0, -0)."""


def changed(path, value):
    ledger = json.loads(json.dumps(BASE))
    *head, last = path
    owner = ledger
    for step in head:
        owner = owner[step]
    if value is GONE:
        del owner[last]
    else:
        owner[last] = value
    text = json.dumps(ledger, ensure_ascii=False)
    return re.sub(r'"@raw:([^"]*)"', r"\1", text)


def raw(text):
    return "@raw:" + text


# (what, path, value, the schema accepts, the reader accepts). Every row where
# the two differ is a rule that a schema cannot state, and says which.
CASES = [
    ("the base ledger", ("today",), "20261209", True, True),
    ("no today", ("today",), GONE, True, True),
    ("no counterparties", ("counterparties",), GONE, False, False),
    ("counterparties not an array", ("counterparties",), {}, False, False),
    ("an unknown top field", ("$schema",), "x", False, False),
    ("an unknown counterparty field", COUNTERPARTY + ("nip",), "x", False, False),
    ("an unknown document field", DOCUMENT + ("kind",), 1, False, False),
    ("an unknown slot field", SLOT + ("id",), 1, False, False),
    ("a counterparty that is no object", COUNTERPARTY, [], False, False),
    ("a counterparty with nothing", COUNTERPARTY, {}, True, True),
    ("documents not an array", COUNTERPARTY + ("documents",), {}, False, False),
    ("a document without a date", DOCUMENT + ("date",), GONE, False, False),
    ("a document with only a date", DOCUMENT, {"date": "20261001"}, True, True),
    # Dates: a day of the Gregorian calendar, 0001 to 9999.
    ("today with dashes", ("today",), "2026-12-09", False, False),
    ("month 13", ("today",), "20261309", False, False),
    ("30 February", DOCUMENT + ("date",), "20260230", False, False),
    ("29 February 2024", DOCUMENT + ("date",), "20240229", True, True),
    ("29 February 2023", DOCUMENT + ("date",), "20230229", False, False),
    ("29 February 1900", DOCUMENT + ("date",), "19000229", False, False),
    ("29 February 2000", DOCUMENT + ("date",), "20000229", True, True),
    ("29 February 0400", DOCUMENT + ("date",), "04000229", True, True),
    ("year 0", DOCUMENT + ("date",), "00001231", False, False),
    ("the first day", DOCUMENT + ("date",), "00010101", True, True),
    ("the last day", DOCUMENT + ("date",), "99991231", True, True),
    ("a date as a number", DOCUMENT + ("date",), 20261001, False, False),
    ("a date of 9 digits", DOCUMENT + ("date",), "202610011", False, False),
    ("a date and a line break", DOCUMENT + ("date",), "20261001\n", False, False),
    ("a date of Arabic-Indic digits", DOCUMENT + ("date",), "٢٠٢٦١٠٠١", False, False),
    # Signed 16-bit fields.
    ("number 32767", COUNTERPARTY + ("number",), 32767, True, True),
    ("number -32768", COUNTERPARTY + ("number",), -32768, True, True),
    ("number 32768", COUNTERPARTY + ("number",), 32768, False, False),
    ("paymentDays -32769", DOCUMENT + ("paymentDays",), -32769, False, False),
    ("viewKind 1.5", DOCUMENT + ("viewKind",), 1.5, False, False),
    ("viewKind 1.0", DOCUMENT + ("viewKind",), raw("1.0"), True, True),
    ("slot key 1e2", SLOT + ("key",), raw("1e2"), True, True),
    ("slot key as a text", SLOT + ("key",), "4711", False, False),
    ("slot key null", SLOT + ("key",), None, False, False),
    # 32-bit fields: signed or unsigned.
    ("documentId 4294967295", DOCUMENT + ("documentId",), 4294967295, True, True),
    ("documentId -2147483648", DOCUMENT + ("documentId",), -2147483648, True, True),
    ("documentId 4294967296", DOCUMENT + ("documentId",), 4294967296, False, False),
    ("viewRef -2147483649", DOCUMENT + ("viewRef",), -2147483649, False, False),
    ("viewRef true", DOCUMENT + ("viewRef",), True, False, False),
    # Amounts: any finite double.
    ("an amount of 1.5", DOCUMENT + ("paidAmount",), 1.5, True, True),
    ("the largest double", COUNTERPARTY + ("dueTotal",), raw("1.7976931348623157e308"), True, True),
    ("beyond a double", COUNTERPARTY + ("dueTotal",), raw("1e400"), False, False),
    ("below minus the largest double", SLOT + ("amount",), raw("-1e400"), False, False),
    ("the smallest double", SLOT + ("amount",), raw("5e-324"), True, True),
    # JSON reads 1e-400 as 0; the reader refuses a number too small for a
    # double, which a schema cannot tell from 0.
    ("below the smallest double", SLOT + ("amount",), raw("1e-400"), True, False),
    ("an amount as a text", COUNTERPARTY + ("paidTotal",), "0", False, False),
    ("an amount null", DOCUMENT + ("documentAmount",), None, False, False),
    # Texts: the Mazovia code page, no control characters; numbers up to 32.
    ("a name longer than 20 characters", COUNTERPARTY + ("name",), "Przedsiębiorstwo Handlowo-Usługowe Łoś", True, True),
    ("a number of 32 characters", DOCUMENT + ("number",), "FV/2026/12/000001/KOREKTA/ŻÓŁW/1", True, True),
    ("a number of 33 characters", DOCUMENT + ("number",), "FV/2026/12/000001/KOREKTA/ŻÓŁW/12", False, False),
    ("a name as a number", COUNTERPARTY + ("name",), 5, False, False),
    ("the euro sign", COUNTERPARTY + ("name",), "Café €", False, False),
    ("a tab", DOCUMENT + ("number",), "FV\t1", False, False),
    ("a line break at the end", DOCUMENT + ("number",), "FV 1\n", False, False),
    # Slots: at most four.
    ("four slots", DOCUMENT + ("slots",), [{}] * 4, True, True),
    ("five slots", DOCUMENT + ("slots",), [{}] * 5, False, False),
    ("a slot that is no object", DOCUMENT + ("slots",), [4711], False, False),
    # Beyond a schema: counterparty numbers are unique (each names a document
    # file), and JSON objects name a member once.
    ("two counterparties numbered 0", ("counterparties",), [{}, {}], True, False),
]
DUPLICATE_MEMBER = '{"today": "20261209", "today": "20261210", "counterparties": []}'

# Characters outside the Mazovia code page, or control characters: none can
# be written. Beside these, the test takes the characters of code page 437
# whose places the Mazovia code page gives to Polish letters.
OUTSIDE = ["€", "ő", "Ă", "©", "\u0080", "\u007f", "\u0001", "\u001f", "\u2028", "😀", "\ufffd"]
CP437_HIGH = bytes(range(0x80, 0x100)).decode("cp437")


def text_pattern():
    return re.compile(SCHEMA["$defs"]["text"]["pattern"])


def writable_characters():
    """Every character a text of the schema may hold."""
    pattern = text_pattern()
    return "".join(chr(c) for c in range(0x110000) if not 0xD800 <= c <= 0xDFFF and pattern.search(chr(c)))


def names_ledger(characters):
    return json.dumps({"counterparties": [{"number": i, "name": characters[i * 20:i * 20 + 20]}
                                          for i in range(0, (len(characters) + 19) // 20)]},
                      ensure_ascii=False)


class SchemaTest(unittest.TestCase):
    """docs/ledger.schema.json and the simulator's reader accept the same ledgers."""

    @classmethod
    def setUpClass(cls):
        cls.ledgers = Ledgers()
        cls.documented = [(f"{path.relative_to(ROOT)}:{line}", text)
                          for path in DOCUMENTS for line, text in json_blocks(path)]
        cls.cases = [(what, changed(path, value), schema_ok, reader_ok)
                     for what, path, value, schema_ok, reader_ok in CASES]
        cls.cases.append(("a member named twice", DUPLICATE_MEMBER, True, False))
        cls.writable = writable_characters()
        cls.cases.append(("every character a text may hold", names_ledger(cls.writable), True, True))
        cls.displaced = sorted(set(CP437_HIGH) - set(cls.writable))
        cls.cases += [(f"U+{ord(c):04X} in a name", names_ledger(c), False, False)
                      for c in cls.displaced + OUTSIDE]
        texts = [text for _, text in cls.documented] + [text for _, text, _, _ in cls.cases]
        runs = run_sessions(*[["--ledger", cls.ledgers.path(text), "--answer", "no"] for text in texts])
        cls.documented_runs = runs[:len(cls.documented)]
        cls.case_runs = runs[len(cls.documented):]

    @classmethod
    def tearDownClass(cls):
        cls.ledgers.dir.cleanup()

    def test_schema_is_draft_2020_12(self):
        jsonschema.Draft202012Validator.check_schema(SCHEMA)

    def test_documented_ledgers(self):
        self.assertGreaterEqual(len(self.documented), 2, "README.md and docs/ledger-format.md show ledgers")
        for (where, text), run in zip(self.documented, self.documented_runs):
            with self.subTest(where):
                self.assertTrue(schema_accepts(text), list(VALIDATOR.iter_errors(json.loads(text))))
                self.assertEqual(run.status, EXIT_OK, run.describe())
                self.assertEqual(unnamed_slots(text), [], "every slot names a document")
        for path in sorted(EXAMPLES.glob("*.json")):
            with self.subTest(path.name):
                text = path.read_text(encoding="utf-8")
                self.assertTrue(schema_accepts(text))
                self.assertEqual(unnamed_slots(text), [], "every slot names a document")

    def test_schema_and_reader_agree(self):
        for (what, text, schema_ok, reader_ok), run in zip(self.cases, self.case_runs):
            with self.subTest(what):
                self.assertEqual(schema_accepts(text), schema_ok, text)
                self.assertEqual(run.status, EXIT_OK if reader_ok else EXIT_LEDGER, run.describe())
                if not reader_ok:
                    self.assertRegex(run.err, r"^vantreo-sim: .*:\d+:\d+: .*\n$", "one line, with the place")

    def test_writable_characters(self):
        # ASCII's 95 printable characters and the code page's upper half, in
        # which the Polish letters take 17 places of code page 437's
        # characters (ó lies where code page 437 has it).
        self.assertEqual(len(self.writable), 95 + 128)
        for c in "ĄĆĘŁŃÓŚŹŻąćęłńóśźż":
            self.assertIn(c, self.writable)
        self.assertEqual(len(self.displaced), 17)


if __name__ == "__main__":
    unittest.main()
