"""The build's generators refuse a data file they cannot read in one line
that names the file and the line, and write nothing: each generator crossed
with each way a line can be wrong, on the third line of the file (after a
comment and a good line), so a wrong line number shows."""
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
BINDING = ROOT / "binding"

# generator: (the file's name, its first two lines, the command given the
# file and the outputs, the lines that are wrong: (what, line, the message's
# text after "FILE:3: ")).
GENERATORS = {
    "genServices.py": ("services.txt", "# services\n20001-20003, 20005\n",
                       lambda data, out: [str(data), str(out / "t.S"), str(out / "t.h")],
                       [("a word", "20010, abc\n", "'abc' is no number nor range a-b"),
                        ("a range of three numbers", "20010-20011-20012\n",
                         "'20010-20011-20012' is no number nor range a-b"),
                        ("a negative number", "-5\n", "'-5' is no number nor range a-b"),
                        ("an empty range", "20020-20010\n", "empty range 20020-20010"),
                        ("zero", "0\n", "0 is not a service number"),
                        ("past 16 bits", "65530-65536\n", "65536 is not a service number"),
                        ("a byte not ASCII", "20010, 2001\xb3\n", "a byte that is not ASCII")]),
    "genImportGuards.py": ("importGuards.txt", "# guards\nGetACP 0\n",
                           lambda data, out: [str(data), str(out / "t.S"), str(out / "t.h")],
                           [("no count", "GetVersion\n", "expected 'Function arguments'"),
                            ("a count not a number", "GetVersion x\n", "expected 'Function arguments'"),
                            ("three words", "GetVersion 0 1\n", "expected 'Function arguments'"),
                            ("nine arguments", "CreateFooA 9\n", "more than 8 arguments"),
                            ("listed twice", "GetACP 0\n", "GetACP is listed twice (first on line 2)"),
                            ("a byte not ASCII", "GetACP\xb3 0\n", "a byte that is not ASCII")]),
    "genDelayImports.py": ("LIB.def", '; library\nLIBRARY "LIB.dll"\n',
                           lambda data, out: [str(out / "t.S"), str(out / "t.h"), str(data)],
                           [("no library name", "LIBRARY\n", "expected 'LIBRARY name'"),
                            ("an export before EXPORTS", "Foo@4\n", "unexpected 'Foo@4'"),
                            ("a word after EXPORTS", "EXPORTS Foo@4\n", "expected 'EXPORTS' alone"),
                            ("a byte not ASCII", "LIBRARY \"L\xb3.dll\"\n", "a byte that is not ASCII")]),
}
# Lines after EXPORTS, for the .def file's export lines.
EXPORT_CASES = [("bytes not a number", "Foo@x\n"), ("an ordinal not a number", "Foo@4 @x NONAME\n"),
                ("an ordinal without NONAME", "Foo@4 @3\n"), ("declared twice", "Bar@8\n")]


def run(generator, command):
    return subprocess.run([sys.executable, str(BINDING / generator), *command], capture_output=True)


class GeneratorRefusalTest(unittest.TestCase):
    def refused(self, generator, name, text, line, message, command):
        with tempfile.TemporaryDirectory() as tmp:
            tmp = Path(tmp)
            data = tmp / name
            data.write_bytes(text.encode("latin-1"))
            out = tmp / "out"
            out.mkdir()
            done = run(generator, command(data, out))
            self.assertNotEqual(done.returncode, 0)
            self.assertEqual(done.stderr.decode(errors="replace").splitlines(), [f"{data}:{line}: {message}"])
            self.assertEqual(list(out.iterdir()), [], "nothing written")

    def test_every_wrong_line_of_every_generator(self):
        for generator, (name, head, command, cases) in GENERATORS.items():
            for what, line, message in cases:
                with self.subTest(generator=generator, line=what):
                    self.refused(generator, name, head + line, 3, message, command)

    def test_every_wrong_export_line(self):
        _, head, command, _ = GENERATORS["genDelayImports.py"]
        head += "EXPORTS\n    Bar@8\n"
        messages = {"declared twice": "Bar is declared twice (first on line 4)"}
        for what, line in EXPORT_CASES:
            with self.subTest(what):
                self.refused("genDelayImports.py", "LIB.def", head + "    " + line, 5,
                             messages.get(what, "expected 'name@bytes @ordinal NONAME'"), command)

    def test_the_projects_own_files_are_read(self):
        files = {"genServices.py": BINDING / "services.txt", "genImportGuards.py": BINDING / "importGuards.txt",
                 "genDelayImports.py": BINDING / "delayImports" / "OLEAUT32.def"}
        for generator, data in files.items():
            with self.subTest(generator), tempfile.TemporaryDirectory() as out:
                out = Path(out)
                done = run(generator, GENERATORS[generator][2](data, out))
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(sorted(p.name for p in out.iterdir()), ["t.S", "t.h"])


if __name__ == "__main__":
    unittest.main()
