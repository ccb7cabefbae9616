// The plug-in as the host loads it: the DLL loaded and its entry found by
// ordinal, the load and unload calls with the host's name buffer, the
// module freed; and its version, read from its version resource without
// running it. Needed by the driver.
#pragma once
#include <cstdint>
#include <string>

// Loads the session's plug-in, or says why it cannot be loaded.
bool loadPlugin(std::string& error);
// The load call (pluginEntry with the host's callback), with or without a
// name buffer; returns what the plug-in answered.
std::int32_t loadCall(bool withName);
// The unload call (pluginEntry with a null callback).
void unloadCall();
// The unload call, then the module freed.
void unload();
// After a fault in the plug-in: the module freed without the unload call,
// its state not to be trusted.
void freeAfterFault();

// --version: the simulator's version and the plug-in's; the exit status.
int printVersion(const std::string& pluginPath);
