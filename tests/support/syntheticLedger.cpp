/*
 * Builds ledgers from a seed for the tests, through one splitmix64 generator whose state each
 * ledger builder starts from the seed. tangledLedger draws ids, slot keys and counterparty numbers
 * from a few keys, so slots often land on other documents. Its amounts and dates sit near the
 * edges that matter. plausibleLedger gives counterparties strictly rising numbers and documents
 * consecutive ids. It follows each invoice with one payment, credit note or fully paid invoice.
 */
#include "tests/support/syntheticLedger.h"

#include <limits>
#include <string>

#include "sim/core/dates.h"

std::uint64_t SeededRandom::next() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// bound must be positive, since it is the divisor; below(13) gives 0 to 12.
int SeededRandom::below(int bound) { return static_cast<int>(next() % static_cast<std::uint64_t>(bound)); }
// high must not be below low; between(2, 12) is 2 plus below(11), so 2 to 12.
int SeededRandom::between(int low, int high) { return low + below(high - low + 1); }
// True for 0 to percent - 1 of the 100 outcomes: chance(25) holds on 25 of them.
bool SeededRandom::chance(int percent) { return below(100) < percent; }

namespace {

// Turns a day number into the ledger's date text through a buffer of the stored date's size.
std::string dateText(std::int32_t day) {
    char text[sim::storedDateSize];
    sim::writeStoredDate(text, day);
    return text;
}

// Every generated date is an offset from this one day, computed once.
const std::int32_t baseDay = sim::dayOfDateText("20260601").value();

// Amounts that sit on, near and between the host's rounding steps, negative
// zero, and now and then no number (a host data fault).
double tangledAmount(SeededRandom& random) {
    // Thirteen entries, matching below(13); negative zero appears twice so it is drawn more often.
    static constexpr double awkward[] = {0.0, 50.0, -50.0, 49.999, -49.999, 150.0, -150.0, 0.5, 99.0, -1.0, -0.0,
                                         -0.0, std::numeric_limits<double>::quiet_NaN()};
    // Four kinds of amount, each drawn with equal odds.
    switch (random.below(4)) {
        case 0: return awkward[random.below(13)];
        // Whole hundreds from -5000 to 5000.
        case 1: return random.between(-50, 50) * 100.0;
        // Sevenths rarely land on a rounding step: 1 / 7.0 is about 0.142857.
        case 2: return random.between(-500000, 500000) / 7.0;
        // Steps of 10000 moved by up to two steps of 50: 20000 - 50 gives 19950.
        default: return random.between(-20, 20) * 10000.0 + random.between(-2, 2) * 50.0;
    }
}

}  // namespace

// The ends of the signed 16-bit range, where a difference of two values no
// longer fits 16 bits.
constexpr std::int16_t edgeNumbers[] = {-32768, 32767, -32767, 32766, 0, -1, 1};
// Six entries, matching below(6) below.
constexpr std::uint16_t edgeKeys[] = {0x8000, 0x7FFF, 0xFFFF, 0x8001, 0x7FFE, 0x0000};

sim::Ledger tangledLedger(std::uint64_t seed) {
    SeededRandom random{seed};
    sim::Ledger ledger;
    // Never more than 12, the size of keys.
    const int keySpace = random.between(2, 12);
    // The low halves that this ledger's ids and slot keys draw from: mostly
    // small, some at the ends of the range.
    std::uint16_t keys[12];
    for (int k = 0; k < keySpace; ++k)
        keys[k] = random.chance(25) ? edgeKeys[random.below(6)] : static_cast<std::uint16_t>(k);
    const int counterparties = random.between(1, 5);
    // An edge-numbered ledger walks edgeNumbers cyclically from firstEdge; otherwise numbers are c
    // * 3 - 4: -4, -1, 2, 5, 8.
    const bool edgeNumbered = random.chance(30);
    const int firstEdge = random.below(7);
    // Today falls 20 to 90 days after the base, documents 0 to 40 days after it, so a document can
    // be dated before or after today.
    ledger.today = dateText(baseDay + random.between(20, 90));
    for (int c = 0; c < counterparties; ++c) {
        sim::LedgerCounterparty counterparty;
        counterparty.number = edgeNumbered ? edgeNumbers[(firstEdge + c) % 7] : static_cast<std::int16_t>(c * 3 - 4);
        counterparty.name = "Kontrahent " + std::to_string(c);
        counterparty.dueTotal = random.chance(85) ? 100000.0 : 0.0;  // a few are no debtors
        counterparty.paidTotal = random.chance(10) ? 100000.0 : 0.0;
        const int documents = random.between(0, 14);
        for (int d = 0; d < documents; ++d) {
            sim::LedgerDocument document;
            document.number = "D" + std::to_string(c) + "/" + std::to_string(d);
            // Now and then as long as the item's field, or longer.
            if (random.chance(10)) document.number += std::string(static_cast<std::size_t>(random.between(11, 14)), 'x');
            document.date = dateText(baseDay + random.between(0, 40));
            document.paidAmount = random.chance(50) ? 0.0 : tangledAmount(random);
            document.documentAmount = random.chance(15) ? 0.0 : tangledAmount(random);
            // Payment terms include negative days, which put the due date before the document's
            // date.
            document.paymentDays = static_cast<std::int16_t>(random.between(-5, 30));
            document.viewKind = static_cast<std::int16_t>(random.between(0, 3));
            // Upper halves vary, low halves collide: slots name by the low half only.
            document.documentId = static_cast<std::uint32_t>(keys[random.below(keySpace)]) |
                                  (static_cast<std::uint32_t>(random.below(4)) << 16);
            // Any 32-bit value; only this field takes the generator's whole draw.
            document.viewRef = static_cast<std::uint32_t>(random.next());
            // Up to four slots, indexed 0 to 3.
            const int slots = random.chance(40) ? 0 : random.between(1, 4);
            for (int j = 0; j < slots; ++j) {
                document.slots[static_cast<std::size_t>(j)].key =
                    static_cast<std::int16_t>(keys[random.below(keySpace)]);
                document.slots[static_cast<std::size_t>(j)].amount = tangledAmount(random);
            }
            counterparty.documents.push_back(document);
        }
        ledger.counterparties.push_back(counterparty);
    }
    return ledger;
}

