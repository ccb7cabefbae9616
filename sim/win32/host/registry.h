// The host's service registry: what HostCallback operation 2 answers, by
// number or by decorated name ("_messageBox@12"). The services come in
// tables, one for each group of services (services/serviceTables.h lists
// them); the running session's --without withholds numbers. The registry
// also gives each transcript line of a service its number (serviceLine).
// Needed by the driver, which installs the tables and hands the plug-in
// hostCallback, and by the x87 check, which names a service by its thunk.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "sim/win32/host/serviceDef.h"

// After each service table: its number of rows, in a section of the image of
// its own, whose sum the build holds to the thunks' count
// (host/checkServiceCount.py): more services than thunks do not build.
#define SERVICE_TABLE_ROWS(table) \
    [[gnu::section(".svcrows"), gnu::used]] const std::uint32_t table##Rows = sizeof(table) / sizeof(table[0])

// The services the host offers, installed once before the first session;
// false with one line when the tables give a number or name twice.
bool installServices(std::span<const std::span<const ServiceDef>> tables, std::string& error);
// The decorated name of the registered service at `index`, the thunk's.
const char* serviceName(std::size_t index);

// HostCallback: operation 2 with a number below 0x10000 or a name's address.
extern "C" std::uintptr_t __cdecl hostCallback(std::int32_t operation, std::uintptr_t argument);

// A service's transcript line, after the number of the service running
// (the innermost one the plug-in called): "52249 setEventHook(...) -> ...".
void serviceLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
