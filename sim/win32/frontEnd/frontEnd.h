// What the host shows and what it reads, shared by the host screen, the
// message box, the dialog runner and the document view. Each window is a
// layer drawn over the ones below it. With a terminal the layers are drawn
// and keys come from the keyboard; without one (--answer, --rows) nothing is
// drawn and keys come from --keys. The session's windows and its last event
// are the session's (Session::layers, Session::lastEvent); the terminal is
// the process's. Needed by the driver, the interactive host and the services
// that show windows (the dialog runner, the document view, the boxes).
#pragma once
#include <cstdint>
#include <functional>
#include <optional>

#include "sim/core/screen.h"
#include "sim/win32/host/session.h"

// A window on screen for the lifetime of the object.
struct LayerScope {
    explicit LayerScope(Layer layer);
    ~LayerScope();
    LayerScope(const LayerScope&) = delete;
    LayerScope& operator=(const LayerScope&) = delete;
};

// Interactive mode: takes the console over; false when there is no console
// to take. Until it is given back, standard error is held (it would be drawn
// over), and Ctrl-C gives the console back, says the host was interrupted
// and ends the process with status 130.
bool openFrontEnd();
// Gives the console back and writes what standard error held, so that the
// reason a session ended stays on the terminal. Does nothing when closed.
void closeFrontEnd();
bool frontEndInteractive();

// Draws every layer and shows the result (nothing without a terminal). A
// screen smaller than the host's windows shows only a line saying how large
// it must be.
void refreshScreen();

// The next key, fired as a host event through the hook chain; returns the
// code the chain hands back, which the host then acts on. Nothing once the
// scripted keys have run out.
std::optional<std::uint16_t> nextKey();

// The next key for a window that is not the host's (the operating system's
// box): read from the terminal, not fired as a host event.
std::optional<std::uint16_t> nextKeyUnfired();

// From the start of the process: Ctrl-C (a SIGINT under Wine) ends any mode
// with "interrupted (Ctrl-C)" and status 130; Ctrl-Break or the console
// closing with status 143. The terminal is given back first.
void catchInterrupts();

// Fires an event that is no key (the host's own), noting it like a key.
std::int16_t fireHostEvent(std::int16_t code);
