/*
 * Implements the host's user-interface services as C functions over one UiHost. Each service
 * appends its call to calls, then does what the test asked of that UiHost. It either runs a test's
 * callback at the point the real host would run code, or answers a value set in the UiHost.
 * UiScope clears the UiHost and the plug-in's event hook cells on entry and on exit, so nothing
 * carries from test to test.
 */
#include "tests/support/uiHost.h"

#include <cstdio>
#include <cstring>

#include "binding/nullReturns.h"
#include "sim/core/codepage.h"
#include "ui/eventHook.h"

namespace testHost {
namespace {

// The one UiHost every service reads and writes; ui() hands it to tests.
UiHost current;

// Upper-case hex with a 0x prefix: 0x5001 gives "0x5001"; 16 bytes hold "0xFFFFFFFF" with its
// terminator.
std::string hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}


}  // namespace

UiHost& ui() { return current; }

UiScope::UiScope() {
    // Resets the hook cells too, which the plug-in's hook code reads.
    current = UiHost{};
    eventHookState = EventHookState{};
}

UiScope::~UiScope() {
    current = UiHost{};
    eventHookState = EventHookState{};
}

}  // namespace testHost

using testHost::ui;

// Texts are recorded in UTF-8, so that tests compare them with the Polish
// letters they mean rather than with Mazovia bytes.
extern "C" {

// Ignores every argument; only the record tells a test it was called.
std::int32_t startProcess(const char*, char*, void*, void*, std::int32_t, std::uint32_t, void*, const char*,
                          void*, void*) {
    ui().calls.push_back("startProcess");
    return 0;
}
std::uint32_t buildStamp(const char*) { return 0xFFFFFFFFu; }
void showError(const char* text) { ui().calls.push_back("showError(" + sim::mazoviaToUtf8(text) + ")"); }

std::int32_t messageBox(const char* caption, const char* text, std::uint32_t style) {
    ui().calls.push_back("messageBox(" + sim::mazoviaToUtf8(caption) + ", " + sim::mazoviaToUtf8(text) + ", " +
                         testHost::hex(style) + ")");
    // The callback runs before the answer, as if the box were still open.
    if (ui().duringMessageBox) ui().duringMessageBox();
    return ui().messageBoxAnswer;
}

void runDialog(const void* description, std::int32_t dialogNumber, std::int16_t* cell, DialogProc dialogProc,
               RowTextProc rowProc) {
    ui().calls.push_back("runDialog(" + std::to_string(dialogNumber) + ")");
    if (ui().dialog) ui().dialog(description, cell, dialogProc, rowProc);
}

void setBusy(std::int32_t zero, std::int32_t mask, std::int32_t on) {
    ui().calls.push_back("setBusy(" + std::to_string(zero) + ", " + std::to_string(mask) + ", " +
                         std::to_string(on) + ")");
}

// cell must point to writable storage; it gets the test's selection.
void listSelection(std::int16_t* cell, std::int32_t one) {
    ui().calls.push_back("listSelection(" + std::to_string(one) + ")");
    *cell = ui().selection;
}

void showDocument(std::int32_t viewKind, std::int32_t zero, std::uint32_t viewRef, std::uint32_t documentId) {
    ui().calls.push_back("showDocument(" + std::to_string(viewKind) + ", " + std::to_string(zero) + ", " +
                         std::to_string(viewRef) + ", " + std::to_string(documentId) + ")");
    if (ui().duringShowDocument) ui().duringShowDocument();
}

void convertText(char* destination, const char* source, std::int32_t, std::int32_t) {
    // strcpy needs buffers that do not overlap, so the copy is skipped when source and destination
    // are one buffer.
    if (destination != source) std::strcpy(destination, source);
}

EventHook setEventHook(EventHook hook) {
    ui().calls.push_back("setEventHook");
    // Runs before the swap, so the callback sees the old chain.
    if (ui().duringSetEventHook) ui().duringSetEventHook();
    EventHook previous = ui().chain;
    ui().chain = hook;
    // The caller keeps the previous hook to chain to it.
    return previous;
}

std::int16_t* hookContext() {
    ui().calls.push_back("hookContext");
    // context lives in the static UiHost, so its address stays valid for the caller.
    return ui().nullContext ? nullptr : &ui().context;
}

std::int32_t getStateFlags() {
    ui().calls.push_back("getStateFlags");
    if (hostServiceIgnored(32300)) return 0;  // the null return after Ignore
    // Only the low half is defined.
    return static_cast<std::int32_t>(0x5A5A0000u | ui().stateFlags);
}

void setStateFlags(std::int32_t mask, std::int32_t on) {
    ui().calls.push_back("setStateFlags(" + testHost::hex(static_cast<std::uint32_t>(mask)) + ", " +
                         std::to_string(on) + ")");
    auto m = static_cast<std::uint16_t>(mask);
    // The mask is cut to 16 bits; on sets its bits, 0 clears them: flags 0x0003 with mask 0x0002
    // and on 0 give 0x0001.
    ui().stateFlags = static_cast<std::uint16_t>(on ? ui().stateFlags | m : ui().stateFlags & ~m);
    if (ui().duringSetStateFlags) ui().duringSetStateFlags();
}

}  // extern "C"

bool hostServiceIgnored(std::uint16_t number) {
    // A linear search; a number listed twice still answers true.
    for (std::uint16_t ignored : ui().ignored)
        if (ignored == number) return true;
    return false;
}
