// Every option of vantreo-sim, one row each, in -h's order within each group:
// its name and value, what the kit must know of it, group, help, whether it
// accumulates, what it contradicts, and how its value goes into
// SessionOptions. A new option is a row here, a field in SessionOptions, and
// the code that reads the field.
#include <cstdlib>
#include <string>

#include "sim/core/dates.h"
#include "sim/core/keys.h"
#include "sim/core/stamp.h"
#include "sim/win32/host/exitStatus.h"
#include "sim/win32/host/options.h"

namespace {

// A pointer to a member as template argument lets one function serve every on/off option. The
// value is ignored and the call never fails.
template <bool SessionOptions::*flag>
bool setFlag(SessionOptions& o, const char*, std::string&) {
    o.*flag = true;
    return true;
}

// The value is stored as given; the table's apply functions check nothing more for these options.
template <std::string SessionOptions::*text>
bool setText(SessionOptions& o, const char* value, std::string&) {
    o.*text = value;
    return true;
}

// A whole number from low to high, or false with what was expected.
bool integerIn(const char* value, long long low, long long high, const char* expected, long long& number,
               std::string& error) {
    // The caller's expected text becomes the error, so every range check reads the same way.
    if (parseInteger(value, low, high, number)) return true;
    error = expected;
    return false;
}

bool applyAnswer(SessionOptions& o, const char* value, std::string& error) {
    std::string v = value;
    // Only the exact lowercase words are taken: "Yes" is refused. The answer also sets the mode,
    // so --answer is both a choice and a mode.
    if (v != "yes" && v != "no") {
        error = "expected yes or no";
        return false;
    }
    o.answerYes = v == "yes";
    o.mode = RunMode::Answer;
    return true;
}

bool applyRows(SessionOptions& o, const char*, std::string&) {
    // Rows mode always answers yes, as its help says.
    o.answerYes = true;
    o.mode = RunMode::Rows;
    return true;
}

bool applyKeys(SessionOptions& o, const char* value, std::string& error) {
    // Each name is appended, so a second --keys adds to the first. The first unknown name fails
    // the option with the list of names fromName takes.
    for (const std::string& name : splitList(value)) {
        auto code = sim::pcKey::fromName(name);
        if (!code) {
            error = "\"" + name + "\" is no key (" + sim::pcKey::namesListed() + ", a letter, or a code such as 0x3F00)";
            return false;
        }
        o.keys.push_back(*code);
    }
    return true;
}

bool applyToday(SessionOptions& o, const char* value, std::string& error) {
    // dayOfDateText gives no value for a bad date, and that empty optional is both the stored
    // state and the test for failure.
    o.today = sim::dayOfDateText(value);
    if (!o.today) error = "expected a date YYYYMMDD, e.g. 20261209";
    return o.today.has_value();
}

// The answers MessageBoxA gives (IDOK, IDABORT, IDRETRY, IDIGNORE).
struct NamedAnswer {
    const char* name;
    int code;
};
// The codes are MessageBox's IDABORT, IDRETRY, IDIGNORE and IDOK. The names are distinct, so at
// most one entry matches each item.
constexpr NamedAnswer boxAnswerNames[] = {{"abort", 3}, {"retry", 4}, {"ignore", 5}, {"ok", 1}};

bool applyBoxAnswers(SessionOptions& o, const char* value, std::string& error) {
    for (const std::string& item : splitList(value)) {
        const NamedAnswer* found = nullptr;
        for (const auto& a : boxAnswerNames)
            if (item == a.name) found = &a;
        if (!found) {
            error = "\"" + item + "\" is not one of abort, retry, ignore, ok";
            return false;
        }
        o.boxAnswers.push_back(found->code);
    }
    // Set only when every item was a known name.
    o.boxesScripted = true;
    return true;
}

bool applyWithout(SessionOptions& o, const char* value, std::string& error) {
    for (const std::string& item : splitList(value)) {
        long long v;
        // Service numbers run from 1 to 0xFFFF, which fits the uint16 they are stored in; 0 is
        // refused.
        if (!parseInteger(item.c_str(), 1, 0xFFFF, v)) {
            error = "\"" + item + "\" is not a service number";
            return false;
        }
        o.withheld.push_back(static_cast<std::uint16_t>(v));
    }
    return true;
}

bool applyHostStamp(SessionOptions& o, const char* value, std::string& error) {
    o.hostStamp = sim::buildStampOf(value);
    if (!o.hostStamp) error = "expected a date as \"Mmm dd yyyy\" from 1980 on, e.g. \"Jul 30 2004\"";
    return o.hostStamp.has_value();
}

bool applyHostStampValue(SessionOptions& o, const char* value, std::string& error) {
    long long v;
    // The full range of a 32-bit unsigned stamp.
    if (!integerIn(value, 0, 0xFFFFFFFFll, "expected a number from 0 to 4294967295", v, error)) return false;
    o.hostStamp = static_cast<std::uint32_t>(v);
    return true;
}

bool applyFpuControl(SessionOptions& o, const char* value, std::string& error) {
    // Hexadecimal with 0x, else decimal: "0272" is not octal here.
    std::string text = value;
    bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    long long word = -1;
    char* end = nullptr;
    // Signs and spaces are refused before strtoll, which would accept them. A parse that stops
    // early, or reads no digits, is refused too: "0x027F" gives 639, "0272" gives 272, "0x" alone
    // fails as decimal.
    if (!text.empty() && text.find_first_of("+- ") == std::string::npos) {
        word = std::strtoll(hex ? value + 2 : value, &end, hex ? 16 : 10);
        if (*end || end == (hex ? value + 2 : value)) word = -1;
    }
    if (word < 0 || word > 0xFFFF) {
        error = "expected a 16-bit control word, hexadecimal (0x027F) or decimal";
        return false;
    }
    o.fpuControl = static_cast<std::uint16_t>(word);
    return true;
}

bool applyFpuHostCode(SessionOptions& o, const char* value, std::string& error) {
    for (const std::string& item : splitList(value)) {
        long long number = -1;
        // Items are applied in turn, and a later word= or raise= replaces an earlier one.
        if (item == "flags-clear") {
            o.fpuFlagsClear = true;
        } else if (item.rfind("word=", 0) == 0 && parseInteger(item.c_str() + 5, 0, 0xFFFF, number)) {
            // The simulator's own code runs under the host's word: one that
            // unmasks precision would trap in it, whoever set it.
            if (!(number & 0x0020)) {
                // 0x027F has bit 0x0020 set and is taken; 0x025F lacks it and is refused.
                error = "\"" + item + "\" unmasks the precision exception (0x0020), which the host's own code raises";
                return false;
            }
            o.fpuServiceLeavesWord = static_cast<std::uint16_t>(number);
        } else if (item.rfind("raise=", 0) == 0 && parseInteger(item.c_str() + 6, 1, 0x3F, number)) {
            // raise= takes 1 to 0x3F, the six x87 exception flag bits.
            o.fpuServiceRaises = static_cast<std::uint8_t>(number);
        } else {
            error = "\"" + item + "\": expected flags-clear, word=WORD or raise=FLAGS (0x01 to 0x3F)";
            return false;
        }
    }
    return true;
}

// A call number from 1 (--fail-realloc, --scan-error).
bool callNumber(const char* value, std::uint64_t& number, std::string& error) {
    // Capped at 0x7FFFFFFF, although it is stored in 64 bits.
    long long n;
    if (!integerIn(value, 1, 0x7FFFFFFF, "expected a call number from 1", n, error)) return false;
    number = static_cast<std::uint64_t>(n);
    return true;
}

bool applyFailRealloc(SessionOptions& o, const char* value, std::string& error) {
    return callNumber(value, o.failures.failReallocAt, error);
}

bool applyNullTable(SessionOptions& o, const char* value, std::string& error) {
    std::string text = value;
    std::size_t colon = text.find(':');
    long long table, from = 1;
    // With no colon, substr takes the whole text: "36" gives table 36 from the first opening, and
    // "35:3" gives table 35 from the third.
    if (!parseInteger(text.substr(0, colon).c_str(), 35, 36, table) ||
        (colon != std::string::npos && !parseInteger(text.substr(colon + 1).c_str(), 1, 0x7FFFFFFF, from))) {
        error = "expected 35 or 36, optionally with :N for the N-th opening on";
        return false;
    }
    o.failures.nullTable = static_cast<std::int32_t>(table);
    o.failures.nullTableFrom = static_cast<std::uint32_t>(from);
    return true;
}

bool applyScanError(SessionOptions& o, const char* value, std::string& error) {
    return callNumber(value, o.failures.scanErrorAt, error);
}

bool applyOnFault(SessionOptions& o, const char* value, std::string& error) {
    std::string v = value;
    // Only the exact words end and continue are taken.
    if (v != "end" && v != "continue") {
        error = "expected end or continue";
        return false;
    }
    o.onFaultContinue = v == "continue";
    return true;
}

bool applyFault(SessionOptions& o, const char* value, std::string& error) {
    std::string v = value;
    // Each kind sets one BadPointer value; any other word fails the option.
    if (v == "previous-hook") o.badPointer = BadPointer::PreviousHook;
    else if (v == "hook-context") o.badPointer = BadPointer::HookContext;
    else if (v == "record-buffer") o.badPointer = BadPointer::RecordBuffer;
    else {
        error = "expected previous-hook, hook-context or record-buffer";
        return false;
    }
    return true;
}

bool applyLoadCalls(SessionOptions& o, const char* value, std::string& error) {
    long long v;
    // From 1 to 10 load calls.
    if (!integerIn(value, 1, 10, "expected 1 to 10", v, error)) return false;
    o.loadCalls = static_cast<int>(v);
    return true;
}

bool applyEvents(SessionOptions& o, const char* value, std::string& error) {
    // The list is cleared first, so the value given is the whole list.
    o.events.clear();
    for (const std::string& item : splitList(value)) {
        long long v;
        // Both signed and unsigned spellings are taken and cast to 16 bits, so 65535 and -1 name
        // one event.
        if (!parseInteger(item.c_str(), -32768, 65535, v)) {
            error = "\"" + item + "\" is not a 16-bit event code";
            return false;
        }
        o.events.push_back(static_cast<std::int16_t>(v));
    }
    return true;
}

bool applyContext(SessionOptions& o, const char* value, std::string& error) {
    long long v;
    // A signed 16-bit value; per the table's help, 0 means no context.
    if (!integerIn(value, -32768, 32767, "expected a signed 16-bit number", v, error)) return false;
    o.contextValue = static_cast<std::int16_t>(v);
    return true;
}

bool applyStateFlags(SessionOptions& o, const char* value, std::string& error) {
    long long v;
    // Any 16-bit word, 0 included.
    if (!integerIn(value, 0, 0xFFFF, "expected a 16-bit flag word, e.g. 0x8000", v, error)) return false;
    o.stateFlags = static_cast<std::uint16_t>(v);
    return true;
}

bool applyHostHook(SessionOptions& o, const char* value, std::string& error) {
    std::string v = value;
    // Only none, pass and minus1 name a hook kind.
    if (v == "none") o.hostHook = HostHook::None;
    else if (v == "pass") o.hostHook = HostHook::Pass;
    else if (v == "minus1") o.hostHook = HostHook::MinusOne;
    else {
        error = "expected none, pass or minus1";
        return false;
    }
    return true;
}

}  // namespace

