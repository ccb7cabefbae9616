// The host's calls into the plug-in: each under the fault guard, with the
// x87 state set before and checked after; a fault is told as the plug-in's
// or, from the simulator's own code, as the simulator's.
#include "sim/win32/host/pluginCall.h"

#include <cstdio>

#include "sim/win32/host/console.h"
#include "sim/win32/host/exitStatus.h"
#include "sim/win32/host/faultGuard.h"
#include "sim/win32/host/session.h"
#include "sim/win32/host/transcript.h"
#include "sim/win32/host/verifier.h"
#include "sim/win32/host/x87State.h"

namespace {

// Raised from a nested call after a fault of the simulator's own was said.
constexpr DWORD simulatorFaultRaised = 0xE04B5337u;

std::string describeFault(const GuardFault& f) {
    if (f.code == 0xE04B5301u && f.parameterCount >= 1) {
        std::uintptr_t id = f.parameters[0];
        return id < 0x10000 ? formatted("host service %u could not be bound (exception 0x%08lX)",
                                        static_cast<unsigned>(id), f.code)
                            : formatted("a host service bound by name could not be bound "
                                        "(exception 0x%08lX)", f.code);
    }
    std::string text = formatted("exception 0x%08lX at %s", f.code, hexPointer(f.address).c_str());
    if (f.code == EXCEPTION_ACCESS_VIOLATION && f.parameterCount >= 2) {
        const char* kind = f.parameters[0] == 0 ? "reading" : f.parameters[0] == 8 ? "executing" : "writing";
        auto* at = reinterpret_cast<void*>(f.parameters[1]);
        std::string place = verifiedPlace(at);  // under --verify: which block or buffer
        text += formatted(" (access violation %s %s%s%s)", kind, hexPointer(at).c_str(),
                          place.empty() ? "" : ": ", place.c_str());
    }
    if (HMODULE plugin = session().plugin) {
        auto base = reinterpret_cast<std::uintptr_t>(plugin);
        auto at = reinterpret_cast<std::uintptr_t>(f.address);
        MEMORY_BASIC_INFORMATION info;
        if (VirtualQuery(f.address, &info, sizeof info) && info.AllocationBase == plugin)
            text += formatted(", korvandilek.dll+0x%lX", static_cast<unsigned long>(at - base));
    }
    return text;
}

// Whether a fault came from the simulator's own code (a host service the
// plug-in called, say): then the simulator, not the plug-in, is to blame.
bool inSimulator(const void* address) {
    MEMORY_BASIC_INFORMATION info;
    return VirtualQuery(address, &info, sizeof info) && info.AllocationBase == GetModuleHandleW(nullptr);
}

}  // namespace

std::string simulatorFaultText(DWORD code, const void* address) {
    auto at = reinterpret_cast<std::uintptr_t>(address);
    auto base = reinterpret_cast<std::uintptr_t>(GetModuleHandleW(nullptr));
    return formatted("exception 0x%08lX at %s (vantreo-sim.exe+0x%lX)", code, hexPointer(address).c_str(),
                     static_cast<unsigned long>(at - base));
}

// A call that gave the host's x87 state back changed is a plug-in fault too.
static void reportX87Breach(const char* what, const std::string& changed) {
    if (changed.empty()) return;
    Session& s = session();
    ++s.faults;
    transcript("fault %s: %s", what, changed.c_str());
    complain("plug-in fault during %s: %s", what, changed.c_str());
    if (!s.options.onFaultContinue) s.x87BreachEnds = true;
}

void callPlugin(const char* what, const std::function<void()>& call) {
    Session& s = session();
    bool onFaultContinue = s.options.onFaultContinue;
    PluginCallState x87;
    enterPluginCall(x87);
    if (s.pluginCallDepth > 0 && !onFaultContinue) {
        call();
        reportX87Breach(what, leavePluginCall(x87, false));
        return;
    }
    GuardFault fault{};
    int depth = s.pluginCallDepth++;
    int faulted = guardedCall([&] { call(); }, &fault);
    s.pluginCallDepth = depth;  // a fault skipped the nested calls' own bookkeeping
    // The service running at a fault is named before the way out forgets it.
    const char* service = faulted ? serviceRunning(x87) : nullptr;
    // The x87 state as the return, or the unwind from a fault, left it.
    std::string x87Changed = leavePluginCall(x87, faulted);
    if (faulted && (inSimulator(fault.address) || fault.code == simulatorFaultRaised)) {
        // The simulator's own state is not to be trusted after this: the
        // session ends whatever --on-fault says. A C++ exception cannot pass
        // the plug-in's frames, so a nested call raises one for the guard
        // of the call around it, up to the outermost.
        if (fault.code != simulatorFaultRaised) {
            std::string text = simulatorFaultText(fault.code, fault.address);
            std::string during = service ? formatted("in the host service %s, called by the plug-in during %s",
                                                     service, what)
                                         : formatted("during %s", what);
            transcript("simulator fault %s: %s", during.c_str(), text.c_str());
            complain("fault in the host simulator's own code %s: %s", during.c_str(), text.c_str());
        }
        if (depth > 0) RaiseException(simulatorFaultRaised, EXCEPTION_NONCONTINUABLE, 0, nullptr);
        throw SessionEnd{exitSimulatorFault};
    }
    if (faulted) {
        ++s.faults;
        std::string text = describeFault(fault);
        transcript("fault %s: %s", what, text.c_str());
        complain("plug-in fault during %s: %s", what, text.c_str());
    }
    reportX87Breach(what, x87Changed);
    if (faulted && !onFaultContinue) throw SessionEnd{exitPluginFault};
    if (s.x87BreachEnds && depth == 0) {
        s.x87BreachEnds = false;
        throw SessionEnd{exitPluginFault};
    }
}

namespace {

extern "C" std::int32_t __stdcall simHostHook(std::int32_t code) {
    std::int32_t result = session().options.hostHook == HostHook::MinusOne ? -1 : static_cast<std::int16_t>(code);
    transcript("host hook %d -> %d", static_cast<std::int16_t>(code), static_cast<std::int16_t>(result));
    return result;
}

}  // namespace

HostEventHook hostsOwnHook(HostHook kind) { return kind == HostHook::None ? nullptr : &simHostHook; }

std::int32_t fireEvent(std::int16_t code) {
    std::int32_t result = code;
    if (HostEventHook hook = session().hookChain) {
        // The upper half of the argument cell is not defined: make it visible.
        std::int32_t cell = static_cast<std::int32_t>(0x5A5A0000u | static_cast<std::uint16_t>(code));
        callPlugin("an event", [&] { result = hook(cell); });
    }
    transcript("event %d -> %d", code, static_cast<std::int16_t>(result));
    return static_cast<std::int16_t>(result);
}

void runScripted() {
    const auto& events = session().options.events;
    for (int i = 0; i < maxScriptedEvents && !session().questionAsked; ++i) {
        std::size_t k = static_cast<std::size_t>(i) < events.size() ? i : events.size() - 1;
        fireEvent(events[k]);
    }
}
