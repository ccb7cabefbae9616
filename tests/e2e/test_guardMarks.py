"""The "# 32KAV.dll" marks of binding/importGuards.txt are read by people
only: the generator takes names and counts. They must still say the truth,
that the guarded function is one of the delay imports of
binding/delayImports/32KAV.def, and the argument bytes there must be four
times the guard's count."""
import re
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]


def guards():
    """{name: (count, marked)}"""
    found = {}
    for line in (ROOT / "binding" / "importGuards.txt").read_text().splitlines():
        m = re.match(r"^(\w+)\s+(\d+)\s*(#\s*32KAV\.dll)?\s*$", line)
        if m:
            found[m.group(1)] = (int(m.group(2)), bool(m.group(3)))
    return found


def delay_imports():
    """{name: argument bytes} of 32KAV.def"""
    text = (ROOT / "binding" / "delayImports" / "32KAV.def").read_text()
    return {m.group(1): int(m.group(2)) for m in re.finditer(r"(?m)^\s+(\w+)@(\d+)", text)}


class GuardMarksTest(unittest.TestCase):
    def test_marked_exactly_where_the_function_is_a_delay_import(self):
        delayed = delay_imports()
        for name, (count, marked) in guards().items():
            with self.subTest(name):
                self.assertEqual(marked, name in delayed)
                if name in delayed:
                    self.assertEqual(delayed[name], 4 * count)


if __name__ == "__main__":
    unittest.main()
