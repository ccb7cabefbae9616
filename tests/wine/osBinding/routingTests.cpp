// Delay-load routing: korvandilek.dll's own delay imports, and a probe module
// (delayProbe.dll) whose delay imports reach every branch of the same hook.
#include "tests/wine/osBinding/support.h"

#include <delayimp.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "tests/wine/osBinding/registerCall.h"
#include "tests/wine/osBinding/tests.h"

// Exported by this program: a host executable's replacement for a function
// that KERNEL32 lacks.
extern "C" __declspec(dllexport) int WINAPI probeHostExport(int x) { return x + 1000; }
// Exported by this program and offered by its HostCallback as well: the
// executable's export must win.
extern "C" __declspec(dllexport) int WINAPI probeBothOffer(int x) { return x + 3000; }
// Also exported, under the name of a KERNEL32 function (by a linker directive,
// as the name itself is declared by windows.h): KERNEL32's own must win.
extern "C" BOOL WINAPI hostIsValidCodePage(UINT codePage) { return static_cast<BOOL>(codePage + 3000); }
// Adds an export named IsValidCodePage that leads to hostIsValidCodePage, given by its stdcall
// name for one 4-byte argument. The executable then offers a name that KERNEL32 also exports. If
// this function won, code page 1250 would answer 4250; the probe row expects 1.
__asm__(".section .drectve\n\t.ascii \" -export:IsValidCodePage=hostIsValidCodePage@4\"\n\t.text");

