// The import guards of korvandilek.dll, checked through its own import cells.
#include <cstring>
#include <fstream>
#include <iterator>

#include "importGuardTable.h"
#include "tests/wine/osBinding/registerCall.h"
#include "tests/wine/osBinding/support.h"
#include "tests/wine/osBinding/tests.h"

namespace {

// These buffers are at namespace scope because guardCases takes their addresses when it is
// statically initialised. The GetModuleFileNameA and GetFullPathNameA cases both write into
// fullPath, and their answer checks read it back.
char fullPath[MAX_PATH];
WCHAR wide[8];
char narrow[8];
// These are the out-parameters of GetDiskFreeSpaceA. Only bytes is checked; the other three only
// need valid addresses.
DWORD sectors, bytes, freeClusters, clusters;
// DuplicateHandle writes the new handle here. The answer check closes it, so a guarded call leaves
// no extra handle open.
HANDLE duplicate;

// One guarded call per argument count; each answer is known in advance.
struct GuardCase {
    // The same name is looked up in two places: in the plug-in's KERNEL32.dll import cells, and
    // through GetProcAddress on kernel32.
    const char* function;
    // This is the number of 32-bit stack arguments. Multiplied by 4, it gives the bytes the called
    // function must remove. For example, 7 for DuplicateHandle means esp must rise by 28.
    int arguments;
    // Only the first arguments entries matter; the rest stay zero. Pointers and handles are cast
    // to std::uint32_t, so these values hold only in a 32-bit process.
    std::uint32_t args[8];
    // This receives the returned eax. It may also read the buffers above, which the call has just
    // filled.
    bool (*answerOk)(std::uint32_t eax);
};

// There is one case for each argument count from 0 to 8. In the GetFullPathNameA case,
// "C:\x\y.txt" is already a full path of 10 characters, so the answer is 10 without the
// terminator. MultiByteToWideChar with length -1 counts the terminator, so "abc" gives 4.
const GuardCase guardCases[] = {
    {"GetCurrentThreadId", 0, {}, [](std::uint32_t eax) { return eax == GetCurrentThreadId(); }},
    {"GetModuleHandleA", 1, {0},
     [](std::uint32_t eax) { return eax == reinterpret_cast<std::uint32_t>(GetModuleHandleA(nullptr)); }},
    {"GetProcAddress", 2,
     {reinterpret_cast<std::uint32_t>(GetModuleHandleA("kernel32.dll")),
      reinterpret_cast<std::uint32_t>("lstrlenW")},
     [](std::uint32_t eax) {
         // The expected value is kernel32's own address for lstrlenW. The guard must pass the
         // answer through unchanged.
         return eax == reinterpret_cast<std::uint32_t>(
                           GetProcAddress(GetModuleHandleA("kernel32.dll"), "lstrlenW"));
     }},
    {"GetModuleFileNameA", 3, {0, reinterpret_cast<std::uint32_t>(fullPath), MAX_PATH},
     [](std::uint32_t eax) { return eax > 0 && eax == std::strlen(fullPath); }},
    {"GetFullPathNameA", 4,
     {reinterpret_cast<std::uint32_t>("C:\\x\\y.txt"), MAX_PATH, reinterpret_cast<std::uint32_t>(fullPath), 0},
     [](std::uint32_t eax) { return eax == 10 && std::strcmp(fullPath, "C:\\x\\y.txt") == 0; }},
    {"GetDiskFreeSpaceA", 5,
     {reinterpret_cast<std::uint32_t>("C:\\"), reinterpret_cast<std::uint32_t>(&sectors),
      reinterpret_cast<std::uint32_t>(&bytes), reinterpret_cast<std::uint32_t>(&freeClusters),
      reinterpret_cast<std::uint32_t>(&clusters)},
     [](std::uint32_t eax) { return eax != 0 && bytes != 0; }},
    {"MultiByteToWideChar", 6,
     {CP_ACP, 0, reinterpret_cast<std::uint32_t>("abc"), static_cast<std::uint32_t>(-1),
      reinterpret_cast<std::uint32_t>(wide), 8},
     [](std::uint32_t eax) { return eax == 4 && wide[0] == L'a' && wide[3] == 0; }},
    {"DuplicateHandle", 7,
     {reinterpret_cast<std::uint32_t>(GetCurrentProcess()), reinterpret_cast<std::uint32_t>(GetCurrentProcess()),
      reinterpret_cast<std::uint32_t>(GetCurrentProcess()), reinterpret_cast<std::uint32_t>(&duplicate), 0,
      FALSE, DUPLICATE_SAME_ACCESS},
     [](std::uint32_t eax) { return eax != 0 && duplicate != nullptr && CloseHandle(duplicate); }},
    {"WideCharToMultiByte", 8,
     {CP_ACP, 0, reinterpret_cast<std::uint32_t>(L"abc"), static_cast<std::uint32_t>(-1),
      reinterpret_cast<std::uint32_t>(narrow), 8, 0, 0},
     [](std::uint32_t eax) { return eax == 4 && std::strcmp(narrow, "abc") == 0; }},
};

// All eight argument slots are copied whatever the count. The returned record is what the checks
// read: eax, espBefore, espAfter and the register state that clobbered reports on.
RegisterCall callThrough(const void* target, const GuardCase& c) {
    RegisterCall call = {};
    call.target = target;
    call.count = static_cast<std::uint32_t>(c.arguments);
    std::memcpy(call.args, c.args, sizeof c.args);
    callPatterned(&call);
    return call;
}

// The range is half-open: _importGuardCodeEnd itself is not a guard address.
bool isGuard(std::uintptr_t address, const Plugin& plugin) {
    auto* start = static_cast<unsigned char*>(plugin.symbol("_importGuardCode"));
    auto* end = static_cast<unsigned char*>(plugin.symbol("_importGuardCodeEnd"));
    auto* at = reinterpret_cast<unsigned char*>(address);
    return at >= start && at < end;
}

// For each case, four things are checked. The import cell must point into guard code. Calling
// through that cell must give the known answer. No register may change. Exactly 4 * arguments
// bytes must be removed; for example, WideCharToMultiByte with 8 arguments must raise esp by 32.
void guardsKeepRegisters(const Plugin& plugin) {
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    int directClobbers = 0;
    for (const GuardCase& c : guardCases) {
        std::string name = std::string(c.function) + "/" + std::to_string(c.arguments);
        std::uintptr_t* cell = plugin.importCell("KERNEL32.dll", c.function);
        CHECK(cell && isGuard(cellValue(cell), plugin), name + ": import cell holds a guard");
        // A missing cell has already failed the check above. There is nothing to call, so the case
        // is skipped.
        if (!cell) continue;

        // This calls through the cell's current value, which is the same path the plug-in's own
        // calls take.
        RegisterCall call = callThrough(reinterpret_cast<void*>(cellValue(cell)), c);
        CHECK(c.answerOk(call.eax), name + ": answer " + hex(call.eax));
        CHECK(*clobbered(call) == 0, name + ": changed " + clobbered(call));
        CHECK(call.espAfter == call.espBefore + 4 * c.arguments, name + ": removes its arguments");

        // The same function called directly: shows what the guard is for.
        RegisterCall direct = callThrough(reinterpret_cast<void*>(GetProcAddress(kernel, c.function)), c);
        // Direct calls are only counted, never failed one by one. Kernel32 may or may not change a
        // given register, but at least one change must be seen across the whole table.
        if (*clobbered(direct)) ++directClobbers;
    }
    // Without this the table above could not tell a guard from no guard.
    CHECK(directClobbers > 0, "some KERNEL32 function called directly changes a register");
}

// Index i ties three things together: importGuardDeclarations[i], guard i in _importGuards, and
// the saved target table.cells[i]. A function the plug-in does not import from KERNEL32.dll is
// looked for among its 32KAV.dll delay imports.
void everyListedCellGuarded(const Plugin& plugin) {
    auto& table = *static_cast<ImportGuardTable*>(plugin.symbol("_importGuardTable"));
    auto* guards = static_cast<void* const*>(plugin.symbol("_importGuards"));
    // The flag must already be 1 after the library has been loaded.
    CHECK(table.installed == 1, "installed flag set at attach");
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    int kernelCells = 0, delayCells = 0;
    for (int i = 0; i < importGuardCount; ++i) {
        const char* function = importGuardDeclarations[i].function;
        std::uintptr_t* cell = plugin.importCell("KERNEL32.dll", function);
        // A null KERNEL32 cell is what marks the function as delay-loaded.
        bool delayed = cell == nullptr;
        if (delayed) cell = plugin.delayCell("32KAV.dll", function);
        CHECK(cell != nullptr, std::string(function) + ": has an import cell");
        if (!cell) continue;
        (delayed ? delayCells : kernelCells)++;
        CHECK(cellValue(cell) == reinterpret_cast<std::uintptr_t>(guards[i]),
              std::string(function) + ": cell holds its own guard");
        // The table must keep the cell's original target. For a KERNEL32 import, that is
        // kernel32's own address. For a delay import, it is a nonzero entry outside the guard code
        // that lies above the plug-in's base address.
        std::uintptr_t saved = table.cells[i];
        if (delayed)
            CHECK(saved != 0 && !isGuard(saved, plugin) &&
                      saved > reinterpret_cast<std::uintptr_t>(plugin.module),
                  std::string(function) + ": table keeps the delay-load entry");
        else
            CHECK(saved == reinterpret_cast<std::uintptr_t>(GetProcAddress(kernel, function)),
                  std::string(function) + ": table keeps KERNEL32's function");
    }
    // These are fixed totals. Adding or removing a declaration or an import changes them and fails
    // this check.
    CHECK(kernelCells == 108 && delayCells == 20,
          "108 KERNEL32 and 20 32KAV.dll cells, found " + std::to_string(kernelCells) + " and " +
              std::to_string(delayCells));
}

// This runs before anything else calls through this delay cell. Before the first call the cell
// must hold a guard. After one call through it, the cell must hold kernel32's GetUserDefaultLCID.
void delayedGuardFirstCallOnly(const Plugin& plugin) {
    std::uintptr_t* cell = plugin.delayCell("32KAV.dll", "GetUserDefaultLCID");
    CHECK(cell && isGuard(cellValue(cell), plugin), "GetUserDefaultLCID: guarded before its first call");
    if (!cell) return;
    // There is no answer check here, because the answer is compared below with a direct
    // GetUserDefaultLCID call.
    GuardCase c = {"GetUserDefaultLCID", 0, {}, nullptr};
    RegisterCall first = callThrough(reinterpret_cast<void*>(cellValue(cell)), c);
    CHECK(first.eax == GetUserDefaultLCID(), "GetUserDefaultLCID: first answer " + hex(first.eax));
    CHECK(*clobbered(first) == 0, std::string("GetUserDefaultLCID: first call changed ") + clobbered(first));
    std::uintptr_t bound = reinterpret_cast<std::uintptr_t>(
        GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetUserDefaultLCID"));
    CHECK(cellValue(cell) == bound, "GetUserDefaultLCID: bound cell skips the guard from then on");
}

// Every listed cell, plus CreateProcessA's cell, is snapshotted along with the whole table. Then
// _installImportGuards is called again. This runs after delayedGuardFirstCallOnly, so one delay
// cell is already bound, and it must stay that way.
void installerTwice(const Plugin& plugin) {
    auto& table = *static_cast<ImportGuardTable*>(plugin.symbol("_importGuardTable"));
    std::vector<std::uintptr_t*> cells;
    for (int i = 0; i < importGuardCount; ++i) {
        const char* function = importGuardDeclarations[i].function;
        std::uintptr_t* cell = plugin.importCell("KERNEL32.dll", function);
        cells.push_back(cell ? cell : plugin.delayCell("32KAV.dll", function));
    }
    cells.push_back(plugin.importCell("KERNEL32.dll", "CreateProcessA"));
    std::vector<std::uintptr_t> before;
    // Missing cells are recorded as 0 and skipped in the comparison below.
    for (auto* cell : cells) before.push_back(cell ? cellValue(cell) : 0);
    ImportGuardTable tableBefore;
    // The copy is byte for byte, so memcmp below also compares any padding inside
    // ImportGuardTable.
    std::memcpy(&tableBefore, &table, sizeof table);

    reinterpret_cast<void (*)()>(plugin.symbol("_installImportGuards"))();

    bool same = true;
    for (std::size_t i = 0; i < cells.size(); ++i)
        if (cells[i] && cellValue(cells[i]) != before[i]) same = false;
    CHECK(same, "a second installation leaves every import cell as it was");
    CHECK(std::memcmp(&tableBefore, &table, sizeof table) == 0,
          "a second installation leaves the guard table as it was");
}

// CreateProcessA's cell holds the host-call entry for 52005, not a guard. If the host offers
// 52005, the host's startProcess runs once, eax is 1 and no box appears. If it is withheld, one
// report box appears, the scripted Ignore is used, and the answer is 0. Either way, 10 arguments
// means 40 bytes must be removed.
void createProcessGoesToHost(const Plugin& plugin, bool hostHasIt) {
    std::uintptr_t* cell = plugin.importCell("KERNEL32.dll", "CreateProcessA");
    CHECK(cell && cellValue(cell) == reinterpret_cast<std::uintptr_t>(plugin.symbol("_hostCall52005")),
          "CreateProcessA's cell holds startProcess's host call (the switch to the host's x87 state)");
    if (!cell) return;
    offerStandardServices();
    if (!hostHasIt) testHost.withheld = {52005};
    plugin.setHostCallback();
    // The counter is reset so that only this call is counted.
    startProcessCalls = 0;
    // Only one answer is scripted. In the offered case it goes unused, and takeBoxes must come
    // back empty.
    scriptBoxes({IDIGNORE});
    RegisterCall call = {};
    call.target = reinterpret_cast<void*>(cellValue(cell));
    // The ten arguments are all zero. Here only their count matters, for the 40-byte stack check.
    call.count = 10;
    callPatterned(&call);
    auto boxes = takeBoxes();
    std::string label = hostHasIt ? "startProcess offered: " : "startProcess withheld: ";
    CHECK(call.espAfter == call.espBefore + 40, label + "40 bytes removed");
    CHECK(*clobbered(call) == 0, label + "registers kept, changed " + clobbered(call));
    if (hostHasIt) {
        CHECK(startProcessCalls == 1 && call.eax == 1, label + "the host's startProcess ran");
        CHECK(boxes.empty(), label + "no report");
    } else {
        CHECK(startProcessCalls == 0 && call.eax == 0, label + "answered 0 after Ignore");
        // Index 1 is the report's second line, which names the missing service.
        CHECK(boxes.size() == 1 && splitLines(boxes[0].text).size() > 1 &&
                  splitLines(boxes[0].text)[1] == "brak wpisu  52005 ",
              label + "the report names 52005");
    }
}

// A copy of the plug-in whose import section is read-only, as lld and
// loaders that protect the import address table after binding leave it: the
// guards and the host's CreateProcessA are written into its cells all the
// same, and the cells' protection is as it was afterwards.
void readOnlyImportSection() {
    char folder[MAX_PATH], temporary[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, folder, MAX_PATH);
    while (n && folder[n - 1] != '\\') --n;
    folder[n] = 0;
    std::ifstream in(std::string(folder) + "korvandilek.dll", std::ios::binary);
    std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto at = [&](std::size_t offset) { return image.data() + offset; };
    // e_lfanew gives the file offset of the NT headers. The headers are read as PE32.
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS32*>(at(reinterpret_cast<IMAGE_DOS_HEADER*>(at(0))->e_lfanew));
    auto* sections = IMAGE_FIRST_SECTION(nt);
    DWORD iat = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IAT].VirtualAddress;
    IMAGE_SECTION_HEADER* holder = nullptr;
    // The IAT address is relative, so it is compared against each section's virtual range. If
    // several sections match, the last one wins.
    for (int i = 0; i < nt->FileHeader.NumberOfSections; ++i) {
        if (iat >= sections[i].VirtualAddress && iat < sections[i].VirtualAddress + sections[i].Misc.VirtualSize)
            holder = &sections[i];
    }
    CHECK(holder != nullptr, "the import address table lies in a section of the image");
    if (!holder) return;
    // Only the copy on disk changes. The loader then maps that section without write access.
    holder->Characteristics &= ~static_cast<DWORD>(IMAGE_SCN_MEM_WRITE);
    GetTempPathA(MAX_PATH, temporary);
    // The process id in the name keeps the copies of concurrent runs apart.
    std::string path = std::string(temporary) + "korvandilek-readOnlyImports-" +
                       std::to_string(GetCurrentProcessId()) + ".dll";
    // The temporary ofstream closes at the end of this statement, so the file is complete before
    // LoadLibraryA reads it.
    std::ofstream(path, std::ios::binary).write(image.data(), static_cast<std::streamsize>(image.size()));

    // (QATOM.dll comes from the program's folder.)
    Plugin plugin;
    plugin.path = path;
    // Loading runs the plug-in's attach, which must write the guards and the host call into
    // read-only cells.
    plugin.module = LoadLibraryA(path.c_str());
    CHECK(plugin.module != nullptr,
          "the copy with a read-only import section loads (error " + std::to_string(GetLastError()) + ")");
    if (plugin.module) {
        auto* cell = plugin.importCell("KERNEL32.dll", "GetCurrentThreadId");
        MEMORY_BASIC_INFORMATION page = {};
        // VirtualQuery describes the page that holds the cell. Its protection must be read-only
        // again after the attach.
        VirtualQuery(cell, &page, sizeof page);
        CHECK(page.Protect == PAGE_READONLY,
              "the import cells' page is " + hex(page.Protect) + ", not read-only, after the attach");
        // The full listing check runs again on this copy.
        everyListedCellGuarded(plugin);
        CHECK(cellValue(plugin.importCell("KERNEL32.dll", "CreateProcessA")) ==
                  reinterpret_cast<std::uintptr_t>(plugin.symbol("_hostCall52005")),
              "CreateProcessA's cell holds startProcess's host call");
        unloadPlugin(plugin);
    }
    // The copy is deleted whether or not it loaded.
    DeleteFileA(path.c_str());
}

}  // namespace

// The read-only copy is loaded and unloaded before the regular plug-in. The withheld case of
// createProcessGoesToHost uses a fresh load, because the first load has already bound 52005 to the
// host's startProcess.
void runGuardTests() {
    readOnlyImportSection();
    {
        Plugin plugin = loadPlugin();
        everyListedCellGuarded(plugin);
        guardsKeepRegisters(plugin);
        delayedGuardFirstCallOnly(plugin);
        installerTwice(plugin);
        createProcessGoesToHost(plugin, true);
        unloadPlugin(plugin);
    }
    {
        Plugin plugin = loadPlugin();
        createProcessGoesToHost(plugin, false);
        unloadPlugin(plugin);
    }
}
