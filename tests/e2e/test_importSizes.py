"""The argument sizes of the plug-in's operating-system imports, checked
against sources that are not the plug-in's own data: the toolchain's import
libraries (whose decorated names, "_GetStringTypeA@20", carry each stdcall
function's argument bytes), the list of guarded functions below (written by
hand, apart from binding/importGuards.txt), and Wine's OLEAUT32.dll for the
ordinals. A guard that copies the wrong number of arguments, or a delay
import declared with the wrong size, links and runs until the call; these
catch it beforehand."""
import re
import unittest
from pathlib import Path

from tests.e2e.simulator import PLUGIN, ROOT, tool

MINGW_LIB = Path("/usr/i686-w64-mingw32/lib")
WINE_OLEAUT32 = Path("/usr/lib/i386-linux-gnu/wine/i386-windows/oleaut32.dll")

# The guarded functions as the host relies on them, written apart from
# binding/importGuards.txt, row by row: the number of 4-byte arguments, then
# the functions in table order; * marks a delay import from "32KAV.dll", the
# others are KERNEL32.dll imports.
GUARD_TABLE = {
    0: "AllocConsole GetACP GetCommandLineA GetCurrentProcess GetCurrentThread GetCurrentThreadId "
       "GetEnvironmentStrings GetEnvironmentStringsW* GetLastError GetLogicalDrives GetOEMCP "
       "GetUserDefaultLCID* GetVersion TlsAlloc",
    1: "CloseHandle DeleteCriticalSection DeleteFileA EnterCriticalSection ExitProcess ExitThread* "
       "FindClose FlushFileBuffers FreeEnvironmentStringsA* FreeEnvironmentStringsW* FreeLibrary "
       "GetDriveTypeA GetFileAttributesA GetFileType GetLocalTime GetModuleHandleA GetStartupInfoA "
       "GetStdHandle GetSystemTime GetTimeZoneInformation GetVersionExA* GlobalFree GlobalMemoryStatus "
       "GlobalLock GlobalUnlock HeapDestroy InitializeCriticalSection IsValidCodePage* "
       "InterlockedDecrement* InterlockedIncrement* LeaveCriticalSection LoadLibraryA LocalFree "
       "RemoveDirectoryA ResumeThread SetConsoleTitleA SetCurrentDirectoryA SetEndOfFile SetHandleCount "
       "SetLastError SetSystemTime SetUnhandledExceptionFilter Sleep TlsFree TlsGetValue "
       "UnhandledExceptionFilter",
    2: "Beep CreateDirectoryA EnumSystemLocalesA* FatalAppExitA* FileTimeToLocalFileTime FindFirstFileA "
       "FindNextFileA GetConsoleMode GetConsoleScreenBufferInfo GetCPInfo* GetCurrentDirectoryA "
       "GetExitCodeProcess GetNumberOfConsoleInputEvents GetProcAddress IsBadWritePtr* IsValidLocale* "
       "LocalAlloc MoveFileA SetConsoleCtrlHandler SetConsoleCursorInfo SetConsoleCursorPosition "
       "SetConsoleMode SetConsoleScreenBufferSize SetEnvironmentVariableA SetFileAttributesA SetStdHandle "
       "SetThreadPriority TerminateProcess TlsSetValue WaitForSingleObject",
    3: "FileTimeToDosDateTime GetEnvironmentVariableA GetModuleFileNameA HeapAlloc HeapCreate HeapFree "
       "HeapSize SetConsoleWindowInfo VirtualFree",
    4: "GetFullPathNameA GetLocaleInfoA* GetLocaleInfoW* GetStringTypeW* HeapReAlloc PeekConsoleInputA "
       "RaiseException ReadConsoleInputA SetFilePointer VirtualAlloc",
    5: "FillConsoleOutputAttribute FillConsoleOutputCharacterA GetDiskFreeSpaceA GetStringTypeA* LockFile "
       "ReadFile ScrollConsoleScreenBufferA WriteConsoleOutputA WriteFile UnlockFile",
    6: "CompareStringA* CompareStringW* CreateFileMappingA CreateThread MultiByteToWideChar",
    7: "CreateFileA DuplicateHandle",
    8: "GetVolumeInformationA WideCharToMultiByte",
}


def guard_table():
    """(function, arguments, delayed) in table order."""
    return [(word.rstrip("*"), count, word.endswith("*"))
            for count, row in GUARD_TABLE.items() for word in row.split()]


def toolchain_imports(library):
    """The import library's functions: name -> argument bytes (None: cdecl)."""
    sizes = {}
    for line in tool("i686-w64-mingw32-nm", str(MINGW_LIB / library)).splitlines():
        match = re.fullmatch(r"[0-9a-f]+ I __imp__([A-Za-z0-9_]+?)(?:@(\d+))?", line.strip())
        if match:
            sizes[match.group(1)] = int(match.group(2)) if match.group(2) else None
    return sizes


