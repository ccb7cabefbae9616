// Every way out of an entry gives the host its x87 state back, and leaves the
// entries' nesting right for the next one: the plug-in's code built as in the
// DLL (frame/hostCalls.S, the entries' unwind registration) under a host of
// this program's own, which calls the event hook under its word and leaves
// the list dialog's procedures in three ways:
//
//   - a fault in plug-in code (the dialog procedure reading the selected
//     item of a list whose block is missing), caught by a handler inside
//     runDialog that unwinds through the system, as a compiled __except does;
//   - a fault in host code during a host call of the nested entry (the
//     failure box of the dialog's initialisation);
//   - host code that abandons the nested entry during such a call without the
//     system's unwind (it jumps back into runDialog and puts its own
//     registration back itself);
//
// and an entry called outside every other: left by a fault in its own code
// with a value of the host's on the register stack, and faulting where the
// host's handler goes on after the fault (continuedFault).
//
// What the plug-in keeps after such a fault: the event hook counts as
// installed only once the host's setEventHook has returned (a fault in it
// leaves the next load call to install it), and the computation's scans are
// ended by the unwind of a fault in the plug-in's code, never by that of a
// fault in host code.
//
// After each, the host's code inside runDialog must find its state as it was
// before it called the nested entry (its word, its flags, an empty stack), the nesting must name the event hook's
// entry, the host services that the hook calls afterwards must run under the
// host's word, and the hook must give the host's state back.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "frame/hostCallback.h"
#include "frame/processorState.h"
#include "receivables/itemStore.h"
#include "sim/win32/host/faultGuard.h"
#include "tests/support/hostRun.h"
#include "tests/support/ledgerMaking.h"
#include "tests/support/nativeHost.h"
#include "tests/support/uiHost.h"
#include "tests/wine/check.h"
#include "tests/x87/hostState.h"
#include "ui/eventHook.h"
#include "ui/listDialog.h"

HostCallback hostCallback;

