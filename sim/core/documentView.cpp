/*
 * Builds a description of one document from the host's tables, then draws it or renders it as
 * text. documentView finds the record by its identifier in any counterparty's document file and
 * gathers labelled fields. These cover the counterparty, the dates and amounts, the documents it
 * settles through its slots, and the documents in the same file whose slots settle it.
 * drawDocumentView lays these fields out in a centred window sized to the longest label and value.
 * documentViewText gives the same fields, one per line.
 */
#include "sim/core/documentView.h"

#include <algorithm>
#include <cstring>

#include "sim/core/codepage.h"
#include "sim/core/dates.h"
#include "sim/core/moneyText.h"
#include "sim/core/polishCount.h"

namespace sim {
namespace {

std::uint32_t getUint32(const Record& record, std::size_t offset) {
    std::uint32_t value;
    // memcpy reads a possibly unaligned value in host byte order; offset+4 must lie inside the
    // record.
    std::memcpy(&value, record.data() + offset, sizeof value);
    return value;
}

// A NUL-terminated text field, at most limit bytes.
std::string textField(const Record& record, std::size_t offset, std::size_t limit) {
    const char* start = reinterpret_cast<const char*>(record.data() + offset);
    // The length is bounded by both the field's limit and the bytes left in the record, so a field
    // without a terminator stops at the record's end. The offset must not exceed the record's
    // size.
    return std::string(start, strnlen(start, std::min(limit, record.size() - offset)));
}

std::string shownDate(const std::string& stored) {
    char text[shownDateSize];
    formatStoredDate(text, stored.c_str());
    // formatStoredDate fills shownDateSize bytes, and strnlen drops the terminator.
    return std::string(text, strnlen(text, sizeof text));
}

std::string documentNumber(const Record& record) {
    // The number field runs up to the start of the date field.
    return mazoviaToUtf8(textField(record, documentField::number, documentField::date - documentField::number));
}

std::string counterpartyName(const HostTables& tables, std::int16_t number) {
    for (const Record& record : tables.counterparties) {
        if (getInt16(record, counterpartyField::number) != number) continue;
        std::string name(reinterpret_cast<const char*>(record.data() + counterpartyField::name),
                         counterpartyField::nameWidth);
        // For an all-space name, find_last_not_of returns npos and npos+1 wraps to 0, so the name
        // becomes empty.
        name.erase(name.find_last_not_of(' ') + 1);
        return mazoviaToUtf8(name);
    }
    // Shown when no counterparty has the number.
    return "?";
}

std::string kindName(std::int32_t viewKind) {
    switch (viewKind) {
    case 1: return "faktura";
    case 2: return "wpłata";
    case 3: return "korekta";
    default: return "rodzaj " + std::to_string(viewKind);
    }
}

// The number of the document in the same file whose identifier's low half is key.
std::string referredDocument(const std::vector<Record>& file, std::int16_t key) {
    // Only the low 16 bits of each identifier are compared, and the first match wins. Without a
    // match, the key itself is shown.
    for (const Record& other : file)
        if (static_cast<std::int16_t>(getUint32(other, documentField::documentId)) == key)
            return documentNumber(other);
    return "dokument " + std::to_string(key);
}

}  // namespace

std::optional<DocumentView> documentView(const HostTables& tables, std::int32_t viewKind, std::uint32_t viewRef,
                                         std::uint32_t documentId) {
    namespace f = documentField;
    // The map's key is the counterparty number, which is passed on to counterpartyName.
    for (const auto& [number, file] : tables.documentFiles) {
        for (const Record& record : file) {
            if (getUint32(record, f::documentId) != documentId) continue;
            DocumentView view;
            view.title = kindName(viewKind) + " " + documentNumber(record);
            auto add = [&](std::string label, std::string value) {
                view.fields.emplace_back(std::move(label), std::move(value));
            };
            add("Kontrahent", counterpartyName(tables, number) + " (nr " + std::to_string(number) + ")");
            std::string date = textField(record, f::date, storedDateSize);
            add("Data dokumentu", shownDate(date));
            std::int16_t days = getInt16(record, f::paymentDays);
            // Padding with storedDateSize NULs gives writeStoredDate room for a full date and
            // terminator when the field was shorter. An invalid date is left as it is and shows as
            // the placeholder.
            std::string due = date + std::string(storedDateSize, '\0');
            addDaysInPlace(due.data(), days);
            add("Termin płatności", polishCount(days, sim::days) + ", do " + shownDate(due.c_str()));
            double amount = getDouble(record, f::documentAmount), paid = getDouble(record, f::paidAmount);
            add("Kwota dokumentu", moneyText(amount));
            add("Zapłacono", moneyText(paid));
            // The balance is positive when more was paid than the document's amount.
            add("Saldo", moneyText(paid - amount));
            auto ownKey = static_cast<std::int16_t>(documentId);
            for (std::size_t j = 0; j < slotsPerDocument; ++j) {
                // Key 0 marks an empty slot. The slot amounts are doubles 8 bytes apart.
                std::int16_t key = getInt16(record, f::slotKey + f::slotKeyStride * j);
                if (key != 0)
                    add("Rozlicza", referredDocument(file, key) + ": " +
                                        moneyText(getDouble(record, f::slotAmount + 8 * j)));
            }
            // Works in the reverse direction. Every slot of every other record in the file that
            // holds this document's low half adds a line, so a record with two such slots is
            // listed twice.
            for (const Record& other : file)
                for (std::size_t j = 0; j < slotsPerDocument; ++j)
                    if (&other != &record && getInt16(other, f::slotKey + f::slotKeyStride * j) == ownKey)
                        add("Rozliczony przez", documentNumber(other) + ": " +
                                                    moneyText(getDouble(other, f::slotAmount + 8 * j)));
            add("Identyfikator", std::to_string(documentId) + " (widok " + std::to_string(viewKind) + ", " +
                                     std::to_string(viewRef) + ")");
            return view;
        }
    }
    return std::nullopt;
}

void drawDocumentView(Screen& screen, const DocumentView& view) {
    std::size_t labelWidth = 0, valueWidth = 0;
    for (const auto& [label, value] : view.fields) {
        labelWidth = std::max(labelWidth, fromUtf8(label).size());
        valueWidth = std::max(valueWidth, fromUtf8(value).size());
    }
    // Widths are in code points. The label and value columns need 8 more for frame, padding and
    // colon, and the title needs 6 more; for example, a longest label of 16 and a longest value of
    // 30 give 54.
    int width = std::max(static_cast<int>(labelWidth + valueWidth) + 8, static_cast<int>(fromUtf8(view.title).size()) + 6);
    // The width is at least 40 and at most screen.width-2, but it never falls below 10, even on a
    // narrower screen.
    width = std::min(std::max(width, 40), std::max(screen.width - 2, 10));
    // Six lines besides the fields: the frame's two lines, one blank line above the fields, two
    // blank lines below them, and the hint line.
    int height = static_cast<int>(view.fields.size()) + 6;
    Rect frame = centredRect(screen, width, height);
    fillRect(screen, frame, Paint::window);
    drawShadow(screen, frame);
    drawFrame(screen, frame, Paint::frame, fromUtf8(view.title));
    int y = frame.y + 2;
    for (const auto& [label, value] : view.fields) {
        putText(screen, frame.x + 2, y, fromUtf8(label + ":"), Paint::heading);
        // A value starts one blank column after the longest label's colon and ends leaving one
        // blank column before the right frame.
        putText(screen, frame.x + 4 + static_cast<int>(labelWidth), y, fromUtf8(value), Paint::text,
                width - 6 - static_cast<int>(labelWidth));
        ++y;
    }
    // The hint goes on the line above the bottom frame, starting 14 columns left of the frame's
    // right side.
    int hint = frame.x + width - 14;
    putText(screen, hint, frame.y + height - 2, U"Esc", Paint::keyLabel);
    putText(screen, hint + 3, frame.y + height - 2, U" zamknij", Paint::window);
}

std::string documentViewText(const DocumentView& view) {
    std::string text = view.title + "\n";
    // Transcript form: the title line, then one "label: value" line per field.
    for (const auto& [label, value] : view.fields) text += label + ": " + value + "\n";
    return text;
}

}  // namespace sim
