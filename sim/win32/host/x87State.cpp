// The host's x87 word in force around every call into the plug-in, and the check after it (x87State.h).
#include "sim/win32/host/x87State.h"

#include <cstdlib>

#include "sim/win32/host/console.h"
#include "sim/win32/host/registry.h"
#include "sim/win32/host/session.h"

extern "C" {
// Read by serviceWord.S: copies of the running session's --fpu-control and
// --fpu-host-code that the assembly can reach (beginX87Session).
std::uint16_t hostWord = defaultFpuControl;
// --fpu-host-code: the word the services' code returns with (0: the
// caller's) and the flags it raises (where that word masks them).
std::uint16_t serviceLeavesWord;
std::uint8_t serviceRaises;
// Kept by serviceWord.S and the calls into the plug-in: the word the host's
// code holds now (the services are called under it) and the flags its
// services raised during the innermost call into the plug-in.
std::uint16_t hostCodeWord = defaultFpuControl;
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
// Exception flags (bits 0 to 5), stack fault and error summary.
constexpr std::uint16_t flagBits = 0x00FF;
constexpr std::uint16_t stackTopBits = 0x3800;
// What a host's own arithmetic leaves set: inexact, masked under every word.
constexpr std::uint16_t inexactFlag = 0x0020;

void storeEnvironment(X87Environment& environment) {
    // fnstenv masks every exception afterwards: load the environment back.
    __asm__ volatile("fnstenv %0\n\tfldenv %0" : "=m"(environment) : : "memory");
}

void loadEnvironment(const X87Environment& environment) {
    __asm__ volatile("fnclex\n\tfldenv %0" : : "m"(environment) : "memory");
}

}  // namespace

void beginX87Session(const SessionOptions& options) {
    hostWord = options.fpuControl;
    hostCodeWord = options.fpuControl;
    hostCodeRaised = 0;
    serviceLeavesWord = options.fpuServiceLeavesWord;
    serviceRaises = options.fpuServiceRaises;
    serviceDepth = 0;
    serviceWordBreaches = 0;
}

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
                                                   (session().options.fpuFlagsClear ? 0 : inexactFlag));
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
        session().wordAfterFault = after.control;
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
    int wordAfterFault = session().wordAfterFault;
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

std::size_t innermostService() {
    if (serviceDepth == 0 || serviceDepth > serviceThunkCount) return static_cast<std::size_t>(-1);
    return serviceIndices[serviceDepth - 1];
}
