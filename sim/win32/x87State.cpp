#include "sim/win32/x87State.h"

#include <cstdlib>

#include "sim/win32/console.h"
#include "sim/win32/host.h"
#include "sim/win32/options.h"
#include "sim/win32/registry.h"

extern "C" {
// Read by serviceWord.S.
std::uint16_t hostWord = 0x027F;
// --fpu-host-code: the word the services' code returns with (0: the
// caller's) and the flags it raises (where that word masks them); read by
// serviceWord.S.
std::uint16_t serviceLeavesWord;
std::uint8_t serviceRaises;
// Kept by serviceWord.S and the calls into the plug-in: the word the host's
// code holds now (the services are called under it) and the flags its
// services raised during the innermost call into the plug-in.
std::uint16_t hostCodeWord = 0x027F;
std::uint8_t hostCodeRaised;
// Written by serviceWord.S: how many services were called under a word not
// the host's since the last check, and the first of them.
std::uint32_t serviceWordBreaches;
std::uint16_t serviceWordSeen;
std::uint32_t serviceWordIndex;
extern void* serviceTargets[];
extern std::uint32_t serviceDepth;
extern std::uint32_t serviceIndices[];
extern unsigned char serviceThunks[];
}

namespace {

constexpr std::size_t serviceThunkCount = 64;
constexpr std::size_t serviceThunkSize = 16;
constexpr std::uint16_t defaultWord = 0x027F;
// Exception flags (bits 0 to 5), stack fault and error summary.
constexpr std::uint16_t flagBits = 0x00FF;
constexpr std::uint16_t stackTopBits = 0x3800;
// What a host's own arithmetic leaves set: inexact, masked under every word.
constexpr std::uint16_t inexactFlag = 0x0020;

bool applyFpuControl(const char* value, std::string& error) {
    // Hexadecimal with 0x, else decimal: "0272" is not octal here.
    std::string text = value;
    bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    long long word = -1;
    char* end = nullptr;
    if (!text.empty() && text.find_first_of("+- ") == std::string::npos) {
        word = std::strtoll(hex ? value + 2 : value, &end, hex ? 16 : 10);
        if (*end || end == (hex ? value + 2 : value)) word = -1;
    }
    if (word < 0 || word > 0xFFFF) {
        error = "expected a 16-bit control word, hexadecimal (0x027F) or decimal";
        return false;
    }
    hostWord = static_cast<std::uint16_t>(word);
    return true;
}

// --fpu-host-code: host code that changes the x87 state, as real host code
// may. The host calls the plug-in with its exception flags clear; its
// services return with a word of their own; they raise flags.
bool flagsClearOnEntry;

bool applyFpuHostCode(const char* value, std::string& error) {
    for (const std::string& item : splitList(value)) {
        long long number = -1;
        if (item == "flags-clear") {
            flagsClearOnEntry = true;
        } else if (item.rfind("word=", 0) == 0 && parseInteger(item.c_str() + 5, 0, 0xFFFF, number)) {
            // The simulator's own code runs under the host's word: one that
            // unmasks precision would trap in it, whoever set it.
            if (!(number & 0x0020)) {
                error = "\"" + item + "\" unmasks the precision exception (0x0020), which the host's own code raises";
                return false;
            }
            serviceLeavesWord = static_cast<std::uint16_t>(number);
        } else if (item.rfind("raise=", 0) == 0 && parseInteger(item.c_str() + 6, 1, 0x3F, number)) {
            serviceRaises = static_cast<std::uint8_t>(number);
        } else {
            error = "\"" + item + "\": expected flags-clear, word=WORD or raise=FLAGS (0x01 to 0x3F)";
            return false;
        }
    }
    return true;
}

const OptionDef options[] = {
    {OptionGroup::processor, "--fpu-control", "WORD",
     "the x87 control word of the host's code (default 0x027F, what Windows gives a program): in force "
     "whenever the host calls the plug-in and while its services run; after every call the host "
     "checks its word, exception flags and register stack, and a change is a plug-in fault",
     applyFpuControl},
    {OptionGroup::processor, "--fpu-host-code", "LIST",
     "host code that changes the x87 state, any of: flags-clear (the host calls the plug-in with its "
     "exception flags clear, not inexact set), word=WORD (its services return with WORD in force), "
     "raise=FLAGS (its services raise these exception flags where that word masks them); the checks "
     "then expect what its code did",
     applyFpuHostCode},
};
OptionRegistration optionRegistration(options);
// The control word the host's code found right after its last recovered
// fault, before it put anything back; -1: no fault yet.
int wordAfterFault = -1;

SessionResetRegistration resetWord([] {
    hostWord = defaultWord;
    hostCodeWord = defaultWord;
    hostCodeRaised = 0;
    serviceLeavesWord = 0;
    serviceRaises = 0;
    flagsClearOnEntry = false;
    serviceDepth = 0;
    serviceWordBreaches = 0;
    wordAfterFault = -1;
});

void storeEnvironment(X87Environment& environment) {
    // fnstenv masks every exception afterwards: load the environment back.
    __asm__ volatile("fnstenv %0\n\tfldenv %0" : "=m"(environment) : : "memory");
}

void loadEnvironment(const X87Environment& environment) {
    __asm__ volatile("fnclex\n\tfldenv %0" : : "m"(environment) : "memory");
}

}  // namespace

