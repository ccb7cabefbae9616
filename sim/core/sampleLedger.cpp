#include "sim/core/ledger.h"

// The build's copy of examples/sample.json: a small wholesaler's customers on
// 9 December 2026 (examples/README.md says what each counterparty shows).
#include "sampleLedger.h"

namespace sim {

std::string_view sampleLedgerJson() { return sampleLedgerText; }

}  // namespace sim
