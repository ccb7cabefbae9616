// The host's x87 word in force around every call into the plug-in, and the check after it (x87State.h).
#include "sim/win32/host/x87State.h"

#include <cstdlib>

#include "sim/win32/host/console.h"
#include "sim/win32/host/registry.h"
#include "sim/win32/host/serviceWord.h"
#include "sim/win32/host/session.h"

// The thunks' cells (serviceWord.h): the running session's --fpu-control and
// --fpu-host-code that the assembly can reach (beginX87Session), and what the
// thunks and the calls into the plug-in keep.
namespace {
constexpr ServiceWordCells cellsOf(std::uint16_t word, std::uint16_t leavesWord, std::uint8_t raises) {
    ServiceWordCells cells{};
    cells.hostWord = cells.hostCodeWord = word;
    cells.leavesWord = leavesWord;
    cells.raises = raises;
    return cells;
}
}  // namespace
extern "C" {
constinit ServiceWordCells serviceWordCells = cellsOf(defaultFpuControl, 0, 0);
}

namespace {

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
    serviceWordCells = cellsOf(options.fpuControl, options.fpuServiceLeavesWord, options.fpuServiceRaises);
}

std::uint16_t hostControlWord() { return serviceWordCells.hostWord; }

void* serviceThunk(std::size_t index, void* service) {
    // The build holds the tables to the thunks (checkServiceCount.py).
    if (index >= SERVICE_THUNK_COUNT) {
        complain("more than %u host services: no thunk for service %u", SERVICE_THUNK_COUNT,
                 static_cast<unsigned>(index));
        std::abort();
    }
    serviceTargets[index] = service;
    return serviceThunks + index * SERVICE_THUNK_SIZE;
}

void enterPluginCall(PluginCallState& state) {
    storeEnvironment(state.caller);
    state.given = state.caller;
    state.given.control = serviceWordCells.hostWord;
    state.given.status = static_cast<std::uint16_t>((state.caller.status & stackTopBits) |
                                                   (session().options.fpuFlagsClear ? 0 : inexactFlag));
    state.given.tags = 0xFFFF;
    state.serviceDepth = serviceWordCells.depth;
    loadEnvironment(state.given);
    // As the unit holds it: bit 6 of the word always reads as set.
    storeEnvironment(state.given);
    state.outerCodeWord = serviceWordCells.hostCodeWord;
    state.outerCodeRaised = serviceWordCells.hostCodeRaised;
    serviceWordCells.hostCodeWord = state.given.control;
    serviceWordCells.hostCodeRaised = 0;
}

std::string leavePluginCall(const PluginCallState& state, bool faulted) {
    X87Environment after;
    storeEnvironment(after);
    if (faulted) {
        session().wordAfterFault = after.control;
        serviceWordCells.depth = state.serviceDepth;  // the fault skipped the services' own way out
        serviceWordCells.breaches = 0;                // the fault is what is reported of this call
    }
    // What the host's code holds now: the word and flags it gave, as its
    // services (--fpu-host-code) changed them during the call.
    std::uint16_t word = serviceWordCells.hostCodeWord;
    auto flags = static_cast<std::uint16_t>((state.given.status | serviceWordCells.hostCodeRaised) & flagBits);
    serviceWordCells.hostCodeWord = state.outerCodeWord;
    serviceWordCells.hostCodeRaised = state.outerCodeRaised;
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
    if (serviceWordCells.breaches) {
        text += formatted("%s%s called under x87 control word 0x%04X, not the host's", text.empty() ? "" : "; ",
                          serviceName(serviceWordCells.breachIndex), serviceWordCells.breachWord);
        serviceWordCells.breaches = 0;
    }
    return text;
}

std::string x87ReportText() {
    std::string text = formatted(", x87 control word 0x%04X", serviceWordCells.hostWord);
    int wordAfterFault = session().wordAfterFault;
    if (wordAfterFault >= 0) {
        // The unit reads bit 6 of the word as set: the host's own word is
        // named as the host set it.
        auto seen = static_cast<std::uint16_t>(wordAfterFault);
        if ((seen | 0x0040) == (serviceWordCells.hostWord | 0x0040)) seen = serviceWordCells.hostWord;
        text += formatted(", x87 after fault 0x%04X", seen);
    }
    return text;
}

const char* serviceRunning(const PluginCallState& state) {
    std::uint32_t depth = serviceWordCells.depth;
    if (depth <= state.serviceDepth || depth > SERVICE_DEPTH_LIMIT) return nullptr;
    return serviceName(serviceIndices[depth - 1]);
}

std::size_t innermostService() {
    std::uint32_t depth = serviceWordCells.depth;
    if (depth == 0 || depth > SERVICE_DEPTH_LIMIT) return static_cast<std::size_t>(-1);
    return serviceIndices[depth - 1];
}
