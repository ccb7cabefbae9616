// The host's x87 state: the control word its code relies on (--fpu-control,
// by default 0x027F, what Windows gives a program), in force whenever the
// host calls into the plug-in and whenever its services run, and the check
// that every call into the plug-in gives that state back. Needed by the
// calls into the plug-in (pluginCall.cpp) and the registry, which hands out
// each service through its thunk.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "sim/win32/host/options.h"

// The session's word and host code (--fpu-control, --fpu-host-code), set
// when it starts, and the thunks' bookkeeping cleared.
void beginX87Session(const SessionOptions& options);
std::uint16_t hostControlWord();

// The address HostCallback hands out for the registered service at `index`:
// a thunk that runs the service under the host's word and gives the
// caller's word and exception flags back (sim/win32/host/serviceWord.S).
void* serviceThunk(std::size_t index, void* service);

// The x87 environment as fnstenv writes it in 32-bit protected mode. The
// plug-in has a record of the same layout (frame/processorState.h); this one
// is the host's own on purpose: the check shares nothing with what it checks.
struct X87Environment {
    std::uint16_t control, unused0;
    std::uint16_t status, unused1;
    std::uint16_t tags, unused2;
    std::uint32_t instructionOffset;
    std::uint16_t instructionSelector, opcode;
    std::uint32_t operandOffset;
    std::uint16_t operandSelector, unused3;
};
static_assert(sizeof(X87Environment) == 28);

// One call into the plug-in: the caller's own state, kept; the state the
// plug-in is called in (the host's word, the inexact flag that a host's own
// arithmetic leaves set unless --fpu-host-code clears it, an empty register
// stack); the services' nesting; what the host's code held around the call.
struct PluginCallState {
    X87Environment caller;
    X87Environment given;
    std::uint32_t serviceDepth;
    std::uint16_t outerCodeWord;
    std::uint8_t outerCodeRaised;
};

// Saves the caller's state and sets the one the plug-in is called in.
void enterPluginCall(PluginCallState& state);
// What the plug-in changed in the state it was given (empty: nothing), as
// the unit holds it after the call's return or, faulted, after the unwind
// from its fault (the word then seen is kept for the end report, and the
// services' nesting is put back); then the caller's state is back.
std::string leavePluginCall(const PluginCallState& state, bool faulted);
// After a fault, before leavePluginCall: the host service that was running
// when it came (the innermost one the plug-in called), or null.
const char* serviceRunning(const PluginCallState& state);
// The registry's index of the service running now (the innermost one the
// plug-in called); past the end when none runs.
std::size_t innermostService();

// ", x87 control word 0x027F", and after a recovered fault ", x87 after
// fault 0x027F": the end report's part.
std::string x87ReportText();
