"""The plug-in's parts read top-down: each includes only the parts below it
(docs/architecture.md), never one above, and every file opens with what it
is for."""
import re
import unittest

from tests.e2e.simulator import ROOT

# Each part and the parts it may include from, top-down.
ORDER = ["ui", "receivables", "binding", "frame", "runtime"]
BELOW = {part: set(ORDER[i:]) for i, part in enumerate(ORDER)}
# Headers the build generates into its own tree, and the part they belong to.
GENERATED = {"serviceTable.h": "binding", "importGuardTable.h": "binding", "delayImports.h": "binding"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def part_of(included):
    if included in GENERATED:
        return GENERATED[included]
    head = included.split("/", 1)[0]
    return head if "/" in included else None


class PartsTest(unittest.TestCase):
    def test_no_include_runs_back_up(self):
        for part, allowed in BELOW.items():
            files = sorted(p for p in (ROOT / part).rglob("*") if p.suffix in (".cpp", ".h", ".S"))
            self.assertTrue(files, part)
            for path in files:
                for match in INCLUDE.finditer(path.read_text(encoding="utf-8")):
                    included = match.group(1)
                    with self.subTest(file=str(path.relative_to(ROOT)), includes=included):
                        self.assertIn(part_of(included), allowed,
                                      f"{path.relative_to(ROOT)} includes {included}: only {', '.join(sorted(allowed))}")

    def test_every_file_says_what_it_is_for(self):
        for part in ORDER:
            for path in sorted((ROOT / part).rglob("*")):
                if path.suffix in (".cpp", ".h", ".S"):
                    with self.subTest(str(path.relative_to(ROOT))):
                        self.assertRegex(path.read_text(encoding="utf-8"), r"^(//|/\*) \S")


if __name__ == "__main__":
    unittest.main()
