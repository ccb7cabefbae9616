#include "tests/support/literalReceivables.h"

#include <algorithm>
#include <cstring>

#include "frame/hostServices.h"
#include "receivables/itemStore.h"
#include "sim/core/tables.h"

namespace {

namespace cf = sim::counterpartyField;
namespace df = sim::documentField;

// The plug-in's item store, by its fields' own names.
InvoiceItem*& items = itemStore.items;
std::int16_t& itemCount = itemStore.itemCount;
std::int16_t& itemCapacity = itemStore.itemCapacity;

// ---- The host's tables, read at the offsets of its records ---------------

struct Scan {
    alignas(8) unsigned char state[192];
    char fileName[260];
    const unsigned char* record;
    std::int32_t result;
    bool narrow;  // the counterparty scans keep their results as 16 bits
};

double doubleAt(const unsigned char* record, std::size_t offset) {
    double value;
    std::memcpy(&value, record + offset, sizeof value);
    return value;
}
std::int16_t int16At(const unsigned char* record, std::size_t offset) {
    std::int16_t value;
    std::memcpy(&value, record + offset, sizeof value);
    return value;
}
std::uint32_t uint32At(const unsigned char* record, std::size_t offset) {
    std::uint32_t value;
    std::memcpy(&value, record + offset, sizeof value);
    return value;
}

// The host's record buffer: its address at byte 8 of the handle, read once.
void takeRecordBuffer(Scan& scan, void* handle) {
    std::memcpy(&scan.record, static_cast<const unsigned char*>(handle) + 8, sizeof scan.record);
}

bool openCounterparties(Scan& scan) {
    void* handle = openTable(35);
    if (!handle) return false;
    scan.narrow = true;
    scan.result = static_cast<std::int16_t>(scanBegin(scan.state, handle, 6, nullptr, 0, 0));
    takeRecordBuffer(scan, handle);
    return true;
}

bool openDocuments(Scan& scan, std::int16_t number) {
    void* handle = openTable(36);
    if (!handle) return false;
    // A host that writes no name, or no terminator, names nothing past the buffer.
    scan.fileName[0] = '\0';
    makeDataFileName(number, scan.fileName, "MMM", ".KON", 104);
    scan.fileName[sizeof scan.fileName - 1] = '\0';
    scan.narrow = false;
    scan.result = scanBegin(scan.state, handle, 53, scan.fileName, 1, 0);
    takeRecordBuffer(scan, handle);
    return true;
}

bool next(Scan& scan) {
    if (scan.result == 0) return false;
    scan.result = scanNext(scan.state);
    if (scan.narrow) scan.result = static_cast<std::int16_t>(scan.result);
    return scan.result == 1;
}

// ---- The amount tests: a fresh roundAmount(x, 1) for every decision -------

bool belowZero(double x) { return roundAmount(x, 1) < 0.0; }
bool aboveZero(double x) { return roundAmount(x, 1) > 0.0; }
bool toZero(double x) { return roundAmount(x, 1) == 0.0; }
bool toZeroOrAbove(double x) { return roundAmount(x, 1) >= 0.0; }

// ---- Departures: where the plug-in does not take the steps literally ------
// Each is a host data fault the literal steps would let through.

bool isNoNumber(double x) { return x != x; }

// An unused slot is key 0 and amount 0.0. Literally it names every item whose
// documentId has low 16 bits 0, changes nothing there and yet counts as
// applied, which keeps the document's credit from the counterparty. It never
// applies; a key-0 slot with an amount still does.
bool slotIsAbsent(std::int16_t key, double amount) { return key == 0 && amount == 0.0; }

// No number is never listed and never credit, whatever the host's rounding
// makes of it: a document or a slot whose amount is no number settles
// nothing, an item whose amount became no number is dropped, and a credit
// that would make the surplus no number is not added.
bool collectableBalance(double balance) { return !isNoNumber(balance); }
bool settlingBalance(double balance) { return !isNoNumber(balance); }
bool slotCanApply(std::int16_t key, double amount) { return !isNoNumber(amount) && !slotIsAbsent(key, amount); }
void addCredit(double& surplus, double credit) {
    if (!isNoNumber(surplus + credit)) surplus = surplus + credit;
}
bool spendableSum(double sum) { return !isNoNumber(sum); }
void dropNoNumber(InvoiceItem& item) {
    if (isNoNumber(item.amount)) item.amount = 0.0;
}

// ---- Choices of the plug-in's own (docs/computation.md) --------------------

// Texts are cut to their item fields; only the terminator is written after them.
void copyCut(char* field, const char* text, std::size_t width) {
    std::size_t n = 0;
    for (; n < width && text[n] != '\0'; ++n) field[n] = text[n];
    field[n] = '\0';
}

constexpr std::int16_t capacityLimit = 32700;  // the largest multiple of 100 in 16 bits

// Makes room for one more record; false when no block is held. A failed
// growth frees the block the host left intact.
bool makeRoom() {
    if (itemCount >= itemCapacity && itemCapacity + 100 <= capacityLimit) {
        itemCapacity = static_cast<std::int16_t>(itemCapacity + 100);
        void* grown = memRealloc(items, static_cast<std::uint32_t>(itemCapacity) * 69u);
        if (!grown && items) memFree(items);
        items = static_cast<InvoiceItem*>(grown);
    }
    return items != nullptr;
}

bool isDebtor(const unsigned char* record) {
    return belowZero(doubleAt(record, cf::paidTotal) - doubleAt(record, cf::dueTotal));
}

}  // namespace

