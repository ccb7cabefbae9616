/*
 * Checks every small ledger of a space, or one part's share of it, by running the computation and
 * the oracle on the same host and comparing what each leaves in the item store. checkSmallLedgers
 * fills one shared Bench's ledger and host tables for each index, and checkOne runs compute for
 * the computation and then for the oracle. compute resets the call counts and the store, runs one
 * build, checks the host's protocol and the store's rules, copies the collected records out and
 * releases them. A ledger that differs is run again with its items described, so that report can
 * print both lists and the ledger as JSON.
 */
#include "tests/support/exhaustiveCheck.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "receivables/itemStore.h"
#include "receivables/receivables.h"
#include "sim/core/amounts.h"
#include "sim/core/ledgerHost.h"
#include "tests/support/hostRun.h"
#include "tests/support/itemBlocks.h"
#include "tests/support/ledgerJson.h"
#include "tests/support/nativeHost.h"

namespace {

constexpr std::size_t itemBytes = sizeof(InvoiceItem);
// Part p starts its runs at p·4096 and skips parts·4096 between them: with 3 parts, part 1 takes
// indices 4096–8191, then 16384–20479, and so on.
constexpr std::uint64_t runLength = 4096;  // ledgers dealt to one part at a time

struct Outcome {
    int result;
    int count;
    int collected;  // records held: the items the collection made
    // The raw records, copied out before releaseItems, so they can be compared bit for bit after
    // the store's block is freed.
    unsigned char block[smallDocumentLimit * itemBytes];
    const char* broken;  // the first rule of the protocol broken, or null
    std::vector<std::string> described;  // filled only for a report
};

// One host for a whole range: rebuilt only after it noted a breach, which it
// keeps noting.
struct Bench {
    sim::Ledger ledger;
    std::unique_ptr<sim::LedgerHost> host;
    std::unique_ptr<testHost::Installed> installed;

