// The host's tables as the ledger services serve them, for the host's own
// screens: the counterparty list and the document view; and what the
// plug-in left of them, for the session's end report.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "sim/core/tables.h"

// Reads and checks the ledger the current session's options name (--ledger,
// else the sample) and keeps it for that session: every session's ledger is
// checked before the first runs. False with a one-line message.
bool checkLedger(std::string& error);
// The session's --ledger as given; empty for the sample.
const std::string& ledgerFile();

// Null before the ledger is read.
const sim::HostTables* hostTables();
// The day todayDate reports.
std::int32_t hostToday();
// Blocks of the host's memory the plug-in holds, scans it has not ended.
std::size_t hostBlocksHeld();
std::size_t hostScansOpen();
