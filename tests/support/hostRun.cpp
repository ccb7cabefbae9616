/*
 * Wraps a LedgerHost built from a test ledger around the plug-in's item store: construction clears
 * the store, destruction releases its block and clears it again. It also gives copies of the owed
 * records, of the whole block, and of text descriptions of the records.
 */
#include "tests/support/hostRun.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sim/core/dates.h"

// An unreadable date text aborts the test run instead of yielding a day.
std::int32_t day(const std::string& text) {
    auto value = sim::dayOfDateText(text);
    if (!value) {
        std::fprintf(stderr, "bad test date %s\n", text.c_str());
        std::abort();
    }
    return *value;
}

// A ledger with no today text uses a fixed default day.
HostRun::HostRun(const sim::Ledger& ledger)
    : HostRun(sim::tablesFromLedger(ledger), ledger.today.empty() ? day("20261209") : day(ledger.today)) {}

HostRun::HostRun(sim::HostTables tables, std::int32_t today) : host(std::move(tables), today) {
    clearItemStore();
}

HostRun::~HostRun() {
    releaseItems();
    clearItemStore();
}

void clearItemStore() {
    itemStore = ItemStore{};
}

// Copies only the first itemCount records, the owed ones.
std::vector<InvoiceItem> HostRun::listed() const {
    if (!itemStore.items || itemStore.itemCount <= 0) return {};
    return std::vector<InvoiceItem>(itemStore.items, itemStore.items + itemStore.itemCount);
}

// Copies the whole capacity, including records past itemCount.
std::vector<unsigned char> HostRun::blockBytes() const {
    if (!itemStore.items) return {};
    auto* bytes = reinterpret_cast<const unsigned char*>(itemStore.items);
    return std::vector<unsigned char>(bytes,
                                      bytes + static_cast<std::size_t>(itemStore.itemCapacity) * sizeof(InvoiceItem));
}

std::string describe(const InvoiceItem& item) {
    char text[200];
    // The precisions cap each text at its field width. %a prints the amount in hexadecimal, so a
    // difference in its bits shows.
    std::snprintf(text, sizeof(text), "%.21s|%d|%u|%.17s|%a|%.9s|%d|%u|%d", item.counterpartyName,
                  item.counterpartyNumber, item.documentId, item.documentNumber, double{item.amount},
                  item.date, item.viewKind, item.viewRef, item.paymentDays);
    return text;
}

std::vector<std::string> describedList() {
    std::vector<std::string> list;
    for (std::int16_t i = 0; i < itemStore.itemCount; ++i) list.push_back(describe(itemStore.items[i]));
    return list;
}
