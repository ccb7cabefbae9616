// The console the interactive host runs in: the whole screen written from a
// sim::Screen, and keys read as PC keyboard codes. Under Wine in a Unix
// terminal the console is Wine's own, which turns both into the terminal's
// escape sequences.
#pragma once
#include <cstdint>

#include "sim/core/screen.h"

// Takes the console over: no echo, no line input, cursor hidden. False when
// standard input or output is no console.
bool openTerminal();
// Gives the console back, cleared, with the cursor shown.
void closeTerminal();
// The visible window's size in columns and lines.
sim::Screen blankTerminalScreen();
void presentScreen(const sim::Screen& screen);
// What the user did: pressed a key the host knows (modifier keys alone and
// keys it does not know are skipped), changed the terminal's size, or pressed
// Ctrl-C; or the terminal is gone (its console fails, or the terminal in
// between has ended).
struct TerminalInput {
    enum Kind { key, resized, interrupted, gone } kind;
    std::uint16_t code;  // the key's PC keyboard code
    // With Alt: a terminal sends Esc and the key typed right after it so.
    bool withAlt;
};
TerminalInput readTerminalInput();