std::span<const OptionDef> optionTable() {
    using enum OptionGroup;
    using enum OptionRepeat;
    using enum KitUse;
    // A function-local static, built once, and the span returned below stays valid for the whole
    // run. A row with no apply function (help, version, --then, @FILE) sets no SessionOptions
    // field through this table.
    static const OptionDef options[] = {
    // The modes: each contradicts every other.
    {"--answer", "yes|no", {scripted}, running, "non-interactive: fire events, answer the question, unload", once,
     "--rows", "one mode at a time", applyAnswer},
    {"--rows", nullptr, {scripted}, running,
     "non-interactive: answer yes and print the list's rows on standard output", once, "--answer",
     "one mode at a time", applyRows},
    {"--plugin", "DLL", {loadsModule, "the plug-in", exitNotLoadable}, running,
     "the plug-in to load (default: korvandilek.dll beside vantreo-sim.exe)", once, nullptr, nullptr,
     setText<&SessionOptions::pluginPath>},
    {"--help", nullptr, {scripted}, running, "show this text (also -h)", once, nullptr, nullptr, nullptr,
     ParserAnswer::help, "-h"},
    {"--version", nullptr, {scripted}, running,
     "show the simulator's version and the plug-in's, from its version resource", once, nullptr, nullptr, nullptr,
     ParserAnswer::version},
    {"--keys", "LIST", {}, running,
     "non-interactive: keys for the dialogs and views, e.g. down,f5,esc (theirs, no host events)", accumulates,
     nullptr, nullptr, applyKeys},

    {"--ledger", "FILE", {readsFile, "the ledger", exitLedger}, ledger,
     "the ledger (JSON) that tables 35 and 36 show, instead of the sample; - reads it from standard input", once,
     nullptr, nullptr, setText<&SessionOptions::ledgerPath>},
    {"--today", "YYYYMMDD", {}, ledger,
     "the date todayDate reports (default: the ledger's today, else the system date)", once, nullptr, nullptr,
     applyToday},

    {"--box-answers", "A[,A...]", {}, hostVersion,
     "answers (abort, retry, ignore, ok) for the operating system's boxes the plug-in shows, in order; abort once "
     "they run out",
     accumulates, nullptr, nullptr, applyBoxAnswers},
    {"--without", "N[,N...]", {}, hostVersion, "the host lacks these service numbers", accumulates, nullptr, nullptr,
     applyWithout},
    {"--host-stamp", "TEXT", {}, hostVersion,
     "the date whose stamp buildStamp(null) reports (default \"Oct 17 2011\")", once, nullptr, nullptr,
     applyHostStamp},
    {"--host-stamp-value", "N", {}, hostVersion, "buildStamp(null) reports this number as it is", once,
     "--host-stamp", "both set the stamp buildStamp(null) reports", applyHostStampValue},

    {"--fpu-control", "WORD", {}, processor,
     "the x87 control word of the host's code (default 0x027F, what Windows gives a program): in force whenever the "
     "host calls the plug-in and while its services run; after every call the host checks its word, exception "
     "flags and register stack, and a change is a plug-in fault",
     once, nullptr, nullptr, applyFpuControl},
    {"--fpu-host-code", "LIST", {}, processor,
     "host code that changes the x87 state, any of: flags-clear (the host calls the plug-in with its exception "
     "flags clear, not inexact set), word=WORD (its services return with WORD in force), raise=FLAGS (its "
     "services raise these exception flags where that word masks them); the checks then expect what its code did",
     once, nullptr, nullptr, applyFpuHostCode},

    {"--verify", nullptr, {}, faults,
     "check the plug-in's memory use as a page heap does: every memRealloc block and every buffer the host hands "
     "the plug-in ends at an inaccessible page, a freed or moved block is inaccessible at once; an access past one "
     "is a plug-in fault",
     once, nullptr, nullptr, setFlag<&SessionOptions::verify>},
    {"--fail-realloc", "N", {}, faults, "the N-th memRealloc call answers null, leaving the block as it was", once,
     nullptr, nullptr, applyFailRealloc},
    {"--null-table", "T[:N]", {}, faults, "openTable(T) answers null, from its N-th opening on (default the first)",
     once, nullptr, nullptr, applyNullTable},
    {"--scan-error", "N", {}, faults, "the N-th scanNext call answers -1, a read error", once, nullptr, nullptr,
     applyScanError},
    {"--on-fault", "end|continue", {}, faults,
     "after a plug-in fault the host ends the session (end, the default) or abandons the faulting call and goes "
     "on (continue); either way the exit status is 5",
     once, nullptr, nullptr, applyOnFault},
    {"--fault", "KIND", {}, faults,
     "hand the plug-in a bad pointer: previous-hook, hook-context (the event hook follows it), record-buffer (the "
     "documents' record buffer: the list dialog's procedure reads it)",
     once, nullptr, nullptr, applyFault},

    {"--load-calls", "N", {}, scripting, "make the load call N times (default 1)", once, nullptr, nullptr,
     applyLoadCalls},
    {"--null-name", nullptr, {}, scripting, "make the load call with a null name buffer", once, nullptr, nullptr,
     setFlag<&SessionOptions::nullName>},
    {"--unload-first", nullptr, {}, scripting, "make an unload call before the load call", once, nullptr, nullptr,
     setFlag<&SessionOptions::unloadFirst>},
    {"--transcript", "FILE", {writesFile}, scripting,
     "write every service call, callback request and event to FILE", once, nullptr, nullptr,
     setText<&SessionOptions::transcriptPath>},
    {"--end-report", nullptr, {}, scripting,
     "at the session's end one line on standard error: faults, state flags at start and end, rows listed, blocks "
     "and scans left, the x87 control word",
     once, nullptr, nullptr, setFlag<&SessionOptions::endReport>},
    {"--events", "LIST", {}, scripting,
     "event codes to fire, e.g. 4098,-1,7181; the last one repeats (at most 100)", once, nullptr, nullptr,
     applyEvents},
    {"--context", "N", {}, scripting, "the value behind hookContext (default 1; 0 means no context)", once, nullptr,
     nullptr, applyContext},
    {"--state-flags", "WORD", {}, scripting, "the host's state flag word at start (default 0)", once, nullptr, nullptr,
     applyStateFlags},
    {"--host-hook", "KIND", {}, scripting, "a hook of the host's own before the plug-in's: none, pass, minus1", once,
     nullptr, nullptr, applyHostHook},
    // Read by the driver before the options: listed only.
    {"--then", nullptr, {}, scripting, "end one session's options and start the next, the plug-in loaded afresh",
     once, nullptr, nullptr, nullptr},
    {"@FILE", nullptr, {}, scripting,
     "options read from FILE, one per line (--then too), blank lines ignored: for more than a command line holds "
     "(32,767 characters); a relative @FILE inside one is found beside it",
     once, nullptr, nullptr, nullptr},
    };
    // The span covers every row of the static array in its order, which is -h's order.
    return options;
}
