// The simulated host as the plug-in meets it: scans over its record buffer,
// realloc semantics with failures on request, and a witness that notes what a
// plug-in does wrong instead of crashing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sim/core/ledgerHost.h"
#include "tests/support/hostRun.h"
#include "tests/support/ledgerMaking.h"

namespace {

using sim::LedgerHost;

// Counterparty 12 gets two invoices and 13 none, so one scan of a document file runs over records
// and another finds its file empty.
sim::HostTables twoCounterparties() {
    return sim::tablesFromLedger(ledgerOf({
        debtor(12, {invoice(1, 1500000.0, "20261015"), invoice(2, 20000.0, "20261016")}),
        debtor(13, {}),
    }));
}

// The handle holds the address of its table's record buffer 8 bytes in; memcpy reads it without
// assuming those bytes are aligned for a pointer load. Only handles that openTable returned hold
// such an address.
const unsigned char* recordBufferOf(void* handle) {
    const unsigned char* buffer;
    std::memcpy(&buffer, static_cast<unsigned char*>(handle) + 8, sizeof(buffer));
    return buffer;
}

TEST(LedgerHost, DocumentScanDeliversOneCounterpartysFileIntoTheRecordBuffer) {
    LedgerHost host(twoCounterparties(), day("20261209"));
    void* handle = host.openTable(36);
    ASSERT_NE(handle, nullptr);
    // A second openTable for the same table answers the first handle, so the buffer read below is
    // the one every scan of table 36 fills.
    EXPECT_EQ(host.openTable(36), handle) << "a table has one handle";
    const unsigned char* buffer = recordBufferOf(handle);

    char name[260];
    // Kind 104 joins prefix, counterparty number and extension: 12 with "MMM" and ".KON" gives
    // "MMM12.KON", the key of counterparty 12's document file.
    host.makeDataFileName(12, name, "MMM", ".KON", 104);
    EXPECT_STREQ(name, "MMM12.KON");
    // The scan state lives in memory the caller owns, 192 bytes aligned to 8, and the host keeps
    // its bookkeeping there from scanBegin to scanEnd.
    alignas(8) unsigned char state[192];
    // Index 53, the file name as key and 1, 0 are the constants a document scan of table 36
    // expects. scanBegin answers 1 when records follow but delivers none itself: both numbers come
    // from scanNext, each call overwriting the buffer, whose document number sits at offset 303.
    ASSERT_EQ(host.scanBegin(state, handle, 53, name, 1, 0), 1);
    std::vector<std::string> numbers;
    while (host.scanNext(state) == 1) numbers.emplace_back(reinterpret_cast<const char*>(buffer + 303));
    host.scanEnd(state);
    EXPECT_EQ(numbers, (std::vector<std::string>{"FV 1", "FV 2"}));

    host.makeDataFileName(13, name, "MMM", ".KON", 104);
    // An empty file answers 0 yet still needs its scanEnd; afterwards openScans, the count of
    // scans begun and not ended, is back to 0.
    EXPECT_EQ(host.scanBegin(state, handle, 53, name, 1, 0), 0) << "an empty file: nothing follows";
    host.scanEnd(state);
    EXPECT_EQ(host.openScans(), 0u);
    EXPECT_TRUE(host.faults().empty());
}

// Each case must leave exactly one fault, so a breach is noted once and the calls around it, such
// as a closing scanEnd, add none.
TEST(LedgerHost, NotesProtocolBreaches) {
    struct Case {
        const char* name;
        void (*act)(LedgerHost& host);
        const char* fault;
    };
    static const Case cases[] = {
        {"scan state reused before its scanEnd",
         [](LedgerHost& host) {
             alignas(8) static unsigned char state[192];
             void* handle = host.openTable(35);
             host.scanBegin(state, handle, 6, nullptr, 0, 0);
             // The second scanBegin on the same state is the breach; the single scanEnd afterwards
             // closes the scan without a further fault.
             host.scanBegin(state, handle, 6, nullptr, 0, 0);
             host.scanEnd(state);
         },
         "scanBegin on a scan state whose scan was never ended"},
        {"scanNext without scanBegin",
         [](LedgerHost& host) {
             alignas(8) unsigned char state[192] = {};
             host.scanNext(state);
         },
         "scanNext on a scan state without a running scan"},
        {"scanEnd twice",
         [](LedgerHost& host) {
             alignas(8) unsigned char state[192];
             host.scanBegin(state, host.openTable(35), 6, nullptr, 0, 0);
             host.scanEnd(state);
             host.scanEnd(state);
         },
         "scanEnd on a scan state without a running scan"},
        {"foreign handle",
         [](LedgerHost& host) {
             alignas(8) unsigned char state[192];
             // Sixteen zero bytes the host never gave out: it recognises its own handles and notes
             // a foreign one.
             unsigned char notAHandle[16] = {};
             host.scanBegin(state, notAHandle, 6, nullptr, 0, 0);
             host.scanEnd(state);
         },
         "scanBegin with a handle that openTable did not return"},
        {"counterparty scan with other constants",
         [](LedgerHost& host) {
             alignas(8) unsigned char state[192];
             // Index 53 belongs to table 36; on table 35 the host expects index 6, no key and 0,
             // 0.
             host.scanBegin(state, host.openTable(35), 53, nullptr, 0, 0);
             host.scanEnd(state);
         },
         "scanBegin on table 35 expects index 6, no key, 0, 0"},
        {"key changed while scanning",
         [](LedgerHost& host) {
             alignas(8) unsigned char state[192];
             char name[260] = "MMM12.KON";
             host.scanBegin(state, host.openTable(36), 53, name, 1, 0);
             // The host notices at the next scanNext that the key text changed, so a caller must
             // keep its key buffer untouched until scanEnd.
             std::strcpy(name, "MMM13.KON");
             host.scanNext(state);
             host.scanEnd(state);
         },
         "the key of a running scan changed before its scanEnd"},
        {"free twice",
         [](LedgerHost& host) {
             void* block = host.memRealloc(nullptr, 69);
             host.memFree(block);
             host.memFree(block);
         },
         "memFree of a block that the host does not hold (freed twice?)"},
        {"realloc of a freed block",
         [](LedgerHost& host) {
             void* block = host.memRealloc(nullptr, 69);
             host.memFree(block);
             host.memRealloc(block, 138);
         },
         "memRealloc of a block that the host does not hold"},
        {"rounding precision", [](LedgerHost& host) { host.roundAmount(1.0, 2); },
         "roundAmount expects the precision 1"},
        {"file name kind",
         [](LedgerHost& host) {
             char name[260];
             host.makeDataFileName(1, name, "MMM", ".KON", 105);
         },
         "makeDataFileName expects the kind 104"},
    };
    // A fresh host per case keeps one case's faults out of the next; comparing the whole vector
    // checks the count as well as the text.
    for (const auto& c : cases) {
        LedgerHost host(twoCounterparties(), day("20261209"));
        c.act(host);
        EXPECT_EQ(host.faults(), std::vector<std::string>{c.fault}) << c.name;
    }
}

// failReallocAt counts memRealloc calls from 1: the allocation is call 1, the grow to 8 call 2,
// the grow to 16 is call 3 and answers null, the shrink is call 4; the tally at the end counts the
// failed call too.
TEST(LedgerHost, MemReallocKeepsContentsAndFailsOnRequest) {
    LedgerHost host({}, day("20261209"));
    host.failures.failReallocAt = 3;
    auto* first = static_cast<unsigned char*>(host.memRealloc(nullptr, 4));
    ASSERT_NE(first, nullptr);
    std::memcpy(first, "abcd", 4);
    auto* grown = static_cast<unsigned char*>(host.memRealloc(first, 8));
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(std::memcmp(grown, "abcd", 4), 0);
    // Grown bytes are set to 0xCD, not 0.
    EXPECT_EQ(grown[4], 0xCD) << "new bytes are not zeroed";
    EXPECT_EQ(host.memRealloc(grown, 16), nullptr) << "the third call fails";
    // As with realloc, a failed grow leaves the old block held with its contents: one live block
    // of 8 bytes.
    EXPECT_EQ(std::memcmp(grown, "abcd", 4), 0) << "the old block stays intact";
    EXPECT_EQ(host.liveBlocks(), 1u);
    EXPECT_EQ(host.liveBytes(), 8u);
    auto* shrunk = static_cast<unsigned char*>(host.memRealloc(grown, 2));
    EXPECT_EQ(std::memcmp(shrunk, "ab", 2), 0);
    host.memFree(shrunk);
    EXPECT_EQ(host.liveBlocks(), 0u);
    EXPECT_TRUE(host.faults().empty());
    EXPECT_EQ(host.calls(sim::Service::memRealloc), 4u);
    EXPECT_EQ(host.calls(sim::Service::memFree), 1u);
}

// A memory source (the simulator's verifier) serves every piece of memory
// the host hands the plug-in, named, and gets each back exactly once: a moved
// block at once, also from a host that otherwise grows blocks in place.
struct SourceLog {
    static inline std::vector<std::string> events;
    static inline std::vector<std::vector<unsigned char>> pieces;  // never shrinks: addresses stay
    static void* give(std::size_t bytes, const std::string& name) {
        // One byte more than asked, so a request for 0 bytes still gets a piece with an address of
        // its own; take reports the size minus that byte. The 0xEE fill shows where the host
        // writes its own contents over it.
        pieces.emplace_back(bytes + 1, 0xEE);
        events.push_back("give " + std::to_string(bytes) + " " + name);
        return pieces.back().data();
    }
    static void take(void* piece) {
        // Search by address: a pointer the source never gave adds no event, and since pieces are
        // never removed, one given back twice would log twice.
        for (std::size_t i = 0; i < pieces.size(); ++i)
            if (pieces[i].data() == piece) events.push_back("take " + std::to_string(pieces[i].size() - 1));
    }
};

TEST(LedgerHost, AMemorySourceServesAndGetsBackEveryPiece) {
    SourceLog::events.clear();
    SourceLog::pieces.clear();
    SourceLog::pieces.reserve(16);
    // The host keeps only a pointer to the source, so the source is static and outlives the host's
    // destructor.
    static const sim::MemorySource source{SourceLog::give, SourceLog::take};
    {
        // The host lives in this block so that its destruction, which gives back every piece still
        // held, comes before the events are compared.
        LedgerHost host(twoCounterparties(), day("20261209"));
        host.memory = &source;
        // With moveBlocks false the host could grow in place, but with a source every grow takes a
        // new piece and returns the old one at once: "give 200" is followed directly by "take
        // 100".
        host.moveBlocks = false;
        auto* first = static_cast<unsigned char*>(host.memRealloc(nullptr, 100));
        std::memcpy(first, "abcd", 4);
        auto* grown = static_cast<unsigned char*>(host.memRealloc(first, 200));
        EXPECT_NE(grown, first) << "a source always moves the block";
        EXPECT_EQ(std::memcmp(grown, "abcd", 4), 0);
        // Byte 100 is the first grown byte: the host writes 0xCD there over the source's 0xEE.
        EXPECT_EQ(grown[100], 0xCD);
        void* handle = host.openTable(35);
        EXPECT_EQ(host.openTable(35), handle);
        // The host zeroes the 960-byte record buffer, though the source filled it with 0xEE; 959
        // is its last byte.
        EXPECT_EQ(recordBufferOf(handle)[959], 0) << "the record buffer starts zeroed";
        host.openTable(36);
        // Resizing to 0 still yields a block, #3 of 0 bytes, and gives back the 200-byte one;
        // memFree then returns it as "take 0".
        auto* shrunk = host.memRealloc(grown, 0);
        host.memFree(shrunk);
        host.memRealloc(nullptr, 7);  // still held when the host ends
        EXPECT_TRUE(host.faults().empty());
    }
    const std::string handle = std::to_string(sizeof(sim::TableHandle));
    // At its end the host gives back the blocks still held, then the handles, then the record
    // buffers, each group in the order the tables were opened.
    EXPECT_EQ(SourceLog::events, (std::vector<std::string>{
                                     "give 100 memRealloc block #1",
                                     "give 200 memRealloc block #2",
                                     "take 100",
                                     "give 960 the record buffer of table 35",
                                     "give " + handle + " the handle of table 35",
                                     "give 767 the record buffer of table 36",
                                     "give " + handle + " the handle of table 36",
                                     "give 0 memRealloc block #3",
                                     "take 200",
                                     "take 0",
                                     "give 7 memRealloc block #4",
                                     "take 7",
                                     "take " + handle,
                                     "take " + handle,
                                     "take 960",
                                     "take 767",
                                 }));
}

// nullTable names the table and nullTableFrom the first call, counted from 1, that answers null:
// call 1 for table 36 succeeds, calls 2 and 3 fail, and table 35 is untouched.
TEST(LedgerHost, OpenTableAnswersNullOnRequest) {
    LedgerHost host({}, day("20261209"));
    host.failures.nullTable = 36;
    host.failures.nullTableFrom = 2;
    EXPECT_NE(host.openTable(36), nullptr);
    EXPECT_EQ(host.openTable(36), nullptr);
    EXPECT_EQ(host.openTable(36), nullptr);
    EXPECT_NE(host.openTable(35), nullptr);
    // Table 34 is unknown to this host: that null is a fault, while the requested nulls for table
    // 36 note none.
    EXPECT_EQ(host.openTable(34), nullptr);
    EXPECT_EQ(host.faults(), std::vector<std::string>{"openTable(34): the host has no such table here"});
}

TEST(LedgerHost, FieldCopiesDatesAndToday) {
    LedgerHost host({}, day("20261209"));
    struct CopyCase {
        const char* field;
        int width;
        const char* copied;
    };
    static const CopyCase copies[] = {
        {"Hurtownia Zuraw     ", 20, "Hurtownia Zuraw"},
        {"Exactly twenty chars", 20, "Exactly twenty chars"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", 20, "ABCDEFGHIJKLMNOPQRST"},
        {"                    ", 20, ""},
        {"short\0ignored       ", 20, "short"},
    };
    for (const auto& c : copies) {
        char out[24];
        std::memset(out, 'x', sizeof(out));
        // copyField takes at most width bytes, stops at a zero byte, drops trailing blanks and
        // terminates; the 'x' fill proves the terminator is written. Twenty blanks copy as "", 26
        // letters as the first 20.
        host.copyField(out, c.field, c.width);
        EXPECT_STREQ(out, c.copied) << c.field;
    }
    char text[12] = "20261015";
    // 0x7FFF0000 | 14 has 14 in its low 16 bits: 15 October plus 14 days is 29 October.
    host.addDays(text, 0x7FFF0000 | 14);  // only the low 16 bits count
    EXPECT_STREQ(text, "20261029");
    // The low 16 bits 0xFFFF read as signed give -1, one day back.
    host.addDays(text, 0x0001FFFF);  // -1
    EXPECT_STREQ(text, "20261028");
    char today[12];
    host.todayDate(today);
    EXPECT_STREQ(today, "20261209");
    char shown[12];
    host.formatDate(shown, today);
    EXPECT_STREQ(shown, "09.12.2026");
}

TEST(LedgerHost, TranscriptNamesCallsAndBlocks) {
    LedgerHost host(twoCounterparties(), day("20261209"));
    // The transcript names blocks B1, B2, ... in the order the host hands them out, so its lines
    // do not depend on addresses.
    host.keepTranscript = true;
    void* block = host.memRealloc(nullptr, 6900);
    // The grown block gets a name of its own, B2, and memFree names that one.
    block = host.memRealloc(block, 13800);
    host.memFree(block);
    // -1234550 lies halfway between multiples of 100 and comes back as -1234600, away from zero.
    host.roundAmount(-1234550.0, 1);
    EXPECT_EQ(host.transcript(), (std::vector<std::string>{
                                     "memRealloc(null, 6900) -> B1",
                                     "memRealloc(B1, 13800) -> B2",
                                     "memFree(B2)",
                                     "roundAmount(-1234550, 1) -> -1234600",
                                 }));
}

}  // namespace
