// The plug-in's place in the host's event hook chain, and the one-shot prompt.
#pragma once
#include <cstdint>

#include "frame/hostServices.h"
#include "frame/startedParts.h"

// The hook's state for one module life, changed only by installEventHook and
// eventHook. A fresh load's is EventHookState{}, which a test assigns.
struct EventHookState {
    EventHook previousEventHook;      // the hook behind this one in the host's chain, or null
    std::int32_t promptPending = 1;   // 1 until the question is first asked; never 1 again
    std::int16_t listSelectionCell;   // runDialog's selection cell, 0 before each question
    // Set once the host's setEventHook has returned to installEventHook: the
    // hook goes into the chain once per module life, so that a repeated load
    // call cannot make it its own previous hook.
    bool eventHookInstalled;
};
extern EventHookState eventHookState;

extern "C" std::int32_t HOST_STDCALL eventHook(std::int32_t code);

inline constexpr std::int16_t eventCodeIdle = 4098;
inline constexpr std::int16_t eventCodeNone = -1;
inline constexpr std::uint32_t questionStyle = 0x30009;
inline constexpr std::int16_t answerYes = 20481;
inline constexpr std::int32_t promptStateBit = 0x8000;
inline constexpr std::uint16_t getStateFlagsNumber = 32300;
inline constexpr std::int32_t listDialogNumber = 1001;
