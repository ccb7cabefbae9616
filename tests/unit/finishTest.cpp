// The due-date filter and the ordering.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "receivables/itemStore.h"
#include "receivables/receivables.h"
#include "tests/support/hostRun.h"
#include "tests/support/itemBlocks.h"
#include "tests/support/literalReceivables.h"
#include "tests/support/nativeHost.h"

namespace {

struct Item {
    double amount;
    const char* date;
    std::int16_t paymentDays;
};

// Puts the items into the store as collection would have left them.
void storeItems(const std::vector<Item>& list) {
    // Empties the store first, so every call starts from a count of zero. An ASSERT that fails
    // here returns only from this helper, not from the calling test. Each record gets the number D
    // plus its index so that listedNumbers can show where it ended up. The count is raised only
    // after the record is filled in.
    resetItems();
    for (std::size_t i = 0; i < list.size(); ++i) {
        ASSERT_TRUE(makeRoomForItem());
        InvoiceItem* item = nextFreeItem();
        ASSERT_NE(item, nullptr);
        // Zeroes the whole record, so every field not set below is zero. This also makes the raw
        // block bytes comparable in SameRecordsAsTheLiteralFilter.
        std::memset(item, 0, sizeof(*item));
        std::snprintf(item->documentNumber, sizeof(item->documentNumber), "D%zu", i);
        item->amount = list[i].amount;
        // The date must be an eight-digit YYYYMMDD string that fits in the record's date field.
        std::strcpy(item->date, list[i].date);
        item->paymentDays = list[i].paymentDays;
        ++itemStore.itemCount;
    }
}

// Returns the document numbers of the first itemCount records in stored order. Those are the
// records finishItems kept.
std::vector<std::string> listedNumbers() {
    std::vector<std::string> numbers;
    for (std::int16_t i = 0; i < itemStore.itemCount; ++i) numbers.emplace_back(itemStore.items[i].documentNumber);
    return numbers;
}

// An item is due on its date plus paymentDays and is listed only if that day is before today. For
// example, 20261128 + 10 = 20261208 is listed, while 20261129 + 10 = 20261209 is today and is not.
// A negative term counts back: 20261210 - 2 = 20261208. The debt must also round to at least a
// hundredth: -50 is listed, -49 is not, and zero or positive amounts never are.
TEST(Finish, ListsWhatFellDueBeforeTodayAndStillOwes) {
    // Today is 20261209.
    struct Case {
        const char* name;
        Item item;
        bool listed;
    };
    static const Case cases[] = {
        {"due yesterday", {-10000, "20261128", 10}, true},
        {"due today", {-10000, "20261129", 10}, false},
        {"due tomorrow", {-10000, "20261130", 10}, false},
        {"due long ago", {-10000, "20200101", 0}, true},
        {"negative term: due before its date", {-10000, "20261210", -2}, true},
        {"owes an amount that rounds to zero", {-49, "20200101", 0}, false},
        {"left slightly above zero", {49, "20200101", 0}, false},
        {"zeroed by settlement", {0.0, "20200101", 0}, false},
        {"owes what rounds to a hundredth", {-50, "20200101", 0}, true},
    };
    for (const auto& c : cases) {
        // Each case gets its own host with today fixed, so no case sees an earlier case's items.
        HostRun run(sim::HostTables{}, day("20261209"));
        storeItems({c.item});
        // finishItems reports 1 even when it lists nothing.
        EXPECT_EQ(finishItems(), 1);
        EXPECT_EQ(itemStore.itemCount, c.listed ? 1 : 0) << c.name;
    }
}

// D1 is settled and D3 falls due on 20261220, so only D0 and D2 are kept, the larger debt first.
// The dropped records stay behind the kept ones with their amounts set to 0.0, including D3's
// -5000. The -2.5e9 amount lies beyond the range of a 32-bit integer.
TEST(Finish, SortsLargestDebtFirstAndDroppedItemsLast) {
    HostRun run(sim::HostTables{}, day("20261209"));
    storeItems({{-2500000000.0, "20260101", 0},
                {0.0, "20260101", 0},
                {-1000.0, "20260101", 0},
                {-5000.0, "20261220", 0}});
    ASSERT_EQ(finishItems(), 1);
    ASSERT_EQ(itemStore.itemCount, 2);
    const double expected[] = {-2500000000.0, -1000.0, 0.0, 0.0};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(double{itemStore.items[i].amount}, expected[i]) << "record " << i;
    EXPECT_EQ(listedNumbers(), (std::vector<std::string>{"D0", "D2"}));
}

// Each record's date is rewritten to its due date. That gives 20261101 + 30 = 20261201 and
// 20261001 + 14 = 20261015 for the kept records. For the dropped ones it gives 20261001 + 5 =
// 20261006 and 20261130 + 9 = 20261209.
TEST(Finish, AdvancesEveryDateAndKeepsTheMostNegativeFirst) {
    HostRun run(sim::HostTables{}, day("20261209"));
    storeItems({{-300, "20261101", 30}, {-100, "20261001", 14}, {0.0, "20261001", 5}, {-200, "20261130", 9}});
    ASSERT_EQ(finishItems(), 1);
    ASSERT_EQ(itemStore.itemCount, 2);
    EXPECT_EQ(listedNumbers(), (std::vector<std::string>{"D0", "D1"}));
    EXPECT_STREQ(itemStore.items[0].date, "20261201");
    EXPECT_STREQ(itemStore.items[1].date, "20261015");
    // D2 (settled) and D3 (due today) follow, both at 0.0, order not defined.
    std::vector<std::string> rest{itemStore.items[2].date, itemStore.items[3].date};
    // Sorting the two dates makes the check independent of their tie order.
    std::sort(rest.begin(), rest.end());
    EXPECT_EQ(rest, (std::vector<std::string>{"20261006", "20261209"}));
}

// keepTranscript must be on before finishItems runs. The transcript then shows that an empty store
// still causes exactly one host call, asking for today.
TEST(Finish, EmptyStoreStillAsksForToday) {
    HostRun run(sim::HostTables{}, day("20261209"));
    run.host.keepTranscript = true;
    resetItems();
    EXPECT_EQ(finishItems(), 1);
    EXPECT_EQ(itemStore.itemCount, 0);
    EXPECT_EQ(run.host.transcript(), std::vector<std::string>{"todayDate() -> \"20261209\""});
}

// An amount that is no number is a host data fault: it is dropped like a
// settled one, so it is never listed and never sorts in among the listed.
TEST(Finish, NanAmountsAreDropped) {
    HostRun run(sim::HostTables{}, day("20261209"));
    storeItems({{0.0, "20260101", 0},
                {-5000, "20260101", 0},
                {std::nan(""), "20260101", 0},
                {-7000, "20260101", 0},
                {std::nan(""), "20260101", 0}});
    ASSERT_EQ(finishItems(), 1);
    ASSERT_EQ(itemStore.itemCount, 2);
    EXPECT_EQ(double{itemStore.items[0].amount}, -7000.0);
    EXPECT_EQ(double{itemStore.items[1].amount}, -5000.0);
    // The two NaN records and the settled one all read 0.0 afterwards, so no NaN stays in the
    // block.
    for (int i = 2; i < 5; ++i) EXPECT_EQ(double{itemStore.items[i].amount}, 0.0) << i;
}

// Skipping the date question for items already at 0.0 changes nothing.
TEST(Finish, SameRecordsAsTheLiteralFilter) {
    // The list covers a settled item, a positive balance and a future date. It also has 20261208 +
    // 1, which is due today and not listed, and a -5 day term.
    const std::vector<Item> list = {{0.0, "20261101", 30}, {-100, "20261001", 14}, {49, "20261001", 5},
                                    {-200, "20261130", 9}, {0.0, "20270101", 0},   {-1e9, "20261208", 1},
                                    {-3e5, "20261208", 0}, {-3e5, "20261101", -5}};
    std::vector<unsigned char> ours, literal;
    int oursCount, literalCount;
    {
        HostRun run(sim::HostTables{}, day("20261209"));
        storeItems(list);
        finishItems();
        ours = run.blockBytes();
        oursCount = itemStore.itemCount;
    }
    {
        HostRun run(sim::HostTables{}, day("20261209"));
        storeItems(list);
        literalFinishItems();
        literal = run.blockBytes();
        literalCount = itemStore.itemCount;
    }
    EXPECT_EQ(oursCount, literalCount);
    // Tied amounts may sort either way, so the block bytes are compared with sameUpToTies rather
    // than byte for byte.
    EXPECT_TRUE(sameUpToTies(ours, literal));
}

// The ordering is total even with amounts that are no number, which sort
// last with the dropped items: qsort may compare any two records.
TEST(Finish, AmountOrderIsTotalWithNoNumberLast) {
    const double nan = std::nan("");
    struct Case {
        double first, second;
        int sign;  // of compareItemAmounts(first, second)
    };
    // Amounts sort ascending, so larger debts come first. 0.0 and -0.0 compare equal. NaN sorts
    // after every number, and two NaNs compare equal, so the order stays consistent for qsort.
    static const Case cases[] = {
        {-2.0, -1.0, -1}, {-1.0, -2.0, 1}, {-1.0, -1.0, 0}, {0.0, -0.0, 0},
        {nan, -1.0, 1},   {-1.0, nan, -1}, {nan, 0.0, 1},   {0.0, nan, -1}, {nan, nan, 0},
    };
    for (const auto& c : cases) {
        InvoiceItem a{}, b{};
        a.amount = c.first;
        b.amount = c.second;
        const int result = compareItemAmounts(&a, &b);
        // Only the sign is checked, because a comparator may return any magnitude.
        EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.first << " against " << c.second;
    }
}

}  // namespace
