/*
 * Turns a ledger's JSON text into a Ledger, or into one message naming the first rule the text
 * breaks. readLedger parses the text. Then readTop, readCounterparty, readDocument and readSlot
 * walk the tree in that nesting, each letting a Checker refuse unknown fields and convert fields
 * with their range checks. A refusal throws and unwinds to readLedger, so nothing partial is
 * returned. Both refusals and JSON errors read source:line:column: followed by the message.
 * Optional fields that are absent keep their zero or empty defaults.
 */
#include "sim/core/ledger.h"

#include <cmath>
#include <set>

#include "sim/core/codepage.h"
#include "sim/core/dates.h"
#include "sim/core/json.h"

namespace sim {
namespace {

using Kind = JsonValue::Kind;

// Thrown only by Checker::refuse with the finished message, and caught only in readLedger.
struct Refusal {
    std::string message;
};

// Where a value lies in the ledger ("counterparties[3].documents[1]"): a
// chain of records on the stack, spelled out only for a refusal, so that a
// ledger that keeps the rules is read without a text per value.
struct Path {
    enum class Step { top, member, element };
    // Each Path points at its parent, which must stay alive while the child is used; here parents
    // are locals in the callers' frames.
    const Path* parent = nullptr;
    Step step = Step::top;
    std::string_view name;  // a member's
    std::size_t index = 0;  // an element's

    std::string text() const;
};

// Child steps hold a view of the member name from the file, with no copy.
Path memberOf(const Path& owner, std::string_view name) { return {&owner, Path::Step::member, name, 0}; }
Path item(const Path& array, std::size_t index) { return {&array, Path::Step::element, {}, index}; }

// A name from the file may hold any character: its control characters are
// shown escaped, so that a refusal stays one line and never drives the
// user's terminal.
std::string Path::text() const {
    // The top step prints nothing, so a top-level member shows as its bare name and an element
    // follows its array with no dot, as in counterparties[3].documents[1].date.
    if (step == Step::top) return {};
    std::string before = parent->text();
    if (step == Step::element) return before + "[" + std::to_string(index) + "]";
    std::string shown = shownName(name);
    return before.empty() ? shown : before + "." + shown;
}

class Checker {
public:
    explicit Checker(std::string_view sourceName) : source_(sourceName) {}

    // Gives the value's own line and column; an empty path, the top, prints as "ledger".
    [[noreturn]] void refuse(const JsonValue& where, const Path& path, const std::string& rule) const {
        std::string shown = path.text();
        throw Refusal{source_ + ":" + std::to_string(where.line) + ":" + std::to_string(where.column) + ": " +
                      (shown.empty() ? "ledger" : shown) + ": " + rule};
    }

    // The members of an object, refusing names the rules do not know.
    const JsonValue& object(const JsonValue& value, const Path& path,
                            std::initializer_list<std::string_view> known) const {
        // Only names outside known are refused; no field is required to be present here.
        if (value.kind != Kind::object) refuse(value, path, "must be an object");
        for (const JsonMember& member : value.members) {
            bool isKnown = false;
            for (std::string_view k : known) isKnown = isKnown || k == member.name;
            if (!isKnown) refuse(member.value, memberOf(path, member.name), "unknown field");
        }
        return value;
    }

    double amount(const JsonValue& owner, const Path& path, std::string_view name) const {
        const JsonValue* value = owner.member(name);
        // An absent amount reads as 0.0. Whole and fractional numbers both pass, but a value the
        // parser marked out of range does not.
        if (!value) return 0.0;
        if (value->kind != Kind::number) refuse(*value, memberOf(path, name), "must be a number");
        if (value->numberOutOfRange || !std::isfinite(value->number))
            refuse(*value, memberOf(path, name), "must be a finite number within the range of a double");
        return value->number;
    }

    std::int16_t int16(const JsonValue& owner, const Path& path, std::string_view name) const {
        const JsonValue* value = owner.member(name);
        if (!value) return 0;
        // Takes whole numbers only: 7.5 is refused and 7.0 is stored as 7.
        if (!isIntegerIn(*value, -32768.0, 32767.0))
            refuse(*value, memberOf(path, name), "must be a signed 16-bit integer");
        return static_cast<std::int16_t>(value->number);
    }

