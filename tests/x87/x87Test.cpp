// The computation in the plug-in's own arithmetic: its code built as in the
// DLL (x87, no SSE), entered as the host enters it (the list dialog's
// initialisation) under each x87 control word a host may leave, against the
// literal oracle, which computes exact doubles (this program's own code is
// SSE). Checked under each word: the exhaustive check at size 3, 1,000 tangled
// and 5 plausible differential ledgers, and hand-made ledgers at the edges of
// double arithmetic (a remainder that equals the document amount only as a
// double, a balance that a wider register rounds twice, fractions, sums
// beyond ±1e308). Every call must give the host's state back: its word, its
// exception flags, an empty register stack.
//
//   x87Test [--size N] [--seeds N] [--word W]...
//
// --word checks only under word W (one of the six, e.g. 0x1332; repeatable):
// ctest runs one program per word, side by side.
// The last line is "x87: W words, L ledgers each, D differences, B breaches";
// the exit status is 0 only when D and B are 0.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "receivables/itemStore.h"
#include "tests/support/exhaustiveCheck.h"
#include "tests/support/hostRun.h"
#include "tests/support/itemBlocks.h"
#include "tests/support/ledgerMaking.h"
#include "tests/support/literalReceivables.h"
#include "tests/support/syntheticLedger.h"
#include "tests/support/uiHost.h"
#include "tests/x87/hostState.h"
#include "frame/hostCallback.h"
#include "ui/listDialog.h"

// The host's callback, which frame/hostCalls.S can call; no load call here.
HostCallback hostCallback;

namespace {

// What hosts leave: Windows' and Microsoft-built programs' 0x027F, 64-bit
// precision (0x037F, the C runtime's), Borland's 0x1332 (invalid operation,
// division by zero and overflow unmasked), 24-bit precision (0x007F), and
// unmasked invalid operation, division by zero and overflow at 53 bits.
constexpr std::uint16_t hostWords[] = {0x027F, 0x037F, 0x1332, 0x007F, 0x0272, 0x027E};
constexpr std::uint16_t exactWord = 0x027F;
using HostState = testHost::HostX87State;
using testHost::hostFlags;
using testHost::readState;
using testHost::setState;

std::uint16_t hostWord = exactWord;
int breaches;

// The computation as the host starts it, under the host's state; the state
// must come back as it was.
int throughDialog() {
    HostState given = setState(hostWord);
    std::int32_t result = listDialogProc(0, dialogMessageInit);
    HostState after = readState();
    if (after.control != given.control || (after.status & 0x38FF) != (given.status & 0x38FF) ||
        after.tags != 0xFFFF) {
        if (++breaches <= 5)
            std::printf("word 0x%04X: the dialog's initialisation gave back word 0x%04X, status 0x%04X, tags 0x%04X\n",
                        hostWord, after.control, after.status, after.tags);
        setState(hostWord);
    }
    return result == 0 ? 1 : 0;
}

// The literal oracle in doubles whatever the host's word: its own code is SSE,
// and the x87 (which still carries doubles returned by the host's services)
// runs at 53 bits with every exception masked meanwhile.
int exactOracle() {
    setState(exactWord);
    int result = literalBuildReceivables();
    setState(hostWord);
    return result;
}

struct Outcome {
    int result;
    int count;
    std::vector<unsigned char> block;
    bool clean;
};

Outcome compute(const sim::Ledger& ledger, int (*build)()) {
    HostRun run(ledger);
    int result = build();
    return {result, itemStore.itemCount, run.blockBytes(), run.host.openScans() == 0 && run.host.faults().empty()};
}

// Both computations on one ledger; the first few differences are printed.
bool sameOnLedger(const sim::Ledger& ledger, const std::string& name, int& reported) {
    Outcome ours = compute(ledger, throughDialog);
    Outcome literal = compute(ledger, exactOracle);
    const char* what = !ours.clean                   ? "a scan left open or a host fault"
                       : ours.result != literal.result ? "the result"
                       : ours.count != literal.count   ? "the item count"
                       : !sameUpToTies(ours.block, literal.block) ? "the item block"
                                                       : nullptr;
    if (what && ++reported <= 5)
        std::printf("word 0x%04X, %s: %s differs from the oracle's (count %d, oracle %d)\n", hostWord, name.c_str(),
                    what, ours.count, literal.count);
    return !what;
}

sim::LedgerDocument document(std::uint32_t id, double paid, double amount, std::string date,
                             std::vector<sim::LedgerSlot> slots = {}) {
    sim::LedgerDocument d = invoice(id, amount, std::move(date), 14);
    d.paidAmount = paid;
    for (std::size_t j = 0; j < slots.size() && j < d.slots.size(); ++j) d.slots[j] = slots[j];
    return d;
}

sim::LedgerCounterparty withTotals(sim::LedgerCounterparty counterparty, double paid, double due) {
    counterparty.paidTotal = paid;
    counterparty.dueTotal = due;
    return counterparty;
}

struct HandMade {
    const char* name;
    sim::Ledger ledger;
};

// The cases of tests/e2e/test_processorState.py, where the rows are checked.
std::vector<HandMade> handMadeLedgers() {
    const double edge = 0x1p-48 + 0x1p-100;  // 50 less it rounds to 50 only through 64 bits
    const std::string d = "20261001", later = "20261002";
    return {
        {"a remainder equal only as a double",
         ledgerOf({debtor(1, {document(10, 0, 1e6, d), document(11, 0, 1e6, d),
                              document(12, 0, 500000, later, {{10, -1e6}, {999, 1e-11}})})})},
        {"balances rounded twice",
         ledgerOf({withTotals(debtor(2, {document(20, 0, 1e6, d)}), edge, 50),
                   debtor(3, {document(30, edge, 50, d), document(31, 0, 1e6, d)})})},
        {"fractions", ledgerOf({debtor(4, {document(40, 0, 1e6 / 3, d), document(41, 0, 1234567890100.0, d),
                                           document(42, 0, 98765.4321, d), document(43, 100000.0 / 7, 0, d)})})},
        {"amounts near 1e308",
         ledgerOf({debtor(5, {document(50, -1e308, 1e308, d), document(51, 0, 500000, d),
                              document(52, 1e308, -1e308, d)}),
                   debtor(6, {document(60, 0, 1e6, d), document(61, 0, 1e6, d),
                              document(62, 0, 1e308, later, {{60, -1e6}, {998, -1e308}, {997, 1e308}})}),
                   debtor(7, {document(70, 0, 1e6, d), document(71, 1e308, 0, d), document(72, 1e308, 0, d)}),
                   withTotals(debtor(8, {document(80, 0, 1e6, d)}), -1e308, 1e308)})},
        {"half cents", ledgerOf({debtor(9, {document(90, 0, 1250, d), document(91, 0, 3750, d),
                                            document(92, 0, 6250, d), document(93, 0, 1234550, d)})})},
    };
}

}  // namespace

