// The host's services, one table for each group, in the order the registry
// takes them. A new service is a row in its group's table (a new group, a
// table here too); the registry gives each row's transcript lines the row's
// number. Needed by the driver, which installs them.
#pragma once
#include <span>

#include "sim/win32/host/registry.h"

std::span<const ServiceDef> dialogServices();  // runDialog and what dialogs call
std::span<const ServiceDef> eventServices();   // the event hook chain and the host's state
std::span<const ServiceDef> frameServices();   // build stamps and the error box
std::span<const ServiceDef> ledgerServices();  // tables, scans, dates, money, memory
std::span<const ServiceDef> messageBoxServices();
std::span<const ServiceDef> osServices();  // behind the plug-in's operating-system binding

// Every table, in the registry's order.
inline std::span<const std::span<const ServiceDef>> hostServiceTables() {
    static const std::span<const ServiceDef> tables[] = {osServices(),    messageBoxServices(), ledgerServices(),
                                                         frameServices(), eventServices(),      dialogServices()};
    return tables;
}
