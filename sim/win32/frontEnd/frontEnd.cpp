// The front end's windows, keys and interrupts (frontEnd.h).
#include "sim/win32/frontEnd/frontEnd.h"

#include <windows.h>

#include <string>
#include <vector>

#include "sim/core/hostScreen.h"
#include "sim/core/keys.h"
#include "sim/win32/frontEnd/terminal.h"
#include "sim/win32/host/console.h"
#include "sim/win32/host/exitStatus.h"
#include "sim/win32/host/pluginCall.h"
#include "sim/win32/host/transcript.h"

namespace {

bool terminalOpen;
// Ctrl-C arrives on a thread of its own; the screen is drawn by one thread at a time.
CRITICAL_SECTION screenLock;
INIT_ONCE screenLockMade = INIT_ONCE_STATIC_INIT;

BOOL CALLBACK makeScreenLock(INIT_ONCE*, void*, void**) {
    InitializeCriticalSection(&screenLock);
    return TRUE;
}

struct ScreenLock {
    ScreenLock() {
        InitOnceExecuteOnce(&screenLockMade, makeScreenLock, nullptr, nullptr);
        EnterCriticalSection(&screenLock);
    }
    ~ScreenLock() { LeaveCriticalSection(&screenLock); }
};

[[noreturn]] void interrupt(int status = exitInterrupted) {
    // One interrupt ends the process: a second one waits for the first.
    static LONG ending = 0;
    if (InterlockedExchange(&ending, 1)) for (;;) Sleep(INFINITE);
    // The main thread may be writing: the transcript's last line is this one.
    endTranscript(status == exitInterrupted ? "interrupted" : "terminated");
    ScreenLock lock;  // never left: no frame is drawn after this
    if (terminalOpen) {
        closeTerminal();
        terminalOpen = false;
    }
    // TerminateProcess runs no exit handlers: what waits is written first.
    lastWords(status == exitInterrupted ? "vantreo-sim: interrupted (Ctrl-C)\n" : "vantreo-sim: terminated\n");
    // The plug-in may be in the middle of a call: its detach code must not run.
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
    for (;;) Sleep(INFINITE);
}

BOOL WINAPI onControl(DWORD event) {
    if (event == CTRL_C_EVENT) interrupt(exitInterrupted);
    if (event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT) interrupt(exitTerminated);
    return FALSE;
}

// A key from the terminal: a resized terminal is redrawn, and keys pressed
// while the screen is too small for the host are not taken. Nothing once the
// terminal is gone: every window then closes as when scripted keys run out.
// A terminal sends Esc and a key typed right after it as one sequence, which
// reads as Alt and the key; the host has no Alt keys, so it takes them apart
// again.
std::optional<std::uint16_t> terminalKey() {
    std::uint16_t& afterEscape = frontEnd().afterEscape;
    if (std::uint16_t pending = afterEscape) {
        afterEscape = 0;
        return pending;
    }
    for (;;) {
        TerminalInput in = readTerminalInput();
        if (in.kind == TerminalInput::interrupted) interrupt();
        if (in.kind == TerminalInput::gone) return std::nullopt;
        if (in.kind == TerminalInput::resized) {
            refreshScreen();
            continue;
        }
        if (sim::screenTooSmall(blankTerminalScreen())) continue;
        if (in.withAlt) {
            afterEscape = in.code;
            return sim::pcKey::escape;
        }
        return in.code;
    }
}

}  // namespace

FrontEndPart& frontEnd() { return session().part<FrontEndPart>(); }

// A fault in plug-in code skips the destructors of the windows open at the
// time; they go with the session.
LayerScope::LayerScope(Layer layer, std::string keys) {
    frontEnd().windows.push_back({std::move(layer), std::move(keys)});
}
LayerScope::~LayerScope() {
    auto& windows = frontEnd().windows;
    if (!windows.empty()) windows.pop_back();
}

const std::string& focusedKeys() {
    static const std::string none;
    const auto& windows = frontEnd().windows;
    for (auto w = windows.rbegin(); w != windows.rend(); ++w)
        if (!w->keys.empty()) return w->keys;
    return none;
}

bool openFrontEnd() {
    if (terminalOpen) return true;
    terminalOpen = openTerminal();
    if (!terminalOpen) return false;
    holdErrors();
    return true;
}

void closeFrontEnd() {
    if (!terminalOpen) return;
    closeTerminal();
    terminalOpen = false;
    releaseErrors();
}

bool frontEndInteractive() { return terminalOpen; }

void catchInterrupts() {
    // A process started without Ctrl-C (CREATE_NEW_PROCESS_GROUP) takes it again.
    SetConsoleCtrlHandler(nullptr, FALSE);
    SetConsoleCtrlHandler(onControl, TRUE);
}

void refreshScreen() {
    if (!terminalOpen) return;
    ScreenLock lock;
    sim::Screen screen = blankTerminalScreen();
    if (sim::screenTooSmall(screen)) {
        sim::drawSizeNotice(screen);
    } else {
        for (const FrontEndPart::Window& window : frontEnd().windows) window.draw(screen);
    }
    presentScreen(screen);
}

std::int16_t fireHostEvent(std::int16_t code) {
    std::int16_t result = static_cast<std::int16_t>(fireEvent(code));
    frontEnd().lastEvent = {true, code, result};
    return result;
}

std::optional<std::uint16_t> nextKey(KeysGo where) {
    std::uint16_t key;
    if (terminalOpen) {
        flushOutput();
        std::optional<std::uint16_t> read = terminalKey();
        if (!read) return std::nullopt;
        key = *read;
    } else {
        auto& keys = session().keys;
        if (keys.empty()) return std::nullopt;
        key = keys.front();
        keys.pop_front();
    }
    transcript("key %s", sim::pcKey::nameOf(key).c_str());
    if (where == KeysGo::toWindow) return key;
    return static_cast<std::uint16_t>(fireHostEvent(static_cast<std::int16_t>(key)));
}

bool showWindow(Layer draw, std::string keys, KeysGo where, const std::function<bool(std::uint16_t)>& onKey,
                const std::function<void()>& shown) {
    LayerScope window(std::move(draw), std::move(keys));
    if (shown) {
        refreshScreen();
        shown();
    }
    for (;;) {
        refreshScreen();
        std::optional<std::uint16_t> key = nextKey(where);
        if (!key) return false;
        if (onKey(*key)) return true;
    }
}
