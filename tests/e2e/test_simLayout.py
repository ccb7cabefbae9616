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


def helpers_of(path):
    """The names a file declares at the top of its anonymous namespaces:
    types, aliases, functions, variables."""
    code = code_of(path)
    names = set()
    for opening in re.finditer(r"\bnamespace\s*\{", code):
        # The namespace's own level, every body in it reduced to "{}".
        i, depth, top = opening.end(), 1, []
        while depth and i < len(code):
            c = code[i]
            if c == "{":
                depth += 1
                if depth == 2:
                    top.append("{")
            elif c == "}":
                depth -= 1
                if depth == 1:
                    top.append("}")
            elif depth == 1:
                top.append(c)
            i += 1
        for statement in re.split(r";|\{\}", "".join(top)):
            statement = re.sub(r"^\s*template\s*<[^>]*>|\[\[[^\]]*\]\]", "", statement).strip()
            if not statement or statement.startswith(("using namespace", "#", "static_assert")):
                continue
            # A macro's use (SERVICE_TABLE_ROWS(table)) names its own helper.
            macro = re.match(r"([A-Z][A-Z0-9_]*)\s*\((\w+)\)$", statement)
            if macro:
                names.add(f"{macro.group(2)} ({macro.group(1)})")
                continue
            declared = re.match(r"(?:(?:struct|class|union|enum(?:\s+class)?)\s+|using\s+)(\w+)", statement)
            if declared:
                names.add(declared.group(1))
                continue
            # A variable's name comes before its "=", a function's before its "(".
            equals, parenthesis = statement.find("="), statement.find("(")
            head = statement[:equals] if 0 <= equals and (parenthesis < 0 or equals < parenthesis) else (
                statement[:parenthesis] if parenthesis >= 0 else statement)
            words = re.findall(r"\w+", re.sub(r"\[[^\]]*\]\s*$", "", head.strip()))
            if words:
                names.add(words[-1])
    return names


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

    def test_helpers_are_named_once_in_their_batch(self):
        """A file's helpers (its anonymous namespace's names) are its own in
        the unity batch it is compiled in (cmake/cross.cmake): two files of
        one batch that give a helper one name would share one translation
        unit, where the names clash or, worse, overload each other without a
        word. sim/core counts as one batch, however it is split."""
        batches = {
            "sim/core": sorted((ROOT / "sim" / "core").glob("*.cpp")),
            "sim/win32/host": sorted((SIM / "host").glob("*.cpp")),
            "the other rooms": [*sorted((SIM / "services").glob("*.cpp")), *sorted((SIM / "frontEnd").glob("*.cpp")),
                                SIM / "main.cpp"],
        }
        for batch, files in batches.items():
            named = {}
            for path in files:
                for name in helpers_of(path):
                    named.setdefault(name, []).append(path.name)
            with self.subTest(batch=batch):
                self.assertEqual({name: where for name, where in named.items() if len(where) > 1}, {},
                                 "helpers of one name in two files of a unity batch")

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
