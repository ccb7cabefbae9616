// The x87 state the plug-in computes in, and the host's, which it gives back.
//
// The plug-in's arithmetic runs on the x87 unit (no SSE: any i686 runs it),
// whose results depend on the control word in force. The host may leave any:
// 24-bit precision, 64-bit precision, exceptions unmasked. So every entry the
// host calls (pluginEntry, eventHook, listDialogProc, listRowText) saves the
// host's environment, computes under the plug-in's own word (53-bit precision,
// rounding to nearest, every exception masked: doubles, and never a trap) and
// gives the host's environment back on the way out: its control word, its
// exception flags as they were, an empty register stack.
//
// Calls out to host code (the host services through frame/hostCalls.S, the
// previous event hook, the host's callback) run under the host's own
// environment again, as if the host had called its code itself; the plug-in's
// flags are cleared before, so nothing of the plug-in's is pending there, and
// its word is set again after.
//
// An entry left by an exception instead of a return (a fault that the host's
// handler unwinds through the system's unwind) gives the host its state back
// too: each entry registers an unwind-only exception handler
// (pluginFpuUnwind) that catches nothing, and on the unwind restores what the
// return would have and takes the entry off the nesting. After a fault in the
// plug-in's own code it first ends the scans the entry began and did not end
// (their states lie in the stack the unwind gives up); after a fault in host
// code it calls no host service.
//
// 53-bit precision rounds every result as a double does, but a register keeps
// the x87's wider exponent: a sum beyond ±1.8e308 stays finite until it is
// stored. storedDouble() is that store; the computation passes every result
// through it, so that what it compares, adds on and keeps is the double.
#pragma once
#include <cstdint>

#include "frame/hostCallback.h"
#include "frame/hostServices.h"

// Windows' initial word: 53-bit precision, nearest, all six exceptions masked.
inline constexpr std::uint16_t pluginControlWord = 0x027F;

#if defined(_WIN32) && defined(__i386__)

#include <cstddef>

// The x87 environment as fnstenv writes it in 32-bit protected mode.
struct X87Environment {
    std::uint16_t control, unused0;
    std::uint16_t status, unused1;
    std::uint16_t tags, unused2;
    std::uint32_t instructionOffset;
    std::uint16_t instructionSelector, opcode;
    std::uint32_t operandOffset;
    std::uint16_t operandSelector, unused3;
};

// An exception registration as the system walks it from fs:0.
struct UnwindRegistration {
    UnwindRegistration* previous;
    void* handler;
};

// A host scan that an entry began and has not ended (receivables/tableScan.h
// keeps one in each scan), on the entry's list, the latest first.
struct EntryScan {
    EntryScan* earlier;  // the scan begun before it in the same entry, still open
    void* state;         // the scan state, scanEnd's argument
};

// One entry's record of the host's state; frame/hostCalls.S reads it.
struct HostFpuFrame {
    X87Environment host;        // the host's environment, kept current across host calls
    void* hostCallReturn;       // the plug-in's return address while a host call is out; else null
    HostFpuFrame* outer;        // the entry this one is nested in (runDialog's procedures)
    std::uint32_t hostCallEbx;  // the plug-in's EBX while a host call is out
    UnwindRegistration unwind;  // on the fs:0 chain while the entry runs
    EntryScan* scans;           // the scans it began and has not ended
};
static_assert(sizeof(X87Environment) == 28);
static_assert(offsetof(X87Environment, tags) == 8 && offsetof(X87Environment, instructionOffset) == 12 &&
              offsetof(X87Environment, instructionSelector) == 16 &&
              offsetof(X87Environment, operandOffset) == 20 && offsetof(X87Environment, operandSelector) == 24,
              "fnstenv's layout");
static_assert(offsetof(HostFpuFrame, host) == 0, "hostCalls.S: the environment at 0");
static_assert(offsetof(HostFpuFrame, hostCallReturn) == 28, "hostCalls.S: the return address at 28");
static_assert(offsetof(HostFpuFrame, hostCallEbx) == 36, "hostCalls.S: EBX at 36");
static_assert(sizeof(HostFpuFrame::hostCallEbx) == 4, "hostCalls.S: EBX is stored whole");
static_assert(offsetof(X87Environment, status) == 4, "hostCalls.S: the status word at 4");
static_assert(offsetof(HostFpuFrame, unwind) == 40, "pluginFpuUnwind: the frame 40 bytes before its registration");
static_assert(offsetof(UnwindRegistration, handler) == 4, "the system reads the handler at 4");

