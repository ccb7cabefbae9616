// The operating system's message boxes that the plug-in shows (the
// missing-service report, the delay-load failure). Headless Wine cannot show
// them, so before the plug-in is loaded USER32's MessageBoxA is sent to a
// stand-in that prints the box on standard error and answers from
// --box-answers, or passes it on to the platform's box; where that box
// fails (no display), the interactive host draws it in the terminal. Needed
// by the driver, which sends the boxes there when a session starts.
#pragma once
#include <string>

// False with a one-line message when MessageBoxA cannot be patched.
bool sendBoxesToStandIn(std::string& error);
