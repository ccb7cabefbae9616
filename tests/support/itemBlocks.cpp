/*
 * Compares two item blocks byte for byte while allowing records of tying amounts to appear in any
 * order within their run.
 */
#include "tests/support/itemBlocks.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "receivables/itemStore.h"

namespace {

constexpr std::size_t itemBytes = sizeof(InvoiceItem);

double amountAt(const unsigned char* block, std::size_t record) {
    double amount;
    std::memcpy(&amount, block + record * itemBytes + offsetof(InvoiceItem, amount), sizeof amount);
    return amount;
}

// Amounts tie when they compare equal (so 0.0 ties with -0.0) or have the same bits (so a NaN ties
// with an identical NaN).
bool tie(double x, double y) { return x == y || std::memcmp(&x, &y, sizeof x) == 0; }

std::vector<std::string> recordsOf(const unsigned char* block, std::size_t from, std::size_t to) {
    std::vector<std::string> records;
    for (std::size_t i = from; i < to; ++i)
        records.emplace_back(reinterpret_cast<const char*>(block + i * itemBytes), itemBytes);
    std::sort(records.begin(), records.end());
    return records;
}

}  // namespace

bool sameUpToTies(const unsigned char* a, const unsigned char* b, std::size_t records) {
    if (records == 0 || std::memcmp(a, b, records * itemBytes) == 0) return true;
    // Each group is a run in a whose amounts tie with its first record. For example, amounts
    // 1,2,2,3 give the groups [0], [1,2] and [3]. Every b amount in the group must tie with a's
    // first, and the group's records must match as sorted byte strings.
    for (std::size_t from = 0; from < records;) {
        std::size_t to = from + 1;
        while (to < records && tie(amountAt(a, from), amountAt(a, to))) ++to;
        for (std::size_t i = from; i < to; ++i)
            if (!tie(amountAt(a, from), amountAt(b, i))) return false;
        if (recordsOf(a, from, to) != recordsOf(b, from, to)) return false;
        from = to;
    }
    return true;
}

bool sameUpToTies(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
    // Both vectors must hold the same number of whole records.
    return a.size() == b.size() && a.size() % itemBytes == 0 && sameUpToTies(a.data(), b.data(), a.size() / itemBytes);
}