namespace {

constexpr std::int32_t someEvent = 0x1C0D;

using HostState = testHost::HostX87State;
using testHost::hostFlags;
using testHost::readState;
using testHost::setState;

// statusBits: the flags (0x00FF) and the stack top (0x3800), or the top alone.
std::string differences(const HostState& given, const HostState& now, std::uint16_t statusBits = 0x38FF) {
    char text[160] = "";
    if (now.control != given.control || (now.status & statusBits) != (given.status & statusBits) ||
        now.tags != 0xFFFF)
        std::snprintf(text, sizeof text, "word 0x%04X (host's 0x%04X), status 0x%04X (0x%04X), tags 0x%04X",
                      now.control, given.control, now.status, given.status, now.tags);
    return text;
}

enum class Way { PluginFault, HostFault, HostJump };
const char* const wayNames[] = {"a fault in plug-in code", "a fault in host code",
                                "host code leaving without the system's unwind"};

// The host's jump back into runDialog, for Way::HostJump.
void* jumpBuffer[5];
void* registrationAtJump;

std::uint16_t word(const HostState& environment) { return environment.control; }

// Host code that faults: its own arithmetic first (a double too small to
// store raises underflow, masked under every word here), which its
// handler must find as that code left it.
constexpr std::uint16_t underflowFlag = 0x0010;
void hostFaults() {
    static const double tiny = 1e-300;
    double stored;
    // (The register the asm pushes and pops is clobbered, as GCC asks of an
    // asm that needs x87 stack room of its own.)
    __asm__ volatile("fldl %1\n\tfmul %%st(0), %%st(0)\n\tfstpl %0" : "=m"(stored) : "m"(tiny) : "memory", "st");
    *static_cast<volatile int*>(nullptr) = 1;
}

// The host's code goes on over the stack that the abandoned entry had.
[[gnu::noinline]] void reuseStack() {
    volatile unsigned char area[8192];
    for (auto& byte : area) byte = 0;
}

void oneWay(Way way, std::uint16_t hostWord) {
    char wordText[8];
    std::snprintf(wordText, sizeof wordText, "0x%04X", hostWord);
    std::string label = std::string(wayNames[static_cast<int>(way)]) + ", host word " + wordText;
    testHost::UiScope scope;
    HostRun run(sim::HostTables{}, 0);  // empty tables: the computation fails if it runs
    run.host.failures.nullTable = 35;   // ... at once, with its failure box
    HostState given = setState(hostWord);

    int boxes = 0;
    testHost::ui().duringMessageBox = [&] {
        if (++boxes < 2) return;  // the first is the hook's question
        if (way == Way::HostFault) hostFaults();
        if (way == Way::HostJump) __builtin_longjmp(jumpBuffer, 1);
    };
    std::string inDialog;
    std::uint16_t dialogWord = 0, dialogFlags = 0;
    HostFpuFrame* hookFrame = nullptr;
    HostFpuFrame* frameAfter = reinterpret_cast<HostFpuFrame*>(1);
    int faulted = -1;
    testHost::ui().dialog = [&](const void*, std::int16_t*, DialogProc proc, RowTextProc) {
        hookFrame = hostFpuFrame;
        // The host's own arithmetic first: the inexact flag, and where its
        // word masks it invalid operation (0/0), which the nested entry must
        // find and give back.
        __asm__ volatile("fld1\n\tfldpi\n\tfdivrp\n\tfstp %%st(0)" : : : "memory", "st", "st(1)");
        if (hostWord & 0x0001)
            __asm__ volatile("fldz\n\tfldz\n\tfdivrp\n\tfstp %%st(0)" : : : "memory", "st", "st(1)");
        HostState atStart = readState();
        dialogWord = word(atStart);
        dialogFlags = atStart.status;
        GuardFault fault{};
        if (way == Way::PluginFault) {
            faulted = guardedCall([&] { proc(showDocumentButton, dialogMessageCommand); }, &fault);
            clearItemStore();
        } else if (way == Way::HostFault) {
            faulted = guardedCall([&] { proc(0, -2); }, &fault);
        } else {
            __asm__ volatile("movl %%fs:0, %0" : "=r"(registrationAtJump));
            if (__builtin_setjmp(jumpBuffer) == 0) {
                proc(0, -2);
                faulted = 0;
            } else {
                __asm__ volatile("movl %0, %%fs:0" : : "r"(registrationAtJump) : "memory");
                reuseStack();
                faulted = 1;
            }
        }
        // Host code that leaves without the system's unwind keeps its word
        // and stack; the flags its code had before the call sat in the
        // entry's frame meanwhile (frame/hostCalls.S) and are not promised.
        HostState expected = atStart;
        if (way == Way::HostFault) expected.status |= underflowFlag;
        inDialog = differences(expected, readState(), way == Way::HostJump ? 0x3800 : 0x38FF);
        frameAfter = hostFpuFrame;
        setState(hostWord);  // the host goes on under its own state, whatever it found
    };
    // For Way::PluginFault: a list of one item without its block; the host
    // selects item 3, read from address 3 * sizeof(InvoiceItem).
    itemStore = {nullptr, 1, 0};
    testHost::ui().selection = 3;
    std::uint16_t wordInSetStateFlags = 0;
    testHost::ui().duringSetStateFlags = [&] { wordInSetStateFlags = word(readState()); };

    hookFrame = nullptr;
    std::int32_t result = eventHook(someEvent);
    HostState after = readState();

    CHECK(faulted == 1, "%s: the nested entry was left (%d)", label.c_str(), faulted);
    CHECK(dialogWord == word(given), "%s: runDialog ran under 0x%04X", label.c_str(), dialogWord);
    CHECK(dialogFlags & hostFlags, "%s: runDialog's arithmetic raised no inexact flag", label.c_str());
    CHECK(inDialog.empty(), "%s: runDialog's code found %s after the nested entry", label.c_str(), inDialog.c_str());
    // Without the system's unwind the plug-in learns of the jump only when
    // runDialog returns into the hook's entry (below).
    CHECK(hookFrame != nullptr && (frameAfter == hookFrame || way == Way::HostJump),
          "%s: the nesting after the nested entry names %p, not the hook's entry %p", label.c_str(),
          static_cast<void*>(frameAfter), static_cast<void*>(hookFrame));
    CHECK(wordInSetStateFlags == word(given), "%s: setStateFlags after runDialog ran under 0x%04X, not 0x%04X",
          label.c_str(), wordInSetStateFlags, word(given));
    CHECK(result == someEvent, "%s: the hook answered %d", label.c_str(), result);
    std::string back = differences(given, after);
    CHECK(back.empty(), "%s: the hook gave back %s", label.c_str(), back.c_str());
    CHECK(hostFpuFrame == nullptr, "%s: the nesting after the hook is %p, not empty", label.c_str(),
          static_cast<void*>(hostFpuFrame));
    setState(0x027F);
}

// The outermost entry left by a fault in its own code, the host's handler
// outside every entry: the nesting is empty again, the host's state back. The
// host calls with a value of its own on the register stack, against the
// calling convention: it gets back an empty stack all the same.
void outermostFault(std::uint16_t hostWord) {
    testHost::UiScope scope;
    itemStore = {nullptr, 1, 0};
    testHost::ui().selection = 3;
    setState(hostWord);
    // Left on the register stack on purpose, which no operand can say: the
    // clobber tells the compiler that st(0) is taken (this code's own
    // arithmetic is SSE's, so nothing of its own lives there).
    __asm__ volatile("fld1" : : : "memory", "st");
    HostState given = readState();
    GuardFault fault{};
    int faulted = guardedCall([] { listDialogProc(showDocumentButton, dialogMessageCommand); }, &fault);
    clearItemStore();
    std::string back = differences(given, readState());
    CHECK(faulted == 1, "outermost, word 0x%04X: the row procedure faulted", hostWord);
    CHECK(back.empty(), "outermost, word 0x%04X: the unwind gave back %s", hostWord, back.c_str());
    CHECK(hostFpuFrame == nullptr, "outermost, word 0x%04X: the nesting is %p, not empty", hostWord,
          static_cast<void*>(hostFpuFrame));
    setState(0x027F);
}

// A host whose handler goes on where a fault stopped (it commits memory on
// first touch): the handler's first pass through the entry's registration
// must leave the entry as it was, so that the plug-in's code that goes on
// calls the host as before the fault, under the host's word, from inside its
// entry, and gives the host its state back when it returns.
char* committedOnFault;
int commits;
extern "C" int __cdecl commitOnFault(EXCEPTION_RECORD* record, void*, CONTEXT*, void*) {
    auto address = reinterpret_cast<char*>(record->ExceptionInformation[1]);
    if (record->ExceptionFlags || record->ExceptionCode != EXCEPTION_ACCESS_VIOLATION ||
        address < committedOnFault || address >= committedOnFault + 4096)
        return ExceptionContinueSearch;
    // Went on once already: the fault would only come again, for ever.
    if (++commits > 1 || !VirtualAlloc(committedOnFault, 4096, MEM_COMMIT, PAGE_READWRITE))
        return ExceptionContinueSearch;
    return ExceptionContinueExecution;
}

[[gnu::noinline]] void callCommittingOnFault(std::int32_t (HOST_STDCALL* entry)(std::int32_t, std::int32_t)) {
    UnwindRegistration registration{nullptr, reinterpret_cast<void*>(&commitOnFault)};
    __asm__ volatile("movl %%fs:0, %0" : "=r"(registration.previous));
    __asm__ volatile("movl %0, %%fs:0" : : "r"(&registration) : "memory");
    entry(showDocumentButton, dialogMessageCommand);
    __asm__ volatile("movl %0, %%fs:0" : : "r"(registration.previous) : "memory");
}

void continuedFault(std::uint16_t hostWord) {
    testHost::UiScope scope;
    committedOnFault = static_cast<char*>(VirtualAlloc(nullptr, 4096, MEM_RESERVE, PAGE_READWRITE));
    // The list's block, not yet committed.
    itemStore = {reinterpret_cast<InvoiceItem*>(committedOnFault), 1, 0};
    testHost::ui().selection = 0;
    commits = 0;
    std::uint16_t wordInShowDocument = 0;
    HostFpuFrame* frameInShowDocument = nullptr;
    testHost::ui().duringShowDocument = [&] {
        wordInShowDocument = word(readState());
        frameInShowDocument = hostFpuFrame;
    };
    HostState given = setState(hostWord);
    callCommittingOnFault(listDialogProc);
    std::string back = differences(given, readState());
    clearItemStore();
    VirtualFree(committedOnFault, 0, MEM_RELEASE);
    CHECK(commits == 1, "continued, word 0x%04X: %d faults went on", hostWord, commits);
    CHECK(wordInShowDocument == word(given), "continued, word 0x%04X: showDocument after the fault ran under 0x%04X",
          hostWord, wordInShowDocument);
    CHECK(frameInShowDocument != nullptr, "continued, word 0x%04X: showDocument ran outside the entry", hostWord);
    CHECK(back.empty(), "continued, word 0x%04X: the entry gave back %s", hostWord, back.c_str());
    CHECK(hostFpuFrame == nullptr, "continued, word 0x%04X: the nesting is %p, not empty", hostWord,
          static_cast<void*>(hostFpuFrame));
    setState(0x027F);
}

// The load call as pluginEntry makes it: an entry that installs the hook.
[[gnu::noinline]] void loadEntry() {
    PluginFpuScope fpu;
    installEventHook();
}

// The host's setEventHook faults before it changes its chain, and the host's
// handler unwinds: the next load call must install the hook, and the
// question must come on the next event.
void hookAfterAFaultInSetEventHook(std::uint16_t hostWord) {
    testHost::UiScope scope;
    testHost::ui().messageBoxAnswer = 0x5002;  // no: no dialog, no computation
    testHost::ui().duringSetEventHook = [] { *static_cast<volatile int*>(nullptr) = 1; };
    HostState given = setState(hostWord);
    GuardFault fault{};
    int faulted = guardedCall([] { loadEntry(); }, &fault);
    std::string back = differences(given, readState(), 0x3800);  // host code's flags are its own
    testHost::ui().duringSetEventHook = nullptr;
    setState(hostWord);
    loadEntry();
    bool installed = testHost::ui().chain == &eventHook;
    if (installed) testHost::ui().chain(someEvent);
    int questions = 0;
    for (const std::string& call : testHost::ui().calls) questions += call.rfind("messageBox(", 0) == 0;
    CHECK(faulted == 1, "setEventHook faulting, word 0x%04X: the load call was not left by the fault", hostWord);
    CHECK(back.empty(), "setEventHook faulting, word 0x%04X: the unwind gave back %s", hostWord, back.c_str());
    CHECK(installed, "setEventHook faulting, word 0x%04X: the next load call did not install the hook", hostWord);
    CHECK(questions == 1, "setEventHook faulting, word 0x%04X: %d questions on the next event", hostWord, questions);
    CHECK(hostFpuFrame == nullptr, "setEventHook faulting, word 0x%04X: the nesting is %p, not empty", hostWord,
          static_cast<void*>(hostFpuFrame));
    setState(0x027F);
}

// The host's memory in pages of their own, so that host code can take a
// block's pages away while the plug-in holds it.
void* givePages(std::size_t bytes, const std::string&) {
    return VirtualAlloc(nullptr, bytes ? bytes : 1, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}
void takePages(void* piece) { VirtualFree(piece, 0, MEM_RELEASE); }
const sim::MemorySource pages{givePages, takePages};

// The x87 word each scanEnd ran under.
std::vector<std::uint16_t> scanEndWords;
void noteScanEndWord(sim::Service service, const std::string&) {
    if (service == sim::Service::scanEnd) scanEndWords.push_back(word(readState()));
}

enum class ScanFault { PluginCode, HostCode };
int namesCopied;

// Copying the second debtor's name (host code, the counterparties' scan
// open): in plug-in code the fault comes next, when the plug-in writes that
// debtor's item into a block whose pages the host took away (both scans
// open); in host code it comes here.
void takeTheBlock(char* destination, std::int32_t) {
    *destination = '\0';
    if (++namesCopied < 2) return;
    DWORD before;
    VirtualProtect(itemStore.items, sizeof(InvoiceItem) * itemGrowth, PAGE_NOACCESS, &before);
}
void faultInCopyField(char* destination, std::int32_t) {
    *destination = '\0';
    if (++namesCopied == 2) *static_cast<volatile int*>(nullptr) = 1;
}

// The computation (the list dialog's initialisation, the outermost entry)
// left by a fault: in the plug-in's code the unwind ends both scans, the
// document scan first, under the host's word, and the host gets its state
// back; in host code no host service is called and the open scan stays the
// host's to deal with.
void scansAfterAFault(ScanFault where, std::uint16_t hostWord) {
    const char* label = where == ScanFault::PluginCode ? "plug-in code" : "host code";
    testHost::UiScope scope;
    HostRun run(ledgerOf({debtor(12, {invoice(7, 3000000, "20261001")}), debtor(15, {invoice(8, 1000000, "20261002")})}));
    run.host.memory = &pages;
    run.host.lineSink = noteScanEndWord;
    scanEndWords.clear();
    namesCopied = 0;
    testHost::copyFieldWriter = where == ScanFault::PluginCode ? takeTheBlock : faultInCopyField;
    HostState given = setState(hostWord);
    GuardFault fault{};
    int faulted = guardedCall([] { listDialogProc(0, dialogMessageInit); }, &fault);
    std::string back = differences(given, readState(), where == ScanFault::PluginCode ? 0x38FF : 0x3800);
    setState(0x027F);
    DWORD before;
    if (itemStore.items) VirtualProtect(itemStore.items, sizeof(InvoiceItem) * itemGrowth, PAGE_READWRITE, &before);

    bool plugin = where == ScanFault::PluginCode;
    CHECK(faulted == 1 && fault.code == EXCEPTION_ACCESS_VIOLATION,
          "fault in %s, word 0x%04X: the computation was not left by the fault", label, hostWord);
    CHECK(run.host.openScans() == (plugin ? 0u : 1u), "fault in %s, word 0x%04X: %u scans open", label, hostWord,
          static_cast<unsigned>(run.host.openScans()));
    CHECK(run.host.calls(sim::Service::scanEnd) == (plugin ? 3u : 1u), "fault in %s, word 0x%04X: %u scanEnd calls",
          label, hostWord, static_cast<unsigned>(run.host.calls(sim::Service::scanEnd)));
    CHECK(run.host.faults().empty(), "fault in %s, word 0x%04X: the host saw %s", label, hostWord,
          run.host.faults().empty() ? "" : run.host.faults()[0].c_str());
    bool hostsWord = true;
    for (std::uint16_t w : scanEndWords) hostsWord = hostsWord && w == word(given);
    CHECK(hostsWord, "fault in %s, word 0x%04X: a scanEnd ran under another word", label, hostWord);
    CHECK(back.empty(), "fault in %s, word 0x%04X: the unwind gave back %s", label, hostWord, back.c_str());
    CHECK(hostFpuFrame == nullptr, "fault in %s, word 0x%04X: the nesting is %p, not empty", label, hostWord,
          static_cast<void*>(hostFpuFrame));
    testHost::copyFieldWriter = nullptr;
}

}  // namespace

int main() {
    // Windows' and Microsoft's, the C runtime's, Borland's, 24 bits, errors unmasked.
    const std::uint16_t words[] = {0x027F, 0x037F, 0x1332, 0x007F, 0x0272};
    for (std::uint16_t w : words) {
        outermostFault(w);
        continuedFault(w);
        for (Way way : {Way::PluginFault, Way::HostFault, Way::HostJump}) oneWay(way, w);
        hookAfterAFaultInSetEventHook(w);
        for (ScanFault where : {ScanFault::PluginCode, ScanFault::HostCode}) scansAfterAFault(where, w);
    }
    return checkSummary("unwindTest");
}
