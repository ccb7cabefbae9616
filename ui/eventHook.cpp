// The event hook: passes every event down the host's chain and asks the
// one-shot question on the first event that may show it.
#include "ui/eventHook.h"

#include "binding/nullReturns.h"
#include "frame/processorState.h"
#include "receivables/itemStore.h"
#include "ui/listDialog.h"

constinit EventHookState eventHookState{};

namespace {

// "Czy chcesz zobaczyć listę niezapłaconych faktur?" in the Mazovia code page.
constexpr char questionCaption[] = "Uwaga";
constexpr char questionText[] =
    "Czy chcesz zobaczy\x8D list\x91 niezap\x92" "aconych faktur?";

}  // namespace

void installEventHook() {
    // A repeated load call must not chain the hook behind itself.
    if (eventHookState.eventHookInstalled) return;
    // Installed once setEventHook has returned: a fault in the host's code
    // there, which the host unwinds, leaves a later load call to install it.
    eventHookState.previousEventHook = setEventHook(eventHook);
    eventHookState.eventHookInstalled = true;
}

namespace {

KORV_NOINLINE std::int32_t handleEvent(std::int32_t code) {
    EventHookState& state = eventHookState;
    if (state.previousEventHook) code = callHostHook(state.previousEventHook, code);
    auto event = static_cast<std::int16_t>(code);

    if (!state.promptPending) return code;
    const std::int16_t* context = hookContext();
    if (!context || *context == 0) return code;  // no host context: not now
    if (event == eventCodeIdle || event == eventCodeNone) return code;

    state.promptPending = 0;  // before anything shows: never asked twice, not even nested
    std::int32_t savedBit = getStateFlags() & promptStateBit;
    // A host without getStateFlags tells nothing about the bit: leave the
    // flags alone rather than clear a bit the host had set.
    bool touchFlags = !savedBit && !hostServiceIgnored(getStateFlagsNumber);
    if (touchFlags) setStateFlags(promptStateBit, 1);
    state.listSelectionCell = 0;
    auto answer = static_cast<std::int16_t>(messageBox(questionCaption, questionText, questionStyle));
    if (answer == answerYes)
        runDialog(listDialogDescription.data(), listDialogNumber, &state.listSelectionCell, listDialogProc,
                  listRowText);
    if (touchFlags) setStateFlags(promptStateBit, 0);
    releaseItems();
    return code;
}

}  // namespace

extern "C" std::int32_t HOST_STDCALL eventHook(std::int32_t code) {
    PluginFpuScope fpu;
    return handleEvent(code);
}
