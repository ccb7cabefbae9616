/*
 * Draws a parsed dialog description onto a Screen. drawDialog places the frame, then draws each
 * control in record order at positions relative to the frame, so later controls overdraw earlier
 * ones. Texts are Mazovia with markup, which putMarkedText splits into runs and paints one by one.
 * Rows of the list control come from a RowSource callback, which is asked only for rows in view.
 * The scroll position and the selection come from the caller's ListState.
 */
#include "sim/core/dialogView.h"

#include <algorithm>

#include "sim/core/codepage.h"
#include "sim/core/markup.h"

namespace sim {
namespace {

std::u32string unicodeOf(std::string_view mazovia) {
    std::u32string text;
    // Works byte by byte, since each Mazovia byte is one code point.
    for (char c : mazovia) text += mazoviaToUnicode(static_cast<unsigned char>(c));
    return text;
}

// Any markup other than highlight and key labels keeps the caller's paint.
Paint paintOf(Markup markup, Paint normal) {
    switch (markup) {
    case Markup::highlight: return Paint::highlight;
    case Markup::keyLabel: return Paint::keyLabel;
    default: return normal;
    }
}

void drawList(Screen& screen, Rect area, const ListState& list, const RowSource& rows) {
    fillRect(screen, area, Paint::list);
    for (int line = 0; line < area.height; ++line) {
        int row = list.top + line;
        // Stops after the last row when the list is shorter than its area.
        if (row >= list.count) break;
        Paint paint = row == list.selected ? Paint::selection : Paint::list;
        // The selected row's whole line is painted, not just its text.
        if (row == list.selected) fillRect(screen, {area.x, area.y + line, area.width, 1}, paint);
        // Rows start one column inside the list's left edge.
        putText(screen, area.x + 1, area.y + line, unicodeOf(rows(row)), paint, area.width - 1);
    }
    // Scroll marks just right of the list, where more rows lie out of view.
    if (list.top > 0) putCell(screen, area.x + area.width, area.y, U'▲', Paint::window);
    // The down mark shows when rows lie below the last visible line; for example, with top 0,
    // height 5 and count 8 it appears.
    if (list.top + area.height < list.count)
        putCell(screen, area.x + area.width, area.y + area.height - 1, U'▼', Paint::window);
}

void drawButton(Screen& screen, Rect area, std::string_view text) {
    fillRect(screen, area, Paint::button);
    int width = static_cast<int>(plainText(text).size());
    // Centres the text by its width without markup. A text wider than the button starts at the
    // button's left edge.
    putMarkedText(screen, area.x + std::max((area.width - width) / 2, 0), area.y, text, Paint::button, area.width);
}

}  // namespace

void putMarkedText(Screen& screen, int x, int y, std::string_view mazovia, Paint normal, int maxWidth) {
    for (const MarkedRun& run : markedRuns(mazovia)) {
        // putText returns the columns it wrote. Advancing x and shrinking maxWidth keeps all the
        // runs together within the original width.
        int n = putText(screen, x, y, run.text, paintOf(run.markup, normal), maxWidth);
        x += n;
        maxWidth -= n;
    }
}

Rect placeDialog(const Screen& screen, const DialogRecord& dialog) {
    if (dialog.x == 0 && dialog.y == 0) return centredRect(screen, dialog.width, dialog.height);
    return {dialog.x, dialog.y, dialog.width, dialog.height};
}

const DialogRecord* listControl(const DialogDescription& description) {
    for (const DialogRecord& control : description.controls)
        if (control.kind == dialogKind::list) return &control;
    return nullptr;
}

const DialogRecord* controlForKey(const DialogDescription& description, std::uint16_t key) {
    // Key 0 marks a control without a key, so a lookup of key 0 never matches.
    for (const DialogRecord& control : description.controls)
        if (control.key != 0 && control.key == key) return &control;
    return nullptr;
}

std::string dialogKeys(const DialogDescription& description) {
    std::string keys = "↑↓ PgUp PgDn Home End wybór";
    for (const DialogRecord& c : description.controls) {
        if (c.kind != dialogKind::button) continue;
        keys += "   ";
        // Each button's text is added after three spaces, with markup stripped and the text
        // converted to UTF-8.
        for (char32_t ch : plainText(c.text)) appendUtf8(keys, ch);
    }
    return keys;
}

void drawDialog(Screen& screen, const DialogDescription& description, const ListState& list,
                const RowSource& rows) {
    Rect frame = placeDialog(screen, description.dialog);
    fillRect(screen, frame, Paint::window);
    // The fill, shadow and frame come before the controls, so every control is drawn over the
    // window.
    drawShadow(screen, frame);
    drawFrame(screen, frame, Paint::frame, plainText(description.dialog.text));
    for (const DialogRecord& c : description.controls) {
        Rect area{frame.x + c.x, frame.y + c.y, c.width, c.height};
        switch (c.kind) {
        case dialogKind::text: putMarkedText(screen, area.x, area.y, c.text, Paint::heading, area.width); break;
        case dialogKind::field:
            fillRect(screen, area, Paint::field);
            putMarkedText(screen, area.x, area.y, c.text, Paint::field, area.width);
            break;
        case dialogKind::list: drawList(screen, area, list, rows); break;
        case dialogKind::button: drawButton(screen, area, c.text); break;
        // Kinds not listed here are drawn as plain text.
        default: putMarkedText(screen, area.x, area.y, c.text, Paint::text, area.width); break;
        }
    }
}

}  // namespace sim