namespace {

// Each host function answers with a value of its own, so a result shows which source bound the
// call. For example, argument 2 giving 2002 can only come from this function.
int WINAPI callbackOnly(int x) { return x + 2000; }
int WINAPI hostGetSystemMetrics(int) { return 4242; }
HGDIOBJ WINAPI hostGetStockObject(int) { return reinterpret_cast<HGDIOBJ>(0x5151); }
int WINAPI hostMessageBoxA(HWND, LPCSTR, LPCSTR, UINT) { return 77; }

template <typename F>
F cellFunction(std::uintptr_t* cell) {
    // Reads whatever the cell holds now and calls it as F. Before binding, that is the load thunk;
    // after binding, it is the bound function.
    return reinterpret_cast<F>(cellValue(cell));
}

// Records the delay-load helper's notifications, passing each on to the hook.
PfnDliHook pluginHook;
std::vector<unsigned> notifications;
// pluginHook must already hold the plug-in's own hook, because every notification is passed on to
// it unchanged.
FARPROC WINAPI countingHook(unsigned notification, PDelayLoadInfo info) {
    notifications.push_back(notification);
    return pluginHook(notification, info);
}

void pluginDelayImports(const Plugin& plugin) {
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    std::uintptr_t* cell = plugin.delayCell("32KAV.dll", "lstrlenW");
    // An address above the plug-in's base means the cell still points into the plug-in, at its
    // thunk, and not yet at KERNEL32.
    CHECK(cell && cellValue(cell) > reinterpret_cast<std::uintptr_t>(plugin.module),
          "lstrlenW: cell holds its load thunk before the first call");
    if (cell) {
        // This first call goes through the thunk, which binds the cell and then runs lstrlenW:
        // "abcd" gives 4.
        int length = cellFunction<int(WINAPI*)(LPCWSTR)>(cell)(L"abcd");
        CHECK(length == 4, "lstrlenW: first call answers " + std::to_string(length));
        CHECK(cellValue(cell) == reinterpret_cast<std::uintptr_t>(GetProcAddress(kernel, "lstrlenW")),
              "lstrlenW: bound to KERNEL32's");
        // 32KAV.dll is answered with KERNEL32's handle, so no module of that name is ever mapped.
        CHECK(GetModuleHandleA("32KAV.dll") == nullptr, "no library named 32KAV.dll was loaded");
    }

    // The handle stays in the descriptor's module cell, so the library's other
    // functions bind without asking for the library again.
    std::uintptr_t* moduleCell = delayModuleCell(plugin.module, "32KAV.dll");
    CHECK(moduleCell && cellValue(moduleCell) == reinterpret_cast<std::uintptr_t>(kernel),
          "32KAV.dll: the module cell holds KERNEL32's handle");
    std::uintptr_t* lcid = plugin.delayCell("32KAV.dll", "GetUserDefaultLCID");
    // The plug-in's hook is swapped for countingHook for this one call only. It is put back right
    // after, so later binds run through the plug-in's hook alone.
    auto* hook = static_cast<PfnDliHook*>(plugin.symbol("___pfnDliNotifyHook2"));
    if (lcid && hook) {
        pluginHook = *hook;
        *hook = countingHook;
        notifications.clear();
        LCID answer = cellFunction<LCID(WINAPI*)()>(lcid)();
        *hook = pluginHook;
        // Some notifications must arrive, but none of them may be dliNotePreLoadLibrary. The
        // module cell already holds a handle, so the library step is skipped.
        CHECK(answer == GetUserDefaultLCID() && !notifications.empty() &&
                  std::count(notifications.begin(), notifications.end(), dliNotePreLoadLibrary) == 0,
              "GetUserDefaultLCID: bound without loading 32KAV.dll again (" +
                  std::to_string(notifications.size()) + " notifications)");
    }

    std::uintptr_t* format = plugin.delayCell("USER32.dll", "wsprintfA");
    CHECK(format != nullptr, "wsprintfA has a delay cell");
    if (format) {
        char text[128];
        int n = cellFunction<int(__cdecl*)(char*, const char*, ...)>(format)(
            text, "%.3f|%e|%5.1f|%g|%s|%d", 3.14159, 12345.678, -0.05, 1e-5, "ok", -7);
        // Traced from the arguments: 3.14159 gives 3.142, 12345.678 gives 1.234568e+04, -0.05
        // gives "-0.1" padded to width 5, and 1e-5 gives 1e-05. That makes 36 characters, which n
        // must match.
        std::string want = "3.142|1.234568e+04| -0.1|1e-05|ok|-7";
        CHECK(text == want && n == static_cast<int>(want.size()), std::string("wsprintfA formats '") + text + "'");
        // The USER32 import is bound to the plug-in's own formatter, not to USER32's wsprintfA.
        CHECK(cellValue(format) == reinterpret_cast<std::uintptr_t>(plugin.symbol("___mingw_sprintf")),
              "wsprintfA bound to the plug-in's formatter");
    }
}

using Redirect = HMODULE(WINAPI*)(const char*);
using Route = FARPROC(WINAPI*)(HMODULE, const char*, const char*);

// One row per probe call: which delay import to call, how to call it, and what it must produce.
struct ProbeCall {
    const char* label;
    const char* library;
    const char* function;
    bool takesArgument;      // one 4-byte argument, or none
    int argument;
    int answer;              // when bound
    std::uint32_t exception; // 0 when the call binds
    std::size_t boxes;       // failure boxes shown
};

// The name is 255 characters long, so the failure box text (15 + 255 + 15 = 285 characters) is cut
// to 207 when it is checked.
const std::string longName = "probe" + std::string(250, 'L');

// The rows cover the order of precedence and letter case. A library named in another case still
// reaches the host for USER32 and GDI32, but "32kav.dll" is not recognised, so it raises an
// exception and shows no box.
const ProbeCall probeCalls[] = {
    {"exported by the host's executable", "32KAV.dll", "probeHostExport", true, 1, 1001, 0, 0},
    {"exported by the host's executable and known to HostCallback", "32KAV.dll", "probeBothOffer", true, 3, 3003, 0,
     0},
    {"offered by KERNEL32 and the host's executable", "32KAV.dll", "IsValidCodePage", true, 1250, 1, 0, 0},
    {"known only to HostCallback", "32KAV.dll", "probeCallbackOnly", true, 2, 2002, 0, 0},
    {"found nowhere", "32KAV.dll", "probeNowhere", false, 0, 0, 0xC06D007F, 1},
    {"found nowhere, long name", "32KAV.dll", longName.c_str(), false, 0, 0, 0xC06D007F, 1},
    {"USER32 in another case, host answers", "user32.DLL", "GetSystemMetrics", true, 0, 4242, 0, 0},
    {"GDI32 in another case, host answers", "Gdi32.dll", "GetStockObject", true, 0, 0x5151, 0, 0},
    {"32KAV.dll in another case", "32kav.dll", "GetTickCount", false, 0, 0, 0xC06D007E, 0},
};

// Carries the cell and the argument into runCatching's void* callback, and brings the answer back
// out.
struct Pending {
    std::uintptr_t* cell;
    int argument;
    int answer;
};

void callProbe(void* p) {
    auto* pending = static_cast<Pending*>(p);
    // The first call through the cell runs the delay-load helper, so a failed bind surfaces here
    // as an exception.
    pending->answer = reinterpret_cast<int(WINAPI*)(int)>(cellValue(pending->cell))(pending->argument);
}

// For the functions without arguments (stdcall: the callee removes what it takes).
void callProbeNoArguments(void* p) {
    auto* pending = static_cast<Pending*>(p);
    pending->answer = reinterpret_cast<int(WINAPI*)()>(cellValue(pending->cell))();
}

void probeRouting(HMODULE probe) {
    *reinterpret_cast<void**>(GetProcAddress(probe, "hostCallback")) = reinterpret_cast<void*>(testHostCallback);
    testHost = {};
    // probeBothOffer is also mapped to callbackOnly. If the host were asked, 3 would answer 2005
    // instead of 3003.
    testHost.namedServices = {
        {"probeCallbackOnly", reinterpret_cast<void*>(callbackOnly)},
        {"probeBothOffer", reinterpret_cast<void*>(callbackOnly)},
        {"GetSystemMetrics", reinterpret_cast<void*>(hostGetSystemMetrics)},
        {"GetStockObject", reinterpret_cast<void*>(hostGetStockObject)},
        {"MessageBoxA", reinterpret_cast<void*>(hostMessageBoxA)},
    };
    for (const ProbeCall& c : probeCalls) {
        std::uintptr_t* cell = delayImportCell(probe, c.library, c.function);
        CHECK(cell != nullptr, std::string(c.label) + ": probe has the cell");
        if (!cell) continue;
        // Cleared before each row, so the checks below see only this call's questions.
        testHost.askedNames.clear();
        Pending pending = {cell, c.argument, 0};
        // runCatching gives the exception code the call raised, or 0 if it raised none.
        std::uint32_t code = runCatching(c.takesArgument ? callProbe : callProbeNoArguments, &pending);
        auto boxes = takeBoxes();
        CHECK(code == c.exception, std::string(c.label) + ": exception " + hex(code));
        // The answer is meaningful only for rows that bind.
        if (!c.exception) CHECK(pending.answer == c.answer, std::string(c.label) + ": answer " + std::to_string(pending.answer));
        CHECK(boxes.size() == c.boxes, std::string(c.label) + ": " + std::to_string(boxes.size()) + " boxes");
        if (!boxes.empty()) {
            std::string want = std::string("Nie znaleziono\n") + c.function + "\nfrom 32KAV.dll";
            // Matches the 207-character limit on the box text, as traced for longName.
            if (want.size() > 207) want.resize(207);
            CHECK(boxes[0].text == want, std::string(c.label) + ": box text '" + boxes[0].text + "'");
            CHECK(boxes[0].caption == "Blad wtyczki" && boxes[0].style == MB_ICONINFORMATION,
                  std::string(c.label) + ": caption and style");
        }
        // A library that is not recognised never reaches the host's callback.
        if (std::strcmp(c.library, "32kav.dll") == 0)
            CHECK(testHost.askedNames.empty(), std::string(c.label) + ": nothing asked of the host");
        // Rows answered by the host (4242 or 0x5151) must ask exactly once, using the function's
        // own name.
        if (c.answer == 4242 || c.answer == 0x5151)
            CHECK(testHost.askedNames.size() == 1 && testHost.askedNames[0] == c.function,
                  std::string(c.label) + ": asked of the host first");
        // The executable's export is found before the callback, so the callback is never
        // consulted.
        if (c.answer == 1001 || c.answer == 3003)
            CHECK(testHost.askedNames.empty(), std::string(c.label) + ": asked of the host though the executable exports it");
    }

    // USER32 functions the host does not supply come from USER32 itself.
    std::uintptr_t* desktop = delayImportCell(probe, "user32.DLL", "GetDesktopWindow");
    if (desktop) {
        Pending pending = {desktop, 0, 0};
        // GetDesktopWindow is not among namedServices. The test host's lookup gives nothing, and
        // the cell must end up holding USER32's own function.
        CHECK(runCatching(callProbeNoArguments, &pending) == 0 &&
                  cellValue(desktop) == reinterpret_cast<std::uintptr_t>(
                                            GetProcAddress(GetModuleHandleA("user32.dll"), "GetDesktopWindow")),
              "GetDesktopWindow: the host answers 0, USER32's is used");
    }

    // The probe's exports are looked up by their decorated stdcall names.
    auto redirect = reinterpret_cast<Redirect>(reinterpret_cast<void*>(GetProcAddress(probe, "redirectLibrary@4")));
    auto route = reinterpret_cast<Route>(reinterpret_cast<void*>(GetProcAddress(probe, "routeProcedure@12")));
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    CHECK(redirect && redirect("32KAV.dll") == kernel, "redirectLibrary: 32KAV.dll is KERNEL32");
    // Only the exact spelling "32KAV.dll" redirects.
    CHECK(redirect && redirect("32kav.dll") == nullptr && redirect("32KAV.DLL") == nullptr,
          "redirectLibrary: other letter cases are not recognised");
    CHECK(redirect && redirect("KERNEL32.dll") == nullptr, "redirectLibrary: other libraries load themselves");
    if (route) {
        // The same letter-case rule holds for routing as for redirecting.
        CHECK(route(kernel, "32kav.dll", "lstrlenW") == nullptr, "routeProcedure: 32kav.dll not routed");
        CHECK(route(kernel, "32KAV.dll", "lstrlenW") == GetProcAddress(kernel, "lstrlenW"),
              "routeProcedure: 32KAV.dll routed to KERNEL32");
        // An ordinal is a "name" below 0x10000; 0x10000 is the lowest address
        // a name can have, where Windows maps the first page it ever maps.
        for (std::uintptr_t ordinal : {std::uintptr_t{9}, std::uintptr_t{0xFFFF}})
            CHECK(route(kernel, "32KAV.dll", reinterpret_cast<const char*>(ordinal)) == nullptr,
                  "routeProcedure: ordinal " + std::to_string(ordinal) + " is not routed");
        // Tries to place a real name at the lowest address a name can have. The system may refuse
        // that address, so the result is checked.
        void* lowest = VirtualAlloc(reinterpret_cast<void*>(0x10000), 4096, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
        if (lowest == reinterpret_cast<void*>(0x10000)) {
            std::strcpy(static_cast<char*>(lowest), "lstrlenW");
            CHECK(route(kernel, "32KAV.dll", static_cast<const char*>(lowest)) == GetProcAddress(kernel, "lstrlenW"),
                  "routeProcedure: a name at 0x10000 is a name");
            VirtualFree(lowest, 0, MEM_RELEASE);
        } else {
            std::printf("routeProcedure: 0x10000 cannot be mapped here (%p); the name there is not tried\n", lowest);
            if (lowest) VirtualFree(lowest, 0, MEM_RELEASE);
        }
        // MessageBoxA is in namedServices, but the routing must still give no host function for
        // it.
        CHECK(route(GetModuleHandleA("user32.dll"), "USER32.DLL", "MessageBoxA") == nullptr,
              "routeProcedure: MessageBoxA is never the host's");
        // Libraries outside the routed set give null even with a null module handle.
        CHECK(route(nullptr, "OLEAUT32.dll", "VariantClear") == nullptr,
              "routeProcedure: other libraries are not routed");
    }
}

// The host's callback is host code: asked by the routing for a USER32
// function inside an entry, it runs under the host's x87 word. The entry is
// an entry's frame as the plug-in keeps it (hostFpuFrame), made here.
std::uint16_t wordOfCallback;
// Records the control word the routing's callback runs under. It returns 0, so no host function is
// found and the routing falls back to USER32's.
std::uintptr_t __cdecl recordingCallback(std::int32_t, std::uintptr_t) {
    __asm__ volatile("fnstcw %0" : "=m"(wordOfCallback));
    return 0;
}

void callbackUnderHostsWord(const Plugin& plugin) {
    using Route = FARPROC(WINAPI*)(HMODULE, const char*, const char*);
    // These symbols are the plug-in's own, and are named with its underscore prefix.
    auto route = reinterpret_cast<Route>(plugin.symbol("_routeProcedure@12"));
    auto** frameCell = static_cast<void**>(plugin.symbol("_hostFpuFrame"));
    auto** callbackCell = static_cast<void**>(plugin.symbol("_hostCallback"));
    if (!route || !frameCell || !callbackCell) return;
    // {environment (28 bytes), host call's return, outer, EBX, registration}
    alignas(4) unsigned char frame[64] = {};
    std::uint16_t callerWord, pluginWord = 0x027F, hostWord = 0x1372;  // 0x1332 as the unit holds it
    // Saves the caller's word, stores the live environment into the first 28 bytes of the frame,
    // and then loads the plug-in's word, as if plug-in code were running.
    __asm__ volatile("fnstcw %0\n\tfnstenv %1\n\tfldcw %2" : "=m"(callerWord), "=m"(frame) : "m"(pluginWord));
    // The saved environment's control word becomes the host's, so restoring that environment gives
    // the host's word.
    std::memcpy(frame, &hostWord, 2);
    // Byte 4 is the low byte of the saved status word, which holds the exception flags.
    std::memset(frame + 4, 0, 1);  // no flags of the host's
    void* callbackBefore = *callbackCell;
    *callbackCell = reinterpret_cast<void*>(recordingCallback);
    *frameCell = frame;
    // Reset first, so that a callback which never ran leaves 0 and fails the check.
    wordOfCallback = 0;
    FARPROC found = route(GetModuleHandleA("user32.dll"), "USER32.dll", "CharUpperA");
    std::uint16_t after;
    // Read before anything is restored, to see the word the routing left behind.
    __asm__ volatile("fnstcw %0" : "=m"(after));
    *frameCell = nullptr;
    *callbackCell = callbackBefore;
    // Gives the test's own code back the word it had on entry.
    __asm__ volatile("fldcw %0" : : "m"(callerWord));
    CHECK(found != nullptr, "routeProcedure: CharUpperA from USER32 when the host has none");
    CHECK(wordOfCallback == hostWord, "the host's callback ran under x87 word " + hex(wordOfCallback) +
                                          ", not the host's " + hex(hostWord));
    CHECK(after == pluginWord, "after the callback the plug-in's word is back, not " + hex(after));
}

}  // namespace

void runDelayRoutingTests() {
    // One plug-in load serves both groups of checks, and it is unloaded after them.
    Plugin plugin = loadPlugin();
    pluginDelayImports(plugin);
    callbackUnderHostsWord(plugin);
    unloadPlugin(plugin);
}

void runProbeTests() {
    char path[MAX_PATH];
    // Cuts the executable's path back to just after its last backslash. For example,
    // "C:\t\run.exe" becomes "C:\t\delayProbe.dll". If GetModuleFileNameA fails, n is 0 and the
    // bare file name is used.
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    while (n && path[n - 1] != '\\') --n;
    lstrcpyA(path + n, "delayProbe.dll");
    HMODULE probe = LoadLibraryA(path);
    CHECK(probe != nullptr, "loads delayProbe.dll");
    if (probe) probeRouting(probe);
}
