#include "sim/win32/x87State.h"

#include <cstdlib>

#include "sim/win32/console.h"
#include "sim/win32/host.h"
#include "sim/win32/options.h"
#include "sim/win32/registry.h"

extern "C" {
// Read by serviceWord.S.
std::uint16_t hostWord = 0x027F;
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

const OptionDef options[] = {
    {OptionGroup::processor, "--fpu-control", "WORD",
     "the x87 control word of the host's code (default 0x027F, what Windows gives a program): in force "
     "whenever the host calls the plug-in and while its services run; after every call the host "
     "checks its word, exception flags and register stack, and a change is a plug-in fault",
     applyFpuControl},
};
OptionRegistration optionRegistration(options);
// The control word the host's code found right after its last recovered
// fault, before it put anything back; -1: no fault yet.
int wordAfterFault = -1;

SessionResetRegistration resetWord([] {
    hostWord = defaultWord;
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
    state.given.status = static_cast<std::uint16_t>((state.caller.status & stackTopBits) | inexactFlag);
    state.given.tags = 0xFFFF;
    state.serviceDepth = serviceDepth;
    loadEnvironment(state.given);
    // As the unit holds it: bit 6 of the word always reads as set.
    storeEnvironment(state.given);
}

std::string leavePluginCall(const PluginCallState& state, bool faulted) {
    X87Environment after;
    storeEnvironment(after);
    if (faulted) {
        wordAfterFault = after.control;
        serviceDepth = state.serviceDepth;  // the fault skipped the services' own way out
        serviceWordBreaches = 0;            // the fault is what is reported of this call
    }
    std::string changed;
    auto add = [&](const std::string& what) { changed += (changed.empty() ? "" : ", ") + what; };
    if (after.control != state.given.control)
        add(formatted("control word 0x%04X -> 0x%04X", state.given.control, after.control));
    if ((after.status & flagBits) != (state.given.status & flagBits))
        add(formatted("exception flags 0x%02X -> 0x%02X", state.given.status & flagBits, after.status & flagBits));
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
