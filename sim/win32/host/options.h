// A session's options: the value they fill (SessionOptions), the one table
// that says every option (optionTable, in -h's order), and the parser that
// reads one session's arguments into the value. Needed by the driver, which
// parses and checks every session before the first runs, and by each part of
// the host, which reads the running session's value. Portable: the unit tests
// build it natively.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sim/core/ledgerHost.h"

enum class RunMode { Interactive, Answer, Rows };
// --fault: a pointer the host hands the plug-in that it must not follow.
enum class BadPointer { None, PreviousHook, HookContext, RecordBuffer };
// The address handed out instead.
inline constexpr std::uintptr_t badPointerAddress = 0x0BAD0000;
// --host-hook: a hook of the host's own, installed before the plug-in's.
enum class HostHook { None, Pass, MinusOne };

inline constexpr std::uint16_t defaultFpuControl = 0x027F;  // what Windows gives a program

// Everything a session's options set, filled once by parseSession and read,
// never written, while the session runs.
struct SessionOptions {
    // Running and answering.
    RunMode mode = RunMode::Interactive;
    bool answerYes = true;
    std::string pluginPath;  // empty: korvandilek.dll beside the executable
    std::vector<std::uint16_t> keys;  // --keys, for the dialogs and views
    // Ledger and date.
    std::string ledgerPath;  // empty: the sample ledger
    std::optional<std::int32_t> today;
    // Host version and missing services.
    std::vector<int> boxAnswers;  // --box-answers, as the box's answer codes
    bool boxesScripted = false;   // --box-answers given (an empty list aborts every box)
    std::vector<std::uint16_t> withheld;  // --without
    std::optional<std::uint32_t> hostStamp;  // --host-stamp, --host-stamp-value
    // Processor state.
    std::uint16_t fpuControl = defaultFpuControl;
    // --fpu-host-code: host code that changes the x87 state.
    bool fpuFlagsClear = false;              // the host calls in with its flags clear
    std::uint16_t fpuServiceLeavesWord = 0;  // the word its services return with; 0: the caller's
    std::uint8_t fpuServiceRaises = 0;       // the flags its services raise
    // Faults.
    bool verify = false;
    sim::FailurePlan failures;  // --fail-realloc, --null-table, --scan-error
    bool onFaultContinue = false;
    BadPointer badPointer = BadPointer::None;
    // Scripting and transcript.
    int loadCalls = 1;
    bool nullName = false;
    bool unloadFirst = false;
    std::string transcriptPath;  // empty: none
    bool endReport = false;
    std::vector<std::int16_t> events{4098, -1, 0x1C0D};  // the last repeats
    std::int16_t contextValue = 1;                       // behind hookContext
    std::uint16_t stateFlags = 0;
    HostHook hostHook = HostHook::None;
};

// What an option is for; -h and docs/simulator.md list the options by group.
enum class OptionGroup {
    running,      // running and answering
    ledger,       // ledger and date
    hostVersion,  // host version and missing services
    processor,    // the host's processor state
    faults,       // faults of the host and of the plug-in
    scripting,    // scripting and transcript
};

// Whether an option may be given more than once in a session.
enum class OptionRepeat {
    once,         // a second one would silently override the first: refused
    accumulates,  // each adds to a list (--keys, --without)
};

// What the parser answers instead of a session to run.
enum class ParserAnswer {
    none,
    help,     // -h, --help: the usage, and nothing runs
    version,  // --version: the versions, and nothing runs
};

// What ./run must know of an option before the simulator reads it: which
// values name files (its file rules) and which options leave the terminal
// to no interactive host. The build writes it from the table for the kit
// (kitOptionsText), so that the kit's scripts name no option.
enum class KitUse {
    none,
    readsFile,    // the value names a file the session reads
    loadsModule,  // the value names a module loaded by its name (a link to it keeps the name)
    writesFile,   // the value names a file the session writes
    scripted,     // a scripted mode or an answer of the parser's: no interactive host
};

struct OptionKit {
    KitUse use = KitUse::none;
    // A file the session reads: what messages call it, and the exit status
    // when it cannot be read.
    const char* what = nullptr;
    int status = 0;
};

struct OptionDef {
    const char* name;       // "--ledger"
    const char* valueName;  // "FILE", or nullptr for a flag
    OptionKit kit;
    OptionGroup group;
    const char* help;
    OptionRepeat repeat;
    // Other options this one cannot be given with (names separated by
    // blanks), and why; refused before either is applied.
    const char* contradicts;
    const char* why;
    // Puts the value into the session's options; false with a message for a
    // bad value. Null for what the driver reads before the options (--then,
    // @FILE): listed only.
    bool (*apply)(SessionOptions& options, const char* value, std::string& error);
    // --help and --version: what the parser answers once it has read this.
    ParserAnswer answer = ParserAnswer::none;
    const char* shortName = nullptr;  // "-h"
};

// Every option, in -h's order within each group.
std::span<const OptionDef> optionTable();

struct ParsedSession {
    SessionOptions options;
    ParserAnswer answer = ParserAnswer::none;
    const char* shortName = nullptr;  // "-h"
};

// One session's arguments, applied in order to a fresh value; false with a
// one-line message. An empty value, an option given twice (unless it
// accumulates) and two options that contradict each other are refused
// before being applied. --help ends the reading where it stands (what
// follows it is not read); --version is answered once the session is read.
bool parseSession(std::span<const OptionDef> table, const std::vector<std::string>& args, ParsedSession& parsed,
                  std::string& error);
std::string usageText(std::span<const OptionDef> table);
// The kit's lines, one per name an option is given by: the name, what the
// kit does with it (reads, loads, writes, scripted), and for a file read what
// messages call it and the exit status when it cannot be read, separated by
// tabs. Options the kit need not know are left out.
std::string kitOptionsText(std::span<const OptionDef> table);
// Whether a row says it contradicts the option named `name`.
bool contradicts(const OptionDef& row, const char* name);

// Helpers for option values.
bool parseInteger(const char* text, long long low, long long high, long long& value);
// The items of a comma-separated list, empty ones kept ("" is one empty item).
std::vector<std::string> splitList(const char* value);
