/*
 * Draws the host's main screen: a top bar and a bottom bar, with a framed list window between
 * them. The window shows either the counterparties with their totals or one counterparty's
 * documents. Each list line is built from fixed-width columns by fitColumn, and the headers use
 * the same widths so they line up. ListState gives the first visible row and the selection, and
 * hostListRows tells how many rows fit. Below the minimum screen size, drawSizeNotice replaces
 * everything with a wrapped notice.
 */
#include "sim/core/hostScreen.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "sim/core/codepage.h"
#include "sim/core/dates.h"
#include "sim/core/moneyText.h"
#include "sim/core/polishCount.h"

namespace sim {
namespace {

// The top bar and the bottom bar, one line each.
constexpr int barLines = 2;
constexpr int windowChrome = 3;  // the frame's two lines and the head line

// The window fills every line between the two bars.
Rect listWindow(const Screen& screen) { return {0, 1, screen.width, screen.height - barLines}; }

std::string nameOf(const Record& counterparty) {
    std::string name(reinterpret_cast<const char*>(counterparty.data() + counterpartyField::name),
                     counterpartyField::nameWidth);
    // Trailing spaces are trimmed, so an all-space name becomes empty.
    name.erase(name.find_last_not_of(' ') + 1);
    return mazoviaToUtf8(name);
}

std::string textAt(const Record& record, std::size_t offset, std::size_t limit) {
    const char* start = reinterpret_cast<const char*>(record.data() + offset);
    // The length is bounded only by limit.
    return std::string(start, strnlen(start, limit));
}

// Columns of a list line: text, then width (negative: right-aligned).
struct Column {
    std::string text;
    int width;
};

std::u32string line(const std::vector<Column>& columns) {
    std::u32string out;
    // Each fitted column is followed by one space as a separator.
    for (const Column& c : columns) out += fitColumn(fromUtf8(c.text), c.width) + U' ';
    return out;
}

// The screen's size in the accusative (okno ma 1 kolumnę, 22 wiersze).
constexpr PolishNoun columnsHad{"kolumnę", "kolumny", "kolumn"};
constexpr PolishNoun linesHad{"wiersz", "wiersze", "wierszy"};

void drawListWindow(Screen& screen, const std::u32string& title, const std::u32string& head,
                    const std::vector<std::u32string>& rows, const ListState& list) {
    Rect window = listWindow(screen);
    fillRect(screen, window, Paint::window);
    drawFrame(screen, window, Paint::frame, title);
    putText(screen, window.x + 2, window.y + 1, head, Paint::heading, window.width - 4);
    int visible = hostListRows(screen);
    for (int i = 0; i < visible; ++i) {
        int row = list.top + i;
        int y = window.y + 2 + i;
        // Drawing stops after the last row when fewer rows exist than fit.
        if (row >= static_cast<int>(rows.size())) break;
        Paint paint = row == list.selected ? Paint::selection : Paint::text;
        // The fill covers the interior between the frame's sides.
        if (row == list.selected) fillRect(screen, {window.x + 1, y, window.width - 2, 1}, paint);
        putText(screen, window.x + 2, y, rows[row], paint, window.width - 4);
    }
}

}  // namespace

std::u32string fitColumn(std::u32string text, int width) {
    bool number = width < 0;
    auto room = static_cast<std::size_t>(number ? -width : width);
    // A right-aligned text longer than its room first loses its spaces; if it is still too long,
    // the whole cell becomes '#' rather than a cut-off number. Example: "12 345" at width -4
    // strips to "12345", which is still 5 wide, so it becomes "####".
    if (number && text.size() > room) {
        text.erase(std::remove(text.begin(), text.end(), U' '), text.end());
        if (text.size() > room) text.assign(room, U'#');
    }
    // A left-aligned text is simply cut at its room.
    if (text.size() > room) text.resize(room);
    std::u32string pad(room - text.size(), U' ');
    return number ? pad + text : text + pad;
}

bool screenTooSmall(const Screen& screen) { return screen.width < minimumWidth || screen.height < minimumHeight; }

std::string sizeNotice(int width, int height) {
    return "Powiększ okno: ma " + polishCount(width, columnsHad) + " i " + polishCount(height, linesHad) +
           ", a potrzeba co najmniej " + polishCount(minimumWidth, columnsHad) + " i " +
           polishCount(minimumHeight, linesHad) + " (Ctrl-C kończy).";
}

void drawSizeNotice(Screen& screen) {
    fillRect(screen, {0, 0, screen.width, screen.height}, Paint::desktop);
    std::u32string text = fromUtf8(sizeNotice(screen.width, screen.height));
    int room = std::max(screen.width - 2, 1);
    // Greedy wrapping starting from one empty line, which the first word always joins. A word
    // longer than room gets a line of its own, and putText cuts it.
    std::vector<std::u32string> lines(1);
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t space = text.find(U' ', at);
        std::u32string word = text.substr(at, space == std::u32string::npos ? std::u32string::npos : space - at);
        at = space == std::u32string::npos ? text.size() : space + 1;
        if (!lines.back().empty() && static_cast<int>(lines.back().size() + 1 + word.size()) > room)
            lines.emplace_back();
        if (!lines.back().empty()) lines.back() += U' ';
        lines.back() += word;
    }
    int top = std::max((screen.height - static_cast<int>(lines.size())) / 2, 0);
    for (std::size_t i = 0; i < lines.size(); ++i)
        putText(screen, 1, top + static_cast<int>(i), lines[i], Paint::desktop, room);
}