def plugin_symbols():
    """Address -> name of the plug-in's symbols, and name -> address."""
    by_address, by_name = {}, {}
    for line in tool("i686-w64-mingw32-nm", str(PLUGIN)).splitlines():
        words = line.split(None, 2)
        if len(words) != 3:
            continue  # an undefined symbol: no address
        address, _, name = words
        by_address.setdefault(int(address, 16), []).append(name)
        by_name[name] = int(address, 16)
    return by_address, by_name


def plugin_bytes(start, stop):
    # From a 16-byte boundary, objdump's lines are " ADDRESS" and four groups
    # of four bytes in fixed columns, then the text.
    first = start & ~15
    data = bytearray()
    dump = tool("i686-w64-mingw32-objdump", "-s", f"--start-address={first:#x}", f"--stop-address={stop:#x}",
                str(PLUGIN))
    for line in dump.splitlines():
        if re.match(r" [0-9a-f]{8} ", line):
            data += bytes.fromhex("".join(line[10:45].split()))
    return bytes(data[start - first:stop - first])


def built_guards():
    """What each guard of the built plug-in does: (the import its table cell
    names, undecorated; the bytes its decoration gives; the arguments its body
    copies), in table order."""
    by_address, by_name = plugin_symbols()
    table = by_name["_importGuardTable"]
    code = tool("i686-w64-mingw32-objdump", "-d", "--no-show-raw-insn",
                f"--start-address={by_name['_importGuardCode']:#x}",
                f"--stop-address={by_name['_importGuardCodeEnd']:#x}", str(PLUGIN))
    # Each guard: push $cell; jmp <guardBodyN>.
    pairs = re.findall(r"push\s+\$0x([0-9a-f]+)\s*\n.*?jmp\s+[0-9a-f]+ <guardBody(\d+)>", code)
    cells = plugin_bytes(table + 1, table + 1 + 4 * len(pairs))
    guards = []
    for i, (cell, body) in enumerate(pairs):
        assert int(cell, 16) == table + 1 + 4 * i, f"guard {i} calls through another cell"
        import_cell = int.from_bytes(cells[4 * i:4 * i + 4], "little")
        names = [n for n in by_address.get(import_cell, []) if n.startswith("__imp__")]
        assert len(names) == 1, f"guard {i}: cell {import_cell:#x} is no one import cell: {names}"
        name, _, size = names[0][len("__imp__"):].partition("@")
        guards.append((name, int(size), int(body)))
    return guards


def declared_imports(path):
    """(name, argument bytes or None, ordinal or None) of a .def file."""
    entries, exports = [], False
    for line in (ROOT / path).read_text(encoding="ascii").splitlines():
        line = line.split(";", 1)[0].strip()
        if line == "EXPORTS":
            exports = True
        elif exports and line:
            match = re.fullmatch(r"(\w+?)(?:@(\d+))?(?:\s+@(\d+)\s+NONAME)?", line)
            assert match, f"{path}: {line}"
            entries.append((match.group(1), int(match.group(2)) if match.group(2) else None,
                            int(match.group(3)) if match.group(3) else None))
    return entries


class GuardSizeTest(unittest.TestCase):
    def test_each_guard_is_the_tables_and_copies_what_the_toolchain_declares(self):
        kernel32 = toolchain_imports("libkernel32.a")
        delayed = {name for name, _, _ in declared_imports("binding/delayImports/32KAV.def")}
        built = built_guards()
        self.assertEqual([name for name, _, _ in built], [name for name, _, _ in guard_table()])
        for (name, size, body), (_, arguments, delay) in zip(built, guard_table()):
            with self.subTest(function=name):
                self.assertEqual(body, arguments, "the guard's body copies another count than the table's")
                self.assertEqual(kernel32.get(name), 4 * arguments, "the toolchain's KERNEL32 declares another size")
                self.assertEqual(size, 4 * arguments, "the guarded import cell is declared with another size")
                self.assertEqual(name in delayed, delay, "delay-imported or not, unlike the table")


class DeclaredImportSizeTest(unittest.TestCase):
    CASES = [
        ("binding/delayImports/32KAV.def", "libkernel32.a"),
        ("binding/delayImports/USER32.def", "libuser32.a"),
        ("binding/delayImports/OLEAUT32.def", "liboleaut32.a"),
        ("binding/qatom.def", "libkernel32.a"),
    ]

    def test_every_declaration_has_the_toolchains_size(self):
        for path, library in self.CASES:
            toolchain = toolchain_imports(library)
            for name, size, _ in declared_imports(path):
                with self.subTest(declaration=path, function=name):
                    self.assertIn(name, toolchain)
                    self.assertEqual(size, toolchain[name])

    def test_ordinals_are_the_systems(self):
        exports = dict(re.findall(r"Ordinal: (\d+)\n\s*Name: (\w+)",
                                  tool("llvm-readobj", "--coff-exports", str(WINE_OLEAUT32))))
        for name, _, ordinal in declared_imports("binding/delayImports/OLEAUT32.def"):
            with self.subTest(function=name):
                self.assertEqual(exports.get(str(ordinal)), name)


if __name__ == "__main__":
    unittest.main()