std::uint16_t hostControlWord() { return hostWord; }

void* serviceThunk(std::size_t index, void* service) {
    if (index >= serviceThunkCount) {
        complain("more than %u host services: no thunk for service %u", static_cast<unsigned>(serviceThunkCount),
                 static_cast<unsigned>(index));
        std::abort();
    }
    serviceTargets[index] = service;
    return serviceThunks + index * serviceThunkSize;
}

void enterPluginCall(PluginCallState& state) {
    storeEnvironment(state.caller);
    state.given = state.caller;
    state.given.control = hostWord;
    state.given.status = static_cast<std::uint16_t>((state.caller.status & stackTopBits) |
                                                   (flagsClearOnEntry ? 0 : inexactFlag));
    state.given.tags = 0xFFFF;
    state.serviceDepth = serviceDepth;
    loadEnvironment(state.given);
    // As the unit holds it: bit 6 of the word always reads as set.
    storeEnvironment(state.given);
    state.outerCodeWord = hostCodeWord;
    state.outerCodeRaised = hostCodeRaised;
    hostCodeWord = state.given.control;
    hostCodeRaised = 0;
}

std::string leavePluginCall(const PluginCallState& state, bool faulted) {
    X87Environment after;
    storeEnvironment(after);
    if (faulted) {
        wordAfterFault = after.control;
        serviceDepth = state.serviceDepth;  // the fault skipped the services' own way out
        serviceWordBreaches = 0;            // the fault is what is reported of this call
    }
    // What the host's code holds now: the word and flags it gave, as its
    // services (--fpu-host-code) changed them during the call.
    std::uint16_t word = hostCodeWord;
    auto flags = static_cast<std::uint16_t>((state.given.status | hostCodeRaised) & flagBits);
    hostCodeWord = state.outerCodeWord;
    hostCodeRaised = state.outerCodeRaised;
    std::string changed;
    auto add = [&](const std::string& what) { changed += (changed.empty() ? "" : ", ") + what; };
    if (after.control != word) add(formatted("control word 0x%04X -> 0x%04X", word, after.control));
    if ((after.status & flagBits) != flags)
        add(formatted("exception flags 0x%02X -> 0x%02X", flags, after.status & flagBits));
    if (after.tags != 0xFFFF || (after.status & stackTopBits) != (state.given.status & stackTopBits))
        add(formatted("register stack not empty (tags 0x%04X, top %u)", after.tags,
                      static_cast<unsigned>((after.status & stackTopBits) >> 11)));
    // Checked first, then the host puts its own state back to go on.
    loadEnvironment(state.caller);
    std::string text = changed.empty() ? changed : "x87 state changed: " + changed;
    if (serviceWordBreaches) {
        text += formatted("%s%s called under x87 control word 0x%04X, not the host's", text.empty() ? "" : "; ",
                          serviceName(serviceWordIndex), serviceWordSeen);
        serviceWordBreaches = 0;
    }
    return text;
}

std::string x87ReportText() {
    std::string text = formatted(", x87 control word 0x%04X", hostWord);
    if (wordAfterFault >= 0) {
        // The unit reads bit 6 of the word as set: the host's own word is
        // named as the host set it.
        auto seen = static_cast<std::uint16_t>(wordAfterFault);
        if ((seen | 0x0040) == (hostWord | 0x0040)) seen = hostWord;
        text += formatted(", x87 after fault 0x%04X", seen);
    }
    return text;
}

const char* serviceRunning(const PluginCallState& state) {
    if (serviceDepth <= state.serviceDepth || serviceDepth > serviceThunkCount) return nullptr;
    return serviceName(serviceIndices[serviceDepth - 1]);
}
