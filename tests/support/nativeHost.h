// The native stand-in for the host behind frame/hostServices.h: every ledger
// service is a plain function that forwards to the LedgerHost installed for
// the test, so the plug-in's own code runs unchanged against it. The
// user-interface services are in uiHost.h.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "sim/core/ledgerHost.h"

namespace testHost {

// Installs a host for the lifetime of the object; services called without
// one abort the test program.
class Installed {
public:
    explicit Installed(sim::LedgerHost& host);
    ~Installed();
    Installed(const Installed&) = delete;
    Installed& operator=(const Installed&) = delete;

private:
    sim::LedgerHost* previous_;
};

sim::LedgerHost& host();

// What roundAmount answers for an amount that is no number: the ledger host's
// own rounding (which keeps it no number) unless a test sets another answer,
// as a host in the field may give.
void setNanRounding(const double* answer);

// Services that fill their buffer to its last byte, as their contract
// allows: the text the host model writes, then blanks up to the buffer's end
// and no terminator; compareDates then reads its texts to their
// terminators, as a host may. A set of bits; 0 (the host model's texts) unless a test
// sets it, and again when a host is uninstalled.
enum FullBuffer : unsigned { fullTodayDate = 1, fullDataFileName = 2, fullFormatDate = 4 };
extern unsigned fullBuffers;
// The shortest text compareDates was handed in the buffer todayDate last
// filled: the plug-in may cut the host's text only at the buffer's end.
extern std::string todayCompared;

// The upper half the host leaves in its answers to table 35's scanBegin and
// scanNext, where only the low half is defined; 0 (answers as the host model
// gives them) unless a test sets it, and again when a host is uninstalled.
extern std::uint32_t counterpartyScanUpperHalf;
// Set into every answer of table 36's scans, whose answers are defined in
// all 32 bits; 0 unless a test sets it, and again when a host is uninstalled.
extern std::uint32_t documentScanUpperHalf;

// While set, makeDataFileName's buffer, or copyField's destination (width
// characters and a terminator), is this function's to write or to leave
// alone, instead of the host model's text. Cleared with the host.
extern void (*dataFileNameWriter)(char* buffer);
extern void (*copyFieldWriter)(char* destination, std::int32_t width);
// The key the last document scan began with, up to its terminator.
extern std::string lastDocumentScanKey;

}  // namespace testHost