    // installed is dropped first, so the old host is uninstalled while it still exists. The new
    // host starts with empty tables, and checkOne refills them for each ledger.
    void fresh() {
        installed.reset();
        host = std::make_unique<sim::LedgerHost>(sim::HostTables{}, smallLedgerToday());
        installed = std::make_unique<testHost::Installed>(*host);
    }
};

// The amount is copied out at its field offset, so the block needs no alignment for double.
double amountAt(const unsigned char* block, int record) {
    double amount;
    std::memcpy(&amount, block + record * itemBytes + offsetof(InvoiceItem, amount), sizeof(amount));
    return amount;
}

// What the host's protocol and the store's rules say of a finished computation.
const char* brokenRule(const sim::LedgerHost& host, int fetched, int collected) {
    using S = sim::Service;
    const bool grown = fetched > 0;  // at most 6 documents: one growth to 100 records
    if (host.openScans() || host.calls(S::scanBegin) != host.calls(S::scanEnd)) return "a scan was not ended";
    if (!host.faults().empty()) return "the host noted a breach of its protocol";
    // A fetched document means exactly one memRealloc and one live block, with capacity
    // itemGrowth. No document fetched means no growth, null items and capacity 0.
    if (host.calls(S::memRealloc) != (grown ? 1u : 0u) || host.liveBlocks() != (grown ? 1u : 0u) ||
        (itemStore.items != nullptr) != grown || itemStore.itemCapacity != (grown ? itemGrowth : 0))
        return "the item block was not grown exactly once for the first document fetched";
    if (itemStore.itemCount < 0 || itemStore.itemCount > collected) return "the item count is not within the collected items";
    const auto* block = reinterpret_cast<const unsigned char*>(itemStore.items);
    for (int i = 0; i < collected; ++i) {
        double rounded = sim::roundToHundredths(amountAt(block, i));
        // Records below itemCount must round below zero, and the rest up to collected must round
        // to zero or above. The negated tests also count a NaN rounding as broken on either side.
        if (i < itemStore.itemCount ? !(rounded < 0.0) : !(rounded >= 0.0))
            return "the item count does not split owed from dropped items";
        // Order is checked on the raw amounts, not the rounded ones.
        if (i > 0 && amountAt(block, i - 1) > amountAt(block, i)) return "the items are not in ascending order";
    }
    return nullptr;
}

void compute(Bench& bench, int (*build)(), const SmallLedger& small, Outcome& out, bool describe) {
    sim::LedgerHost& host = *bench.host;
    host.resetCalls();
    clearItemStore();
    out.result = build();
    out.count = itemStore.itemCount;
    out.collected = collectedItems(small);
    // The rules are checked only when the build reported success (1).
    out.broken = out.result != 1 ? "the computation failed" : brokenRule(host, debtorFileDocuments(small), out.collected);
    // Copied only when no rule broke, so the block in the store holds at least collected records.
    if (itemStore.items && !out.broken) std::memcpy(out.block, itemStore.items, static_cast<std::size_t>(out.collected) * itemBytes);
    if (describe) out.described = itemStore.items ? describedList() : std::vector<std::string>{};
    releaseItems();
    // After releaseItems, a block still live or a new fault means the free was not done exactly
    // once. This is checked only if nothing earlier broke.
    if (!out.broken && (host.liveBlocks() || !host.faults().empty()))
        out.broken = "the item block was not freed exactly once";
    // The host keeps noting a breach once it has seen one, so a broken run gets a new bench before
    // the next build.
    if (out.broken) bench.fresh();
}

// An empty string means agreement. A broken computation is named first, then a broken oracle, then
// a count mismatch, then the bytes up to ties. Both outcomes share collected because they come
// from the same ledger.
std::string difference(const Outcome& ours, const Outcome& oracle) {
    if (ours.broken) return std::string("the computation: ") + ours.broken;
    if (oracle.broken) return std::string("the oracle: ") + oracle.broken;
    if (ours.count != oracle.count)
        return "item counts differ: " + std::to_string(ours.count) + " against the oracle's " +
               std::to_string(oracle.count);
    if (!sameUpToTies(ours.block, oracle.block, static_cast<std::size_t>(ours.collected))) return "the items differ";
    return {};
}

// The ledger and tables are filled once, so both builds read the same tables, and the oracle runs
// second.
std::string checkOne(Bench& bench, const SmallLedger& small, const ExhaustiveRun& run, bool describe,
                     Outcome& ours, Outcome& oracle) {
    fillLedger(small, bench.ledger);
    fillTables(bench.ledger, bench.host->tables());
    compute(bench, run.computation, small, ours, describe);
    compute(bench, run.oracle, small, oracle, describe);
    return difference(ours, oracle);
}

void report(std::FILE* out, std::uint64_t index, const std::string& what, const Outcome& ours,
            const Outcome& oracle, const sim::Ledger& ledger) {
    std::fprintf(out, "difference on ledger %llu: %s\n", static_cast<unsigned long long>(index), what.c_str());
    for (const auto* side : {&ours, &oracle}) {
        std::fprintf(out, "  %s lists %d:\n", side == &ours ? "ours" : "the oracle", side->count);
        for (const std::string& item : side->described) std::fprintf(out, "    %s\n", item.c_str());
    }
    std::fprintf(out, "%s", ledgerJson(ledger).c_str());
    std::fflush(out);
}

}  // namespace

ExhaustiveTally checkSmallLedgers(const SmallLedgerSpace& space, std::uint64_t part, std::uint64_t parts,
                                  const ExhaustiveRun& run) {
    ExhaustiveTally tally;
    Bench bench;
    bench.fresh();
    Outcome ours, oracle;
    for (std::uint64_t start = part * runLength; start < space.total; start += parts * runLength) {
        std::uint64_t end = std::min(space.total, start + runLength);
        for (std::uint64_t index = start; index < end; ++index) {
            SmallLedger small = smallLedgerAt(space, index);
            ++tally.ledgers;
            if (checkOne(bench, small, run, false, ours, oracle).empty()) continue;
            // Once more with the items described, for the report.
            std::string what = checkOne(bench, small, run, true, ours, oracle);
            ++tally.differences;
            // Every difference is counted, but only the first reportLimit are printed.
            if (run.report && tally.differences <= static_cast<std::uint64_t>(run.reportLimit))
                report(run.report, index, what, ours, oracle, bench.ledger);
        }
    }
    return tally;
}

// A one-off check with a bench of its own, so no state is carried over from other ledgers.
std::string smallLedgerDifference(const SmallLedger& ledger, const ExhaustiveRun& run) {
    Bench bench;
    bench.fresh();
    Outcome ours, oracle;
    return checkOne(bench, ledger, run, false, ours, oracle);
}
