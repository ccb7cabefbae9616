// The host's memory verifier (--verify), as a full page heap does it for a
// DLL: every block memRealloc gives and every buffer the host hands the
// plug-in ends at an inaccessible page, with no slack after its last byte,
// and a block given back is made inaccessible at once and its addresses are
// not given out again for a while. The verifier keeps a register of its
// pieces, live and freed, so that a fault report can say which one a
// faulting address lies past or in. Its register is the process's, not a
// session's: a block a session left may still be named after it ends. Needed
// by the ledger services, the buffers of the calls into the plug-in and the
// fault report.
#pragma once
#include <cstddef>
#include <string>

#include "sim/core/ledgerHost.h"

// Whether this session runs under the verifier.
bool verifying();

// A piece of `bytes` bytes whose last byte is the last before an
// inaccessible page; null when there is no memory for it. `name` says what
// it is in a fault report ("the record buffer of table 35").
void* verifiedPiece(std::size_t bytes, const std::string& name);
// Makes the piece inaccessible at once; it stays in the register as freed.
void freeVerifiedPiece(void* piece);
// The ledger host's memory through the verifier.
extern const sim::MemorySource verifiedMemory;

// Where an address lies against the verifier's pieces, for a fault report:
// "1 byte past memRealloc block #3 (6900 bytes)", "byte 12 of freed
// memRealloc block #2 (6900 bytes)"; empty when it lies in none of them.
std::string verifiedPlace(const void* address);