// A 25-line screen gives 25 - 2 - 3 = 20 rows, and even a tiny screen gives at least 1.
int hostListRows(const Screen& screen) { return std::max(screen.height - barLines - windowChrome, 1); }

void drawHostBars(Screen& screen, const HostBars& bars) {
    fillRect(screen, {0, 0, screen.width, 1}, Paint::bar);
    fillRect(screen, {0, screen.height - 1, screen.width, 1}, Paint::bar);
    putText(screen, 1, 0, fromUtf8(bars.title), Paint::bar);
    std::u32string date = fromUtf8(bars.date);
    // The date is right-aligned, one column in from the right edge.
    putText(screen, screen.width - 1 - static_cast<int>(date.size()), 0, date, Paint::bar);
    constexpr std::u32string_view busyMark = U"zajęty";
    if (bars.busy)
        putText(screen, screen.width - 1 - static_cast<int>(date.size() + 2 + busyMark.size()), 0, busyMark,
                Paint::title);
    std::u32string keys = fromUtf8(bars.keys), event = fromUtf8(bars.event);
    putText(screen, 1, screen.height - 1, keys, Paint::bar);
    int eventAt = screen.width - 1 - static_cast<int>(event.size());
    // The event is shown only when at least two columns separate it from the keys; otherwise it is
    // left out.
    if (eventAt >= 1 + static_cast<int>(keys.size()) + 2) putText(screen, eventAt, screen.height - 1, event, Paint::bar);
}

void drawCounterpartyList(Screen& screen, const HostTables& tables, const ListState& list) {
    std::vector<std::u32string> rows;
    for (const Record& c : tables.counterparties) {
        double paid = getDouble(c, counterpartyField::paidTotal), due = getDouble(c, counterpartyField::dueTotal);
        // Row i is counterparties[i], the same index that counterpartyNumberAt uses.
        rows.push_back(line({{std::to_string(getInt16(c, counterpartyField::number)), -6},
                             {nameOf(c), 20},
                             {moneyText(due), -14},
                             {moneyText(paid), -14},
                             {moneyText(paid - due), -14}}));
    }
    drawListWindow(screen, U"Kontrahenci",
                   line({{"Nr", -6}, {"Kontrahent", 20}, {"Należności", -14}, {"Wpłaty", -14}, {"Saldo", -14}}),
                   rows, list);
}

const std::vector<Record>& documentsOf(const HostTables& tables, std::int16_t number) {
    // A static empty vector keeps the returned reference valid for an unknown number.
    static const std::vector<Record> none;
    auto found = tables.documentFiles.find(number);
    return found == tables.documentFiles.end() ? none : found->second;
}

std::int16_t counterpartyNumberAt(const HostTables& tables, int index) {
    // Returns 0 for any index out of range, including every index into an empty table.
    if (index < 0 || index >= static_cast<int>(tables.counterparties.size())) return 0;
    return getInt16(tables.counterparties[index], counterpartyField::number);
}

void drawDocumentList(Screen& screen, const HostTables& tables, std::int16_t number, const ListState& list) {
    namespace f = documentField;
    std::vector<std::u32string> rows;
    for (const Record& d : documentsOf(tables, number)) {
        char shown[shownDateSize];
        // An invalid stored date is shown as the placeholder.
        formatStoredDate(shown, textAt(d, f::date, storedDateSize).c_str());
        double amount = getDouble(d, f::documentAmount), paid = getDouble(d, f::paidAmount);
        rows.push_back(line({{mazoviaToUtf8(textAt(d, f::number, f::date - f::number)), 18},
                             {std::string(shown, strnlen(shown, sizeof shown)), 10},
                             {polishCount(getInt16(d, f::paymentDays), days), -10},
                             {moneyText(amount), -14},
                             {moneyText(paid), -14}}));
    }
    std::string title = "Dokumenty: ";
    // Every counterparty with the number appends its name; if none has it, the title stays
    // "Dokumenty: ".
    for (const Record& c : tables.counterparties)
        if (getInt16(c, counterpartyField::number) == number) title += nameOf(c);
    drawListWindow(screen, fromUtf8(title),
                   line({{"Dokument", 18}, {"Data", 10}, {"Termin", -10}, {"Kwota", -14}, {"Zapłacono", -14}}), rows,
                   list);
}

}  // namespace sim
