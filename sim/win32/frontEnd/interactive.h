// The interactive host: its screens in the terminal, and the boxes it draws
// there. Needed by the driver (the main job with a terminal) and by the
// services that show a box (the host's message box, the operating system's).
#pragma once
#include <cstdint>

// The interactive host screen; the front end is open (openFrontEnd).
// Returns the session's exit status.
int runInteractive();
// The host's message box drawn in the terminal; returns the answer code.
std::int32_t interactiveMessageBox(const char* caption, const char* text, std::uint32_t style);
// The operating system's box drawn in the terminal, for a platform that
// cannot show it; returns the platform's answer (0 without a terminal).
std::int32_t interactiveSystemBox(const char* caption, const char* text, std::uint32_t style);