    // 32-bit fields take signed or unsigned values; they are stored as their 32 bits.
    std::uint32_t int32(const JsonValue& owner, const Path& path, std::string_view name) const {
        const JsonValue* value = owner.member(name);
        if (!value) return 0;
        if (!isIntegerIn(*value, -2147483648.0, 4294967295.0))
            refuse(*value, memberOf(path, name), "must be a 32-bit integer (-2147483648 to 4294967295)");
        // Going through 64 bits keeps negative values defined: -1 and 4294967295 both store
        // 0xFFFFFFFF.
        auto wide = static_cast<std::int64_t>(value->number);
        return static_cast<std::uint32_t>(wide);
    }

    // A text in the Mazovia code page, without control characters.
    std::string text(const JsonValue& owner, const Path& path, std::string_view name,
                     std::size_t limit = 0) const {
        const JsonValue* value = owner.member(name);
        if (!value) return {};
        if (value->kind != Kind::text) refuse(*value, memberOf(path, name), "must be a text");
        std::size_t bad = 0;
        // A text with a character the conversion cannot map is refused. Control characters are
        // checked after conversion, so ones written as JSON escapes are caught too.
        std::optional<std::string> mazovia = utf8ToMazovia(value->text, &bad);
        if (!mazovia) refuse(*value, memberOf(path, name), "has a character the Mazovia code page lacks");
        for (unsigned char c : *mazovia)
            if (c < 0x20 || c == 0x7F)
                refuse(*value, memberOf(path, name), "must not contain control characters");
        // A limit of 0 means no limit. The limit is compared with the size of the converted text.
        if (limit && mazovia->size() > limit)
            refuse(*value, memberOf(path, name), "must be at most " + std::to_string(limit) + " characters");
        return *mazovia;
    }

    std::string date(const JsonValue& owner, const Path& path, std::string_view name,
                     bool required) const {
        const JsonValue* value = owner.member(name);
        if (!value) {
            // A missing required date is reported at the owning object's place, under the path the
            // date should have had.
            if (required) refuse(owner, memberOf(path, name), "is missing (a date YYYYMMDD)");
            return {};
        }
        // The date must be a text that dayOfDateText accepts, and it is kept as written.
        if (value->kind != Kind::text || !dayOfDateText(value->text))
            refuse(*value, memberOf(path, name), "must be a date YYYYMMDD");
        return std::string(value->text);
    }

    const JsonValue* array(const JsonValue& owner, const Path& path, std::string_view name,
                           bool required) const {
        const JsonValue* value = owner.member(name);
        if (!value) {
            if (required) refuse(owner, memberOf(path, name), "is missing (an array)");
            return nullptr;
        }
        if (value->kind != Kind::array) refuse(*value, memberOf(path, name), "must be an array");
        return value;
    }

private:
    // A value passes only if it is a number the parser could hold, finite and whole, and lies
    // within the closed range.
    static bool isIntegerIn(const JsonValue& value, double low, double high) {
        return value.kind == Kind::number && !value.numberOutOfRange && std::isfinite(value.number) &&
               std::floor(value.number) == value.number && value.number >= low && value.number <= high;
    }

