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
# A type a file defines (struct, class, enum, union with a body or a base;
# an alias), one it only declares, and the words of its code.
DEFINES = re.compile(r"^\s*(?:(?:struct|class|union|enum(?: class)?)\s+(\w+)\s*(?:final\s*)?[:{]"
                     r"|using\s+(\w+)\s*=)", re.MULTILINE)
FORWARD = re.compile(r"^\s*(?:struct|class|union)\s+(\w+)\s*;", re.MULTILINE)
WORD = re.compile(r"\b[A-Za-z_]\w*\b")


def code_of(path):
    """A file's code without its comments and texts."""
    text = path.read_text(encoding="utf-8")
    return re.sub(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', " ", text, flags=re.DOTALL)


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

    def test_no_room_names_a_type_of_a_room_above(self):
        """A room's data runs down as its includes do: no file of a room
        names a type that a room above it declares (the session holds each
        room's part as that room's own SessionPart), nor declares a type it
        leaves to another room to define."""
        declared = {}  # type name: the room that defines it
        for room in [*BELOW, "main"]:
            for path in self.files_of(room):
                for match in DEFINES.finditer(code_of(path)):
                    declared.setdefault(match.group(1) or match.group(2), room)
        for room, allowed in BELOW.items():
            for path in self.files_of(room):
                code = code_of(path)
                with self.subTest(file=str(path.relative_to(ROOT))):
                    above = sorted({word for word in WORD.findall(code)
                                    if declared.get(word, room) not in allowed | {room}})
                    self.assertEqual(above, [], f"{path.relative_to(ROOT)} names types of a room above it")
                    for name in FORWARD.findall(code):
                        self.assertIn(declared.get(name), allowed,
                                      f"{path.relative_to(ROOT)} declares {name}, which no room below defines")

    @staticmethod
    def files_of(room):
        return [SIM / "main.cpp"] if room == "main" else sorted((SIM / room).glob("*.[ch]*"))

    def test_every_file_says_what_it_is_for(self):
        for path in sorted(SIM.rglob("*")):
            if path.suffix in (".cpp", ".h", ".S"):
                with self.subTest(str(path.relative_to(ROOT))):
                    self.assertRegex(path.read_text(encoding="utf-8"), r"^(//|/\*) \S")


if __name__ == "__main__":
    unittest.main()