sim::Ledger plausibleLedger(std::uint64_t seed, int invoices) {
    SeededRandom random{seed};
    sim::Ledger ledger;
    // Invoice dates below lie 0 to 170 days before this today, so none is later than it.
    const std::int32_t today = baseDay + 180;
    ledger.today = dateText(today);
    std::uint32_t nextId = 1;
    int number = 1;
    // number rises by one per counterparty; the loop ends once collected reaches invoices, and a
    // count of 0 or less makes no counterparty.
    for (int collected = 0; collected < invoices; ++number) {
        sim::LedgerCounterparty counterparty;
        counterparty.number = static_cast<std::int16_t>(number);
        counterparty.name = "Firma " + std::to_string(number);
        counterparty.dueTotal = 1.0e9;
        // Mostly small customers, now and then a large one.
        int owed = random.chance(5) ? random.between(40, 200) : random.between(1, 8);
        // The last counterparty is cut to what is left: with 400 wanted and 395 collected, 8
        // becomes 5.
        if (owed > invoices - collected) owed = invoices - collected;
        collected += owed;
        std::vector<std::uint32_t> ids;
        // Ids come from one counter, so they rise and never repeat across the whole ledger;
        // viewRef is the id times 7.
        auto add = [&](sim::LedgerDocument document) {
            document.number = "FV " + std::to_string(nextId) + "/2026";
            document.documentId = nextId++;
            document.viewKind = 1;
            document.viewRef = document.documentId * 7;
            counterparty.documents.push_back(document);
        };
        for (int i = 0; i < owed; ++i) {
            sim::LedgerDocument invoice;
            invoice.date = dateText(today - random.between(0, 170));
            invoice.documentAmount = random.between(100, 50000000) * 100.0;  // whole grosze
            invoice.paidAmount = random.chance(20) ? invoice.documentAmount / 2 : 0.0;
            invoice.paymentDays = static_cast<std::int16_t>(random.chance(50) ? 14 : 30);
            // Records the id add is about to give this invoice, so slots can only name invoices.
            ids.push_back(nextId);
            add(invoice);
            // About one more document per invoice: a payment with slots, a
            // credit note, or an invoice paid in full.
            sim::LedgerDocument other;
            other.date = dateText(today - random.between(0, 170));
            switch (random.below(3)) {
                case 0: {
                    const int slots = random.between(1, 3);
                    for (int j = 0; j < slots; ++j) {
                        sim::LedgerSlot& slot = other.slots[static_cast<std::size_t>(j)];
                        // Only the id's low 16 bits make the key; ids above 32767 give negative
                        // keys.
                        slot.key = static_cast<std::int16_t>(
                            ids[static_cast<std::size_t>(random.below(static_cast<int>(ids.size())))] &
                            0xFFFF);
                        slot.amount = -random.between(100, 30000000) * 100.0;
                        // Each slot's settlement adds to the payment's paid amount: slots of -5000
                        // and -3000 give 8000.
                        other.paidAmount -= slot.amount;
                    }
                    break;
                }
                case 1: other.documentAmount = -random.between(100, 5000000) * 100.0; break;
                default:
                    other.documentAmount = other.paidAmount = random.between(100, 50000000) * 100.0;
                    break;
            }
            // The extra document takes the next id but is kept out of ids, so no slot names it.
            add(other);
        }
        ledger.counterparties.push_back(counterparty);
    }
    return ledger;
}
