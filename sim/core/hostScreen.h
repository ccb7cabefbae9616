// The host's own screens around the plug-in: the counterparty list it opens
// with, and a counterparty's documents. Drawn from tables 35 and 36 as the
// host keeps them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "sim/core/listState.h"
#include "sim/core/screen.h"
#include "sim/core/tables.h"

namespace sim {

// The smallest screen the host's windows fit on; a smaller one shows only
// the line of sizeNotice.
inline constexpr int minimumWidth = 80;
inline constexpr int minimumHeight = 25;
bool screenTooSmall(const Screen& screen);
// One line saying how large the screen is and how large it must be (UTF-8).
std::string sizeNotice(int width, int height);
// The notice on an otherwise empty screen, broken between words where the
// screen is narrower than the line.
void drawSizeNotice(Screen& screen);

// What the host's bars hold (UTF-8): the top bar's title at its left end, the
// date at its right end and the busy mark in its own place before the date;
// the bottom bar's key help at its left end and the last event at its right
// end, shown only where it leaves the key help whole.
struct HostBars {
    std::string title;
    std::string date;
    bool busy = false;
    std::string keys;
    std::string event;
};

// Lines of a list window on a screen of this height: all but the two bars,
// the window's frame and its head line.
int hostListRows(const Screen& screen);

// A list column's text in exactly |width| columns, right-aligned when width
// is negative. Text is cut at the width, but a number (right-aligned) is
// never cut: it loses its thousands' blanks, or the column is filled with #.
std::u32string fitColumn(std::u32string text, int width);

void drawHostBars(Screen& screen, const HostBars& bars);
void drawCounterpartyList(Screen& screen, const HostTables& tables, const ListState& list);
// The counterparty's document file, or an empty one.
const std::vector<Record>& documentsOf(const HostTables& tables, std::int16_t number);
std::int16_t counterpartyNumberAt(const HostTables& tables, int index);
void drawDocumentList(Screen& screen, const HostTables& tables, std::int16_t number, const ListState& list);

}  // namespace sim