int main(int argc, char** argv) {
    SmallLedgerBounds bounds;
    bounds.size = 3;
    std::uint64_t seeds = 1000;  // per word: 6,000 in all, twice the native differential test
    std::vector<std::uint16_t> words;
    for (int i = 1; i < argc; i += 2) {
        if (i + 1 == argc) {
            std::printf("x87Test: %s needs a value\n", argv[i]);
            return 2;
        }
        if (!std::strcmp(argv[i], "--size")) bounds.size = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--seeds")) seeds = std::strtoull(argv[i + 1], nullptr, 10);
        else if (!std::strcmp(argv[i], "--word")) {
            char* end = nullptr;
            unsigned long word = std::strtoul(argv[i + 1], &end, 16);
            bool known = false;
            for (std::uint16_t w : hostWords) known = known || (*end == '\0' && word == w);
            if (!known) {
                std::printf("x87Test: --word %s is none of the host words checked\n", argv[i + 1]);
                return 2;
            }
            words.push_back(static_cast<std::uint16_t>(word));
        } else {
            std::printf("x87Test: unknown option %s\n", argv[i]);
            return 2;
        }
    }
    if (words.empty()) words.assign(std::begin(hostWords), std::end(hostWords));
    testHost::UiScope ui;
    const SmallLedgerSpace space = smallLedgerSpace(bounds);
    const std::vector<HandMade> handMade = handMadeLedgers();
    std::uint64_t differences = 0, ledgers = 0;
    for (std::uint16_t word : words) {
        hostWord = word;
        setState(word);
        ExhaustiveRun run{throughDialog, exactOracle, stdout, 3};
        ExhaustiveTally tally = checkSmallLedgers(space, 0, 1, run);
        std::uint64_t wordDifferences = tally.differences;
        ledgers = tally.ledgers;
        int reported = 0;
        for (std::uint64_t seed = 1; seed <= seeds; ++seed)
            wordDifferences += !sameOnLedger(tangledLedger(seed), "tangled ledger " + std::to_string(seed), reported);
        for (std::uint64_t seed = 1; seed <= 5; ++seed)
            wordDifferences +=
                !sameOnLedger(plausibleLedger(seed, 400), "plausible ledger " + std::to_string(seed), reported);
        for (const HandMade& h : handMade) wordDifferences += !sameOnLedger(h.ledger, h.name, reported);
        ledgers += seeds + 5 + handMade.size();
        std::printf("word 0x%04X: %llu differences\n", word, static_cast<unsigned long long>(wordDifferences));
        differences += wordDifferences;
    }
    setState(exactWord);
    std::printf("x87: %u words, %llu ledgers each, %llu differences, %d breaches\n",
                static_cast<unsigned>(words.size()), static_cast<unsigned long long>(ledgers),
                static_cast<unsigned long long>(differences), breaches);
    return differences == 0 && breaches == 0 ? 0 : 1;
}
