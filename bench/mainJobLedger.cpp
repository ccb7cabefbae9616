// The ledgers of bench/mainJob: a plausible ledger of exactly DOCUMENTS
// documents (two per invoice) written as the simulator reads it, and the
// number of rows the computation lists from it, found by running the
// computation natively against the simulated host ("none" when the list
// cannot hold every overdue invoice and the dialog reports failure).
//
//   mainJobLedger DOCUMENTS FILE
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "receivables/itemStore.h"
#include "receivables/receivables.h"
#include "tests/support/hostRun.h"
#include "tests/support/ledgerJson.h"
#include "tests/support/syntheticLedger.h"

int main(int argc, char** argv) {
    if (argc != 3 || std::atoi(argv[1]) < 2) {
        std::fprintf(stderr, "usage: mainJobLedger DOCUMENTS FILE\n");
        return 2;
    }
    const int documents = std::atoi(argv[1]);
    const sim::Ledger ledger = plausibleLedger(static_cast<std::uint64_t>(documents), documents / 2);
    std::ofstream(argv[2], std::ios::binary) << ledgerJson(ledger);
    HostRun run(ledger);
    if (buildReceivables()) std::printf("%d\n", static_cast<int>(itemStore.itemCount));
    else std::printf("none\n");
    return 0;
}