    std::string source_;
};

// Both fields are optional and default to 0.
LedgerSlot readSlot(const Checker& check, const JsonValue& value, const Path& path) {
    check.object(value, path, {"key", "amount"});
    LedgerSlot slot;
    slot.key = check.int16(value, path, "key");
    slot.amount = check.amount(value, path, "amount");
    return slot;
}

LedgerDocument readDocument(const Checker& check, const JsonValue& value, const Path& path) {
    check.object(value, path,
                 {"number", "date", "paidAmount", "documentAmount", "paymentDays", "viewKind", "documentId",
                  "viewRef", "slots"});
    LedgerDocument document;
    document.number = check.text(value, path, "number", documentNumberLimit);
    // Of a document's fields, only the date is required.
    document.date = check.date(value, path, "date", true);
    document.paidAmount = check.amount(value, path, "paidAmount");
    document.documentAmount = check.amount(value, path, "documentAmount");
    document.paymentDays = check.int16(value, path, "paymentDays");
    document.viewKind = check.int16(value, path, "viewKind");
    document.documentId = check.int32(value, path, "documentId");
    document.viewRef = check.int32(value, path, "viewRef");
    if (const JsonValue* slots = check.array(value, path, "slots", false)) {
        const Path slotsPath = memberOf(path, "slots");
        // Extra slots are refused at the first one past slotsPerDocument, so the loop below never
        // indexes past document.slots.
        if (slots->elements.size() > slotsPerDocument)
            check.refuse(slots->elements[slotsPerDocument], slotsPath, "must have at most 4 slots");
        for (std::size_t i = 0; i < slots->elements.size(); ++i)
            document.slots[i] = readSlot(check, slots->elements[i], item(slotsPath, i));
    }
    return document;
}

LedgerCounterparty readCounterparty(const Checker& check, const JsonValue& value, const Path& path) {
    check.object(value, path, {"number", "name", "paidTotal", "dueTotal", "documents"});
    LedgerCounterparty counterparty;
    counterparty.number = check.int16(value, path, "number");
    counterparty.name = check.text(value, path, "name");
    counterparty.paidTotal = check.amount(value, path, "paidTotal");
    counterparty.dueTotal = check.amount(value, path, "dueTotal");
    if (const JsonValue* documents = check.array(value, path, "documents", false)) {
        const Path documentsPath = memberOf(path, "documents");
        // Grown once: blocks freed on the way would lengthen the heap's free
        // lists (Wine's are walked), and reading would grow faster than the file.
        counterparty.documents.reserve(documents->elements.size());
        for (std::size_t i = 0; i < documents->elements.size(); ++i)
            counterparty.documents.push_back(
                readDocument(check, documents->elements[i], item(documentsPath, i)));
    }
    return counterparty;
}

// today is optional and stays empty when absent, but counterparties must be present.
Ledger readTop(const Checker& check, const JsonValue& top) {
    const Path ledgerPath;
    check.object(top, ledgerPath, {"today", "counterparties"});
    Ledger ledger;
    ledger.today = check.date(top, ledgerPath, "today", false);
    const JsonValue* counterparties = check.array(top, ledgerPath, "counterparties", true);
    const Path counterpartiesPath = memberOf(ledgerPath, "counterparties");
    // A counterparty's number names its document file: two with one number
    // would share a file.
    std::set<std::int16_t> numbers;
    ledger.counterparties.reserve(counterparties->elements.size());
    for (std::size_t i = 0; i < counterparties->elements.size(); ++i) {
        const Path path = item(counterpartiesPath, i);
        const JsonValue& value = counterparties->elements[i];
        ledger.counterparties.push_back(readCounterparty(check, value, path));
        // The set holds the numbers seen so far. A repeat is reported at its number member, or at
        // the whole counterparty when number is absent; an absent number reads as 0, so two
        // counterparties without one also collide.
        if (!numbers.insert(ledger.counterparties.back().number).second) {
            const JsonValue* number = value.member("number");
            check.refuse(number ? *number : value, memberOf(path, "number"),
                         "must differ from the numbers of the counterparties before it");
        }
    }
    return ledger;
}

}  // namespace

std::variant<Ledger, std::string> readLedger(std::string_view json, std::string_view sourceName) {
    auto parsed = parseJson(json);
    // A JSON syntax error gets the same source:line:column: prefix as a refusal.
    if (auto* error = std::get_if<JsonError>(&parsed))
        return std::string(sourceName) + ":" + std::to_string(error->line) + ":" +
               std::to_string(error->column) + ": " + error->message;
    try {
        // Checker returns texts as std::string copies, so the Ledger keeps no view into the parsed
        // tree, whose arena is freed when parsed goes out of scope.
        return readTop(Checker(sourceName), std::get<JsonDocument>(parsed).root);
    } catch (const Refusal& refusal) {
        return refusal.message;
    }
}

}  // namespace sim