int literalCollectInvoices(std::int16_t number, const char* name) {
    Scan scan;
    if (!openDocuments(scan, number)) return 0;
    while (next(scan)) {
        const unsigned char* d = scan.record;
        double balance = doubleAt(d, df::paidAmount) - doubleAt(d, df::documentAmount);
        if (!makeRoom()) {
            scanEnd(scan.state);
            return 0;
        }
        if (!collectableBalance(balance) || !belowZero(balance)) continue;
        if (itemCount >= itemCapacity) {  // a 32,701st item: the count would overflow
            scanEnd(scan.state);
            return 0;
        }
        InvoiceItem& item = items[itemCount];
        copyCut(item.counterpartyName, name, 20);
        item.counterpartyNumber = number;
        item.documentId = uint32At(d, df::documentId);
        copyCut(item.documentNumber, reinterpret_cast<const char*>(d + df::number), 16);
        item.amount = balance;
        copyCut(item.date, reinterpret_cast<const char*>(d + df::date), 8);
        item.viewKind = int16At(d, df::viewKind);
        item.viewRef = uint32At(d, df::viewRef);
        item.paymentDays = int16At(d, df::paymentDays);
        ++itemCount;
    }
    scanEnd(scan.state);
    return 1;
}

int literalSettleCounterparty(std::int16_t number) {
    Scan scan;
    if (!openDocuments(scan, number)) return 0;
    double surplus = 0.0;
    while (next(scan)) {
        const unsigned char* d = scan.record;
        const char* dDate = reinterpret_cast<const char*>(d + df::date);
        double paid = doubleAt(d, df::paidAmount), amount = doubleAt(d, df::documentAmount);
        double balance = paid - amount;
        if (!settlingBalance(balance) || toZero(balance)) continue;
        int slotUnused[4] = {1, 1, 1, 1};
        std::int16_t key[4];
        double slotAmount[4];
        for (int j = 0; j < 4; ++j) {
            key[j] = int16At(d, df::slotKey + df::slotKeyStride * j);
            slotAmount[j] = doubleAt(d, df::slotAmount + 8 * j);
        }
        for (std::int16_t i = 0; i < itemCount; ++i) {
            InvoiceItem& item = items[i];
            for (int j = 0; j < 4; ++j) {
                // The departure first: a slot that can never apply asks the host nothing.
                if (slotCanApply(key[j], slotAmount[j]) && compareDates(dDate, item.date) >= 0 &&
                    key[j] == static_cast<std::int16_t>(item.documentId & 0xFFFF) && belowZero(item.amount) &&
                    item.counterpartyNumber == number) {
                    double excess = slotAmount[j] - item.amount;
                    if (belowZero(excess)) {
                        addCredit(surplus, -excess);
                        item.amount = 0.0;
                    } else {
                        item.amount = item.amount - slotAmount[j];
                    }
                    slotUnused[j] = 0;
                }
            }
        }
        bool allUnused = slotUnused[0] && slotUnused[1] && slotUnused[2] && slotUnused[3];
        if (allUnused && aboveZero(balance)) {
            addCredit(surplus, balance);
        } else if (toZero(paid)) {
            if (allUnused) continue;
            double remainder = amount;
            for (int j = 0; j < 4; ++j) remainder = remainder - slotUnused[j] * slotAmount[j];
            if (remainder != amount) addCredit(surplus, remainder);
        }
    }
    if (aboveZero(surplus)) {
        for (std::int16_t i = 0; i < itemCount; ++i) {
            InvoiceItem& item = items[i];
            if (!(aboveZero(surplus) && belowZero(item.amount) && item.counterpartyNumber == number)) continue;
            double sum = surplus + item.amount;
            if (!spendableSum(sum)) continue;
            if (toZeroOrAbove(sum)) {
                surplus = sum;
                item.amount = 0.0;
            } else {
                item.amount = sum;
                break;
            }
        }
    }
    scanEnd(scan.state);
    return 1;
}

int literalFinishItems() {
    std::int16_t total = itemCount;
    char today[12] = "";
    todayDate(today);
    today[sizeof today - 1] = '\0';
    for (std::int16_t i = 0; i < total; ++i) {
        InvoiceItem& item = items[i];
        addDays(item.date, item.paymentDays);
        dropNoNumber(item);
        if (compareDates(item.date, today) >= 0) item.amount = 0.0;
        if (toZeroOrAbove(item.amount)) --itemCount;
    }
    // Any sort will do: the order of equal amounts is left open.
    if (total > 0)
        std::stable_sort(items, items + total, [](const InvoiceItem& a, const InvoiceItem& b) {
            return double{a.amount} < double{b.amount};
        });
    return 1;
}

int literalBuildReceivables() {
    Scan scan;
    char name[24];
    if (!openCounterparties(scan)) return 0;
    itemCount = 0;
    itemCapacity = 0;
    while (next(scan)) {
        // A host that copies nothing leaves an empty name; one without a terminator is cut.
        name[0] = '\0';
        copyField(name, reinterpret_cast<const char*>(scan.record + cf::name), 20);
        name[sizeof name - 1] = '\0';
        if (isDebtor(scan.record) && !literalCollectInvoices(int16At(scan.record, cf::number), name)) {
            scanEnd(scan.state);
            return 0;
        }
    }
    scanEnd(scan.state);
    if (!openCounterparties(scan)) return 0;
    while (next(scan)) {
        if (isDebtor(scan.record) && !literalSettleCounterparty(int16At(scan.record, cf::number))) {
            scanEnd(scan.state);
            return 0;
        }
    }
    scanEnd(scan.state);
    return literalFinishItems();
}
