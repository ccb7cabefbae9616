// The settlement's index: the items' positions sorted by counterparty and
// key, searched by halving.
#include "receivables/settlementIndex.h"

#include <cstdlib>

namespace {

// The index of the items as they stood when it was built.
struct SettlementIndex {
    std::int16_t byKey[itemCapacityLimit];
    std::int16_t byCounterparty[itemCapacityLimit];
    std::int16_t indexedCount;
};
SettlementIndex positions;

int compareValues(int a, int b) { return (a > b) - (a < b); }

// Items compare by counterparty, then (for byKey) by key, then by position.
int compareGroups(const InvoiceItem& item, std::int16_t number, std::int16_t key, bool withKey) {
    int c = compareValues(item.counterpartyNumber, number);
    if (c == 0 && withKey) c = compareValues(settlementKey(item), key);
    return c;
}

int compareByCounterparty(const void* first, const void* second) {
    std::int16_t a = *static_cast<const std::int16_t*>(first);
    std::int16_t b = *static_cast<const std::int16_t*>(second);
    if (int c = compareGroups(itemStore.items[a], itemStore.items[b].counterpartyNumber, 0, false)) return c;
    return compareValues(a, b);
}

int compareByKey(const void* first, const void* second) {
    std::int16_t a = *static_cast<const std::int16_t*>(first);
    std::int16_t b = *static_cast<const std::int16_t*>(second);
    if (int c = compareGroups(itemStore.items[a], itemStore.items[b].counterpartyNumber, settlementKey(itemStore.items[b]), true)) return c;
    return compareValues(a, b);
}

// The group (number, key) of `order`, found by binary search.
ItemRange findGroup(const std::int16_t* order, std::int16_t number, std::int16_t key, bool withKey) {
    int low = 0, high = positions.indexedCount;
    while (low < high) {  // first entry not before the group
        int middle = (low + high) / 2;
        if (compareGroups(itemStore.items[order[middle]], number, key, withKey) < 0)
            low = middle + 1;
        else
            high = middle;
    }
    int first = low;
    high = positions.indexedCount;
    while (low < high) {  // first entry after the group
        int middle = (low + high) / 2;
        if (compareGroups(itemStore.items[order[middle]], number, key, withKey) <= 0)
            low = middle + 1;
        else
            high = middle;
    }
    return {order + first, order + low};
}

}  // namespace

void buildSettlementIndex() {
    positions.indexedCount = itemStore.itemCount;
    for (std::int16_t i = 0; i < positions.indexedCount; ++i) positions.byKey[i] = positions.byCounterparty[i] = i;
    std::qsort(positions.byKey, static_cast<std::size_t>(positions.indexedCount), sizeof(positions.byKey[0]), compareByKey);
    std::qsort(positions.byCounterparty, static_cast<std::size_t>(positions.indexedCount), sizeof(positions.byCounterparty[0]),
               compareByCounterparty);
}

ItemRange itemsWithKey(std::int16_t counterpartyNumber, std::int16_t key) {
    return findGroup(positions.byKey, counterpartyNumber, key, true);
}

ItemRange itemsOfCounterparty(std::int16_t counterpartyNumber) {
    return findGroup(positions.byCounterparty, counterpartyNumber, 0, false);
}
