// The event hook chain and the host state the plug-in's hook consults.
#include <cstdint>
#include <string>

#include "sim/win32/console.h"
#include "sim/win32/host.h"
#include "sim/win32/options.h"
#include "sim/win32/registry.h"
#include "sim/win32/transcript.h"
#include "sim/win32/verifier.h"

namespace {

// --fault: the host hands the plug-in a pointer it must not follow.
enum class Fault { None, PreviousHook, HookContext, RecordBuffer };
// Set by --fault; chooses the one place that hands out badPointer, and is cleared for each new
// session.
Fault fault = Fault::None;
// Returned by whichever service the fault names, and by badRecordBuffer.
void* const badPointer = reinterpret_cast<void*>(0x0BAD0000);

// A hook of the host's own, installed before the plug-in (--host-hook).
enum class HostHook { None, Pass, MinusOne };
// Set by --host-hook; simHostHook reads it on every call.
HostHook hostHookKind = HostHook::None;

SessionResetRegistration resetFaults([] {
    fault = Fault::None;
    hostHookKind = HostHook::None;
});

// The host's own hook: pass returns the code sign-extended from its low 16 bits, e.g. 0xFFFF gives
// -1; minus1 returns -1 for any code.
extern "C" std::int32_t __stdcall simHostHook(std::int32_t code) {
    std::int32_t result = hostHookKind == HostHook::MinusOne ? -1 : static_cast<std::int16_t>(code);
    transcript("host hook %d -> %d", static_cast<std::int16_t>(code), static_cast<std::int16_t>(result));
    return result;
}

// Installs the plug-in's hook and returns the hook it replaces: null, simHostHook under
// --host-hook, or the bad pointer under --fault previous-hook.
extern "C" HostEventHook __stdcall simSetEventHook(HostEventHook hook) {
    HostEventHook previous = host.hookChain;
    // Only the returned value is faulted; host.hookChain still takes the new hook.
    if (fault == Fault::PreviousHook) previous = reinterpret_cast<HostEventHook>(badPointer);
    host.hookChain = hook;
    transcript("52249 setEventHook(%s) -> %s", hexPointer(reinterpret_cast<void*>(hook)).c_str(),
               previous ? hexPointer(reinterpret_cast<void*>(previous)).c_str() : "null");
    return previous;
}

// Under --verify the value is handed out in a cell of its own that ends at
// an inaccessible page: a plug-in reading more than its 16 bits faults.
std::int16_t* verifiedContext;
// The guarded cell lives for one session and is freed at its reset, so the next session allocates
// its own.
SessionResetRegistration resetContextCell([] {
    if (verifiedContext) freeVerifiedPiece(verifiedContext);
    verifiedContext = nullptr;
});

// Returns host.contextValue's address, or under --verify a guarded copy, allocated on the first
// call and refreshed from host.contextValue on each call, so a write through it does not change
// the host's value.
extern "C" std::int16_t* __stdcall simHookContext() {
    std::int16_t* p = &host.contextValue;
    if (verifying() && !verifiedContext)
        verifiedContext = static_cast<std::int16_t*>(verifiedPiece(sizeof host.contextValue, "the hookContext value"));
    if (verifying() && verifiedContext) *(p = verifiedContext) = host.contextValue;
    if (fault == Fault::HookContext) p = static_cast<std::int16_t*>(badPointer);
    // The bad pointer is not read: its value is logged as 0.
    transcript("52267 hookContext() -> %s (%d)", hexPointer(p).c_str(),
               p == badPointer ? 0 : host.contextValue);
    return p;
}

extern "C" std::int32_t __stdcall simGetStateFlags() {
    // Only the low half is defined: fill the upper half to show it is not read.
    std::int32_t word = static_cast<std::int32_t>(0xA5A50000u | host.stateFlags);
    transcript("32300 getStateFlags() -> 0x%04X", host.stateFlags);
    return word;
}

extern "C" void __stdcall simSetStateFlags(std::int32_t mask, std::int32_t on) {
    // Only the mask's low 16 bits count; a nonzero on sets them, zero clears them: flags 0x8001,
    // mask 1, on 0 leave 0x8000.
    auto m = static_cast<std::uint16_t>(mask);
    host.stateFlags = on ? (host.stateFlags | m) : (host.stateFlags & ~m);
    transcript("32408 setStateFlags(0x%04X, %d) -> 0x%04X", m, on, host.stateFlags);
}

// Each entry pairs a service number with its stdcall decorated name, whose @N is the bytes of
// arguments, and the function serving it.
const ServiceDef services[] = {
    {52249, "_setEventHook@4", reinterpret_cast<void*>(&simSetEventHook)},
    {52267, "_hookContext@0", reinterpret_cast<void*>(&simHookContext)},
    {32300, "_getStateFlags@0", reinterpret_cast<void*>(&simGetStateFlags)},
    {32408, "_setStateFlags@8", reinterpret_cast<void*>(&simSetStateFlags)},
};
ServiceRegistration registration(services);

// A later --events replaces the list; codes up to 65535 are taken and wrap when stored, so 65535
// becomes -1.
bool applyEvents(const char* value, std::string& error) {
    host.events.clear();
    for (const std::string& item : splitList(value)) {
        long long v;
        if (!parseInteger(item.c_str(), -32768, 65535, v)) {
            error = "\"" + item + "\" is not a 16-bit event code";
            return false;
        }
        host.events.push_back(static_cast<std::int16_t>(v));
    }
    return true;
}

bool applyContext(const char* value, std::string& error) {
    long long v;
    if (!parseInteger(value, -32768, 32767, v)) {
        error = "expected a signed 16-bit number";
        return false;
    }
    host.contextValue = static_cast<std::int16_t>(v);
    return true;
}

bool applyStateFlags(const char* value, std::string& error) {
    long long v;
    if (!parseInteger(value, 0, 0xFFFF, v)) {
        error = "expected a 16-bit flag word, e.g. 0x8000";
        return false;
    }
    host.stateFlags = static_cast<std::uint16_t>(v);
    return true;
}

bool applyHostHook(const char* value, std::string& error) {
    std::string v = value;
    if (v == "none") hostHookKind = HostHook::None;
    else if (v == "pass") hostHookKind = HostHook::Pass;
    else if (v == "minus1") hostHookKind = HostHook::MinusOne;
    else {
        error = "expected none, pass or minus1";
        return false;
    }
    // The chain is set at once, replacing whatever hook it held; the plug-in's setEventHook then
    // gets this one back as the previous hook.
    host.hookChain = hostHookKind == HostHook::None ? nullptr : &simHostHook;
    return true;
}

// One fault at a time: a later --fault replaces the earlier.
bool applyFault(const char* value, std::string& error) {
    std::string v = value;
    if (v == "previous-hook") fault = Fault::PreviousHook;
    else if (v == "hook-context") fault = Fault::HookContext;
    else if (v == "record-buffer") fault = Fault::RecordBuffer;
    else {
        error = "expected previous-hook, hook-context or record-buffer";
        return false;
    }
    return true;
}

// Each option: its group, name, value placeholder, help text and the function applying the value.
const OptionDef options[] = {
    {OptionGroup::scripting, "--events", "LIST", "event codes to fire, e.g. 4098,-1,7181; the last one repeats (at most 100)",
     applyEvents},
    {OptionGroup::scripting, "--context", "N", "the value behind hookContext (default 1; 0 means no context)", applyContext},
    {OptionGroup::scripting, "--state-flags", "WORD", "the host's state flag word at start (default 0)", applyStateFlags},
    {OptionGroup::scripting, "--host-hook", "KIND", "a hook of the host's own before the plug-in's: none, pass, minus1",
     applyHostHook},
    {OptionGroup::faults, "--fault", "KIND",
     "hand the plug-in a bad pointer: previous-hook, hook-context (the event hook follows it), record-buffer "
     "(the documents' record buffer: the list dialog's procedure reads it)",
     applyFault},
};
OptionRegistration optionRegistration(options);

}  // namespace

// Non-null, the bad pointer, only under --fault record-buffer.
void* badRecordBuffer() { return fault == Fault::RecordBuffer ? badPointer : nullptr; }
