// Calls from the host into the plug-in, under the host's fault handling and
// its x87 check, and the event hook chain the host fires its events through.
// Needed by everything that calls the plug-in: the entry calls (plugin.cpp),
// the dialog runner, the front end's keys and the scripted main job.
#pragma once
#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

#include "sim/win32/host/options.h"

inline constexpr std::uint32_t questionStyle = 0x30009;
inline constexpr std::int32_t answerYesCode = 0x5001;
inline constexpr std::int32_t answerNoCode = 0x5002;
inline constexpr int maxScriptedEvents = 100;

// Calls into the plug-in under the host's fault handling. A fault is reported
// on standard error in one line and, as a host does by default, ends the
// session with exit status 5: only the outermost call is guarded, so a fault
// in a nested call (a dialog procedure inside runDialog inside the event
// hook) unwinds to the outermost one. With --on-fault continue every call is
// guarded on its own, a fault abandons just that call (its results stay as
// they were before it) and the host goes on; the session then exits with 5.
// A fault in the simulator's own code (a host service the plug-in called)
// is not the plug-in's: it is named as the simulator's, with the service,
// and ends the session with status 7 whatever --on-fault says.
void callPlugin(const char* what, const std::function<void()>& call);
// "exception 0xC000008F at 0x004015EE (vantreo-sim.exe+0x15EE)"
std::string simulatorFaultText(DWORD code, const void* address);

using HostEventHook = std::int32_t(__stdcall*)(std::int32_t);
// The hook of the host's own that --host-hook puts in the chain before the
// plug-in's; null for none.
HostEventHook hostsOwnHook(HostHook kind);

// Passes one event through the hook chain; returns the resulting code.
std::int32_t fireEvent(std::int16_t code);

// The main job without a terminal: fire events until the question comes.
void runScripted();
