"""The stand-in host's rooms read top-down: each includes only the rooms
below it (docs/architecture.md), never one above."""
import re
import unittest

from tests.e2e.simulator import ROOT

SIM = ROOT / "sim" / "win32"
# Each room and the rooms it may include from; sim/core is below them all.
BELOW = {
    "host": {"host"},
    "frontEnd": {"host", "frontEnd"},
    "services": {"host", "frontEnd", "services"},
}
INCLUDE = re.compile(r'^#include "sim/(win32/(\w+)/|core/)', re.MULTILINE)


class RoomsTest(unittest.TestCase):
    def test_no_include_runs_back_up(self):
        for room, allowed in BELOW.items():
            files = sorted((SIM / room).glob("*.[ch]*"))
            self.assertTrue(files, room)
            for path in files:
                for match in INCLUDE.finditer(path.read_text(encoding="utf-8")):
                    included = match.group(2)
                    with self.subTest(file=str(path.relative_to(ROOT)), includes=included):
                        self.assertTrue(included is None or included in allowed,
                                        f"{path.relative_to(ROOT)} includes from sim/win32/{included}/")

    def test_every_file_says_what_it_is_for(self):
        for path in sorted(SIM.rglob("*")):
            if path.suffix in (".cpp", ".h", ".S"):
                with self.subTest(str(path.relative_to(ROOT))):
                    self.assertRegex(path.read_text(encoding="utf-8"), r"^(//|/\*) \S")


if __name__ == "__main__":
    unittest.main()
