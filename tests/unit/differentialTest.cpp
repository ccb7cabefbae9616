// The indexed settlement against the literal oracle on generated ledgers:
// the item block must come out identical, bit for bit, but for the order of
// equal amounts.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "receivables/itemStore.h"
#include "receivables/receivables.h"
#include "tests/support/hostRun.h"
#include "tests/support/itemBlocks.h"
#include "tests/support/literalReceivables.h"
#include "tests/support/nativeHost.h"
#include "tests/support/syntheticLedger.h"

namespace {

struct Outcome {
    int result;
    int count;
    std::vector<unsigned char> block;
    bool settled;  // some listed item owes less than its document's balance
};

bool settlementChangedAListedItem(const sim::Ledger& ledger) {
    for (std::int16_t i = 0; i < itemStore.itemCount; ++i)
        for (const auto& c : ledger.counterparties)
            for (const auto& d : c.documents)
                if (c.number == itemStore.items[i].counterpartyNumber && d.documentId == itemStore.items[i].documentId &&
                    d.number == itemStore.items[i].documentNumber && itemStore.items[i].amount != d.paidAmount - d.documentAmount)
                    return true;
    return false;
}

// upperHalf: what the host leaves in the undefined upper half of table 35's scan answers.
Outcome compute(const sim::Ledger& ledger, int (*build)(), std::uint32_t upperHalf = 0) {
    HostRun run(ledger);
    testHost::counterpartyScanUpperHalf = upperHalf;
    Outcome outcome{build(), itemStore.itemCount, run.blockBytes(), settlementChangedAListedItem(ledger)};
    EXPECT_EQ(run.host.openScans(), 0u);
    EXPECT_TRUE(run.host.faults().empty());
    return outcome;
}

// What the host's rounding answers for no number, seed by seed: no number
// itself, or a number of either sign, among them what a host that rounds
// through an x87 integer conversion gives (the integer indefinite, scaled back).
const double nanRoundings[] = {0.0, -100.0, 100.0, -2147483648.0 * 100.0};

TEST(Differential, TangledLedgersGiveIdenticalBlocks) {
    constexpr std::uint64_t seeds = 3000;
    int listed = 0, settled = 0;
    for (std::uint64_t seed = 1; seed <= seeds; ++seed) {
        const sim::Ledger ledger = tangledLedger(seed);
        const int rounding = static_cast<int>(seed % 5) - 1;
        testHost::setNanRounding(rounding < 0 ? nullptr : &nanRoundings[rounding]);
        const std::uint32_t upperHalf = seed % 3 ? 0 : 0xA5A50000u;
        Outcome ours = compute(ledger, buildReceivables, upperHalf);
        Outcome literal = compute(ledger, literalBuildReceivables, upperHalf);
        testHost::setNanRounding(nullptr);
        ASSERT_EQ(ours.result, literal.result) << "seed " << seed;
        ASSERT_EQ(ours.count, literal.count) << "seed " << seed;
        ASSERT_TRUE(sameUpToTies(ours.block, literal.block)) << "seed " << seed;
        listed += ours.count > 0;
        settled += ours.settled;
    }
    // The generated ledgers must exercise the settlement, not just empty stores.
    EXPECT_GT(listed, static_cast<int>(seeds / 2));
    EXPECT_GT(settled, static_cast<int>(seeds / 4));
    std::printf("%d of %llu ledgers listed items, %d with settled amounts\n", listed,
                static_cast<unsigned long long>(seeds), settled);
}

TEST(Differential, PlausibleLedgersGiveIdenticalBlocks) {
    for (std::uint64_t seed = 1; seed <= 5; ++seed) {
        const sim::Ledger ledger = plausibleLedger(seed, 400);
        Outcome ours = compute(ledger, buildReceivables);
        Outcome literal = compute(ledger, literalBuildReceivables);
        ASSERT_EQ(ours.count, literal.count) << "seed " << seed;
        ASSERT_TRUE(sameUpToTies(ours.block, literal.block)) << "seed " << seed;
    }
}

}  // namespace
