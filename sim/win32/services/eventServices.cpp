// The event hook chain's services and the host state the plug-in's hook
// consults: setEventHook, hookContext, getStateFlags, setStateFlags.
#include <cstdint>
#include <string>

#include "sim/win32/host/registry.h"
#include "sim/win32/host/session.h"
#include "sim/win32/host/transcript.h"
#include "sim/win32/host/verifier.h"
#include "sim/win32/services/serviceTables.h"

namespace {

void* const badPointer = reinterpret_cast<void*>(badPointerAddress);

extern "C" HostEventHook __stdcall simSetEventHook(HostEventHook hook) {
    Session& s = session();
    HostEventHook previous = s.hookChain;
    if (s.options.badPointer == BadPointer::PreviousHook) previous = reinterpret_cast<HostEventHook>(badPointer);
    s.hookChain = hook;
    serviceLine("setEventHook(%s) -> %s", hexPointer(reinterpret_cast<void*>(hook)).c_str(),
                previous ? hexPointer(reinterpret_cast<void*>(previous)).c_str() : "null");
    return previous;
}

// Under --verify the value is handed out in a cell of its own that ends at
// an inaccessible page: a plug-in reading more than its 16 bits faults.
extern "C" std::int16_t* __stdcall simHookContext() {
    Session& s = session();
    std::int16_t* p = &s.contextValue;
    if (verifying() && !s.verifiedContext)
        s.verifiedContext = static_cast<std::int16_t*>(verifiedPiece(sizeof s.contextValue, "the hookContext value"));
    if (verifying() && s.verifiedContext) *(p = s.verifiedContext) = s.contextValue;
    if (s.options.badPointer == BadPointer::HookContext) p = static_cast<std::int16_t*>(badPointer);
    serviceLine("hookContext() -> %s (%d)", hexPointer(p).c_str(), p == badPointer ? 0 : s.contextValue);
    return p;
}

extern "C" std::int32_t __stdcall simGetStateFlags() {
    // Only the low half is defined: fill the upper half to show it is not read.
    std::uint16_t flags = session().stateFlags;
    serviceLine("getStateFlags() -> 0x%04X", flags);
    return static_cast<std::int32_t>(0xA5A50000u | flags);
}

extern "C" void __stdcall simSetStateFlags(std::int32_t mask, std::int32_t on) {
    std::uint16_t& flags = session().stateFlags;
    auto m = static_cast<std::uint16_t>(mask);
    flags = on ? (flags | m) : (flags & ~m);
    serviceLine("setStateFlags(0x%04X, %d) -> 0x%04X", m, on, flags);
}

const ServiceDef eventTable[] = {
    {52249, "_setEventHook@4", reinterpret_cast<void*>(&simSetEventHook)},
    {52267, "_hookContext@0", reinterpret_cast<void*>(&simHookContext)},
    {32300, "_getStateFlags@0", reinterpret_cast<void*>(&simGetStateFlags)},
    {32408, "_setStateFlags@8", reinterpret_cast<void*>(&simSetStateFlags)},
};
SERVICE_TABLE_ROWS(eventTable);

}  // namespace

std::span<const ServiceDef> eventServices() { return eventTable; }