extern "C" {
// The innermost entry's frame; null outside every entry.
extern HostFpuFrame* hostFpuFrame;
// The previous hook of the host's chain, called under the host's state.
std::int32_t HOST_STDCALL callHostHook(EventHook hook, std::int32_t code);
// The host's callback (hostCallback), called under the host's state.
std::uintptr_t HOST_CDECL callHostCallback(std::int32_t operation, std::uintptr_t service);
// The entries' exception handler (an EXCEPTION_ROUTINE): on an unwind it
// gives the host its state back and takes the entry off the nesting; it
// handles no exception.
int __cdecl pluginFpuUnwind(void* record, void* registration, void* context, void* dispatcher);
}

// The host's state back when an entry is left, by its return or by an unwind.
inline void leaveHostFpuFrame(HostFpuFrame& frame) {
    hostFpuFrame = frame.outer;
    if (frame.hostCallReturn) {
        // A fault in host code: the unit holds the host's own state as its
        // code left it, which an unwind keeps; only the host's flags that
        // the frame held meanwhile (hostCalls.S) go back into it.
        X87Environment now;
        __asm__ volatile("fnstenv %0" : "=m"(now) : : "memory");
        now.status = static_cast<std::uint16_t>(now.status | (frame.host.status & 0x7F));
        __asm__ volatile("fldenv %0" : : "m"(now) : "memory");
        return;
    }
    frame.host.tags = 0xFFFF;  // the register stack empty, as calls leave it
    __asm__ volatile("fnclex\n\tfldenv %0" : : "m"(frame.host) : "memory");
}

// An entry's scope: the host's environment saved, the plug-in's word set and
// the unwind registration put on the chain on construction; the host's
// environment back and the registration off the chain on destruction, or
// (pluginFpuUnwind) when an exception's unwind passes the entry. The entry's
// work must be a call that is not inlined, so that no arithmetic of it can be
// moved before or after the switch.
class PluginFpuScope {
public:
    PluginFpuScope() {
        // fnstenv and fnclex do not wait: a host's pending exception is kept
        // in the saved environment, not raised here.
        __asm__ volatile("fnstenv %0\n\tfnclex\n\tfldcw %1"
                         : "=m"(frame_.host)
                         : "m"(pluginControlWord)
                         : "memory");
        frame_.hostCallReturn = nullptr;
        frame_.scans = nullptr;
        // A live outer entry's frame lies above this one on the stack; one at
        // or below it was abandoned by host code that left it without the
        // system's unwind.
        bool outerLive = reinterpret_cast<std::uintptr_t>(hostFpuFrame) > reinterpret_cast<std::uintptr_t>(&frame_);
        frame_.outer = outerLive ? hostFpuFrame : nullptr;
        frame_.unwind.handler = reinterpret_cast<void*>(&pluginFpuUnwind);
        __asm__ volatile("movl %%fs:0, %0" : "=r"(frame_.unwind.previous));
        hostFpuFrame = &frame_;
        __asm__ volatile("movl %0, %%fs:0" : : "r"(&frame_.unwind) : "memory");
    }
    ~PluginFpuScope() {
        leaveHostFpuFrame(frame_);
        __asm__ volatile("movl %0, %%fs:0" : : "r"(frame_.unwind.previous) : "memory");
    }
    PluginFpuScope(const PluginFpuScope&) = delete;
    PluginFpuScope& operator=(const PluginFpuScope&) = delete;

private:
    HostFpuFrame frame_;
};

// A scan begun (scanBegin has returned) and ended, kept on the innermost
// entry's list in between. Outside every entry nothing is kept. Scans end in
// the opposite order of their beginning, in the entry that began them: the
// one ended is the list's first.
inline void noteScanBegun(EntryScan& scan, void* state) {
    scan.state = state;
    if (HostFpuFrame* frame = hostFpuFrame) {
        scan.earlier = frame->scans;
        frame->scans = &scan;
    }
}
inline void noteScanEnded(EntryScan& scan) {
    if (HostFpuFrame* frame = hostFpuFrame) frame->scans = scan.earlier;
}

// The double that memory holds of an x87 result: beyond the double's range,
// ±infinity, as in IEEE double arithmetic.
inline double storedDouble(double value) {
    __asm__("" : "+m"(value));
    return value;
}

#define KORV_NOINLINE __attribute__((noinline))

#else

// Natively (x86-64) double arithmetic is SSE's: nothing to switch or store,
// and no entry is left by an unwind.
struct PluginFpuScope {
    PluginFpuScope() {}
};
struct EntryScan {};
inline void noteScanBegun(EntryScan&, void*) {}
inline void noteScanEnded(EntryScan&) {}
inline double storedDouble(double value) { return value; }
inline std::int32_t callHostHook(EventHook hook, std::int32_t code) { return hook(code); }
inline std::uintptr_t callHostCallback(std::int32_t operation, std::uintptr_t service) {
    return hostCallback(operation, service);
}
#define KORV_NOINLINE

#endif
