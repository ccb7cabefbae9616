// What the host shows and what it reads, shared by the host screen, the
// message box, the dialog runner and the document view. Each window is a
// layer drawn over the ones below it. With a terminal the layers are drawn
// and keys come from the keyboard; without one (--answer, --rows) nothing is
// drawn and keys come from --keys. The session's windows and its last event
// are the session's (FrontEndPart); the terminal is the process's. Needed by
// the driver, the interactive host and the services that show windows (the
// dialog runner, the document view, the boxes).
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sim/core/screen.h"
#include "sim/win32/host/session.h"

// A window of the front end, drawn over the ones below it.
using Layer = std::function<void(sim::Screen&)>;

// The front end's part of a session: its windows, the last event with what
// the hook chain made of it, and a key the terminal sent with Esc as one
// sequence, not taken yet.
struct FrontEndPart : SessionPart {
    struct Window {
        Layer draw;
        std::string keys;  // the keys it takes, for the bottom bar while it is on top
    };
    std::vector<Window> windows;
    struct EventNote {
        bool any = false;
        std::int16_t code = 0;
        std::int16_t result = 0;
    } lastEvent;
    std::uint16_t afterEscape = 0;
};
// The running session's.
FrontEndPart& frontEnd();

// A window on screen for the lifetime of the object, with the keys it takes.
struct LayerScope {
    explicit LayerScope(Layer layer, std::string keys = {});
    ~LayerScope();
    LayerScope(const LayerScope&) = delete;
    LayerScope& operator=(const LayerScope&) = delete;
};

// The keys of the window on top (for the bottom bar): the last one opened
// that says its keys.
const std::string& focusedKeys();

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

// Whose the keys pressed in a window are. The host's own screens take each
// key as a host event: it goes through the hook chain first and the host
// acts on the code the chain hands back. A box or a dialog takes its keys
// itself: they are no host events.
enum class KeysGo { toHost, toWindow };

// The next key (from the terminal, or from --keys without one), noted in the
// transcript; nothing once the keys have run out or the terminal is gone.
std::optional<std::uint16_t> nextKey(KeysGo where);

// Shows a window over the others until onKey says it is done, reading one
// key after another (nextKey); false when the keys ran out first. `shown`
// runs once the window is first drawn, before the first key.
bool showWindow(Layer draw, std::string keys, KeysGo where, const std::function<bool(std::uint16_t)>& onKey,
                const std::function<void()>& shown = {});

// From the start of the process: Ctrl-C (a SIGINT under Wine) ends any mode
// with "interrupted (Ctrl-C)" and status 130; Ctrl-Break or the console
// closing with status 143. The terminal is given back first.
void catchInterrupts();

// Fires an event that is no key (the host's own), noting it like a key.
std::int16_t fireHostEvent(std::int16_t code);
