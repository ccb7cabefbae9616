// The simulator's drawing of what the plug-in hands the host: the list
// dialog laid out from its description, list movement, the message box's
// keys and answers, the document view, and the host's texts.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "sim/core/codepage.h"
#include "sim/core/dialogView.h"
#include "sim/core/documentView.h"
#include "sim/core/keys.h"
#include "sim/core/ledger.h"
#include "sim/core/markup.h"
#include "sim/core/messageBoxView.h"
#include "sim/core/moneyText.h"
#include "ui/listDialog.h"

namespace {

// Parses the plug-in's list dialog description. std::get throws if the read returned its other
// alternative, which fails the test.
sim::DialogDescription listDescription() {
    auto read = sim::readDialogDescription(listDialogDescription.data(), listDialogDescription.size());
    return std::get<sim::DialogDescription>(read);
}

// Columns of a line in code points, from a UTF-8 line of the screen.
std::u32string at(const sim::Screen& screen, int x, int y, int width) {
    std::u32string line = sim::fromUtf8(sim::screenLine(screen, y));
    line.resize(std::max<std::size_t>(line.size(), x + width), U' ');
    return line.substr(x, width);
}

// Cells are stored row by row, so the cell at (x, y) has index y * width + x.
sim::Paint paintAt(const sim::Screen& screen, int x, int y) { return screen.cells[y * screen.width + x].paint; }

TEST(HostViews, ListDialogLaidOutFromItsDescription) {
    sim::Screen screen = sim::makeScreen(80, 25);
    sim::ListState list{12, 9, 0};
    // With 12 rows, row 9 selected and 8 lines visible, clamping sets top to 2. Rows 2 to 9 are
    // then shown, and row 9 is the last visible one.
    sim::clampList(list, 8);  // row 9 in view: rows 2 to 9 shown
    sim::drawDialog(screen, listDescription(), list, [](int row) {
        return *sim::utf8ToMazovia("Żuraw " + std::to_string(row));
    });
    // 73 by 15, centred: columns 3 to 75, lines 5 to 19.
    EXPECT_EQ(at(screen, 3, 5, 1), U"┌");
    EXPECT_EQ(at(screen, 75, 19, 1), U"┘");
    EXPECT_EQ(at(screen, 11, 5, 57), U" lista faktur do zapłaty na dzień dzisiejszy i wcześniej ");
    EXPECT_EQ(at(screen, 3 + 3, 7, 10), U"Kontrahent");
    EXPECT_EQ(at(screen, 3 + 32, 7, 8), U"Dokument");
    EXPECT_EQ(at(screen, 3 + 48, 7, 5), U"Kwota");
    EXPECT_EQ(at(screen, 3 + 59, 7, 11), U"Termin zap.");
    // Rows one column inside the list's left edge (column 2), lines 3 to 10.
    EXPECT_EQ(at(screen, 3 + 3, 8, 8), U"Żuraw 2 ");
    EXPECT_EQ(at(screen, 3 + 3, 15, 8), U"Żuraw 9 ");
    // The selection paint covers the whole list line, from dialog column 2 to column 70.
    EXPECT_EQ(paintAt(screen, 3 + 2, 15), sim::Paint::selection) << "the whole list line of the selection";
    EXPECT_EQ(paintAt(screen, 3 + 70, 15), sim::Paint::selection);
    EXPECT_EQ(paintAt(screen, 3 + 3, 14), sim::Paint::list);
    // The arrows sit in dialog column 71. ▲ shows that rows 0 and 1 lie above the view, and ▼ that
    // rows 10 and 11 lie below it.
    EXPECT_EQ(at(screen, 3 + 71, 8, 1), U"▲") << "rows above the view";
    EXPECT_EQ(at(screen, 3 + 71, 15, 1), U"▼") << "rows below the view";
    // Buttons on line 12, their texts centred, the key label marked.
    EXPECT_EQ(at(screen, 3 + 15, 17, 21), U"  F5 Pokaż dokument  ");
    // Only the key label F5 has key-label paint. The rest of the button text has button paint.
    EXPECT_EQ(paintAt(screen, 3 + 17, 17), sim::Paint::keyLabel);
    EXPECT_EQ(paintAt(screen, 3 + 20, 17), sim::Paint::button);
    EXPECT_EQ(at(screen, 3 + 43, 17, 12), U" Esc Anuluj ");
    EXPECT_EQ(paintAt(screen, 3 + 44, 17), sim::Paint::keyLabel);
}

TEST(HostViews, KeysPressTheControlsThatNameThem) {
    sim::DialogDescription d = listDescription();
    const sim::DialogRecord* f5 = sim::controlForKey(d, sim::pcKey::f5);
    ASSERT_NE(f5, nullptr);
    EXPECT_EQ(f5->number, 1005);
    EXPECT_EQ(sim::controlForKey(d, sim::pcKey::escape), nullptr) << "the cancel button has no key of its own";
    EXPECT_EQ(sim::controlForKey(d, 0), nullptr) << "key 0 is no key";
    ASSERT_NE(sim::listControl(d), nullptr);
    // The list control is 8 lines high. The movement tests use the same 8 as their page size.
    EXPECT_EQ(sim::listControl(d)->height, 8);
}

TEST(HostViews, ListMovementKeepsTheSelectionInView) {
    using namespace sim::pcKey;
    struct Case {
        const char* what;
        int count;
        std::vector<std::uint16_t> keys;
        int selected, top;
    };
    // The page size here is 8. Page down moves 7 and scrolls by the same amount, so from row 0 of
    // 20 it gives selected 7 and top 7. Top never exceeds count minus 8: on 12 rows it stops at 4,
    // and End on 20 rows gives 19 with top 12. An empty list keeps 0 and 0 but still reports the
    // keys as handled.
    const Case cases[] = {
        {"down past the last visible line scrolls one", 12, {down, down, down, down, down, down, down, down}, 8, 1},
        {"down stops at the last row", 3, {down, down, down, down}, 2, 0},
        {"up stops at the first row", 12, {up}, 0, 0},
        {"page down moves a page less one line", 20, {pageDown}, 7, 7},
        {"page down at the end", 12, {pageDown, pageDown, pageDown}, 11, 4},
        {"page up back to the top", 20, {pageDown, pageDown, pageUp, pageUp}, 0, 0},
        {"end and home", 20, {end, home}, 0, 0},
        {"end shows the last page", 20, {end}, 19, 12},
        {"an empty list", 0, {down, pageDown, end}, 0, 0},
    };
    for (const Case& c : cases) {
        sim::ListState list{c.count, 0, 0};
        for (std::uint16_t key : c.keys) EXPECT_TRUE(sim::moveSelection(list, key, 8)) << c.what;
        EXPECT_EQ(list.selected, c.selected) << c.what;
        EXPECT_EQ(list.top, c.top) << c.what;
    }
    sim::ListState list{12, 3, 0};
    // A key that is not a movement key returns false and leaves the selection as it was.
    EXPECT_FALSE(sim::moveSelection(list, sim::pcKey::f5, 8));
    EXPECT_EQ(list.selected, 3);
}

TEST(HostViews, MessageBoxAnswers) {
    const std::string question = *sim::utf8ToMazovia("Czy chcesz zobaczyć listę niezapłaconych faktur?");
    sim::MessageBoxView yesNo = sim::messageBoxView("Uwaga", question.c_str(), 0x30009);
    sim::MessageBoxView ok = sim::messageBoxView("b\x92\x86" "d", "B\x92\x86" "d dost\x91pu do pami\x91" "ci", 1);
    struct Case {
        const char* what;
        const sim::MessageBoxView* box;
        const char* key;
        std::optional<std::int32_t> answer;
    };
    // In the yes/no box Tak answers 0x5001 and Nie 0x5002. Letters match in either case and Esc
    // gives Nie. In the one-button box, Enter and Esc both give 0x5001.
    const Case cases[] = {
        {"Enter answers Tak", &yesNo, "enter", 0x5001},
        {"T answers Tak", &yesNo, "t", 0x5001},
        {"shifted T answers Tak", &yesNo, "T", 0x5001},
        {"N answers Nie", &yesNo, "n", 0x5002},
        {"Esc answers Nie", &yesNo, "esc", 0x5002},
        {"other keys do not answer", &yesNo, "down", std::nullopt},
        {"other letters do not answer", &yesNo, "x", std::nullopt},
        {"Enter closes a box with one button", &ok, "enter", 0x5001},
        {"Esc too", &ok, "esc", 0x5001},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sim::messageBoxAnswer(*c.box, *sim::pcKey::fromName(c.key)), c.answer) << c.what;

    sim::Screen screen = sim::makeScreen(80, 25);
    sim::drawMessageBox(screen, yesNo);
    std::string all;
    for (int y = 0; y < 25; ++y) all += sim::screenLine(screen, y) + "\n";
    EXPECT_NE(all.find(" Uwaga "), std::string::npos) << all;
    EXPECT_NE(all.find("Czy chcesz zobaczyć listę niezapłaconych faktur?"), std::string::npos) << all;
    EXPECT_NE(all.find("Tak"), std::string::npos) << all;
    EXPECT_NE(all.find("Nie"), std::string::npos) << all;
}

// The focus in every box, as Windows moves it: the default button marked at
// first, ←/→/Tab move the mark (round), Enter answers the marked button, Esc
// keeps its own answer wherever the mark is, a letter its button.
TEST(HostViews, MessageBoxFocus) {
    const std::string question = *sim::utf8ToMazovia("Czy chcesz zobaczyć listę niezapłaconych faktur?");
    const sim::MessageBoxView yesNo = sim::messageBoxView("Uwaga", question.c_str(), 0x30009);
    const sim::MessageBoxView ok = sim::messageBoxView("Uwaga", "x", 1);
    // Abort, Retry, Ignore with the third the default (MB_DEFBUTTON3).
    const sim::MessageBoxView system = sim::systemBoxView("Blad", "x", 0x2 | 0x200);
    struct Case {
        const sim::MessageBoxView* box;
        std::vector<const char*> keys;  // the last one answers
        std::optional<std::int32_t> answer;
    };
    // Focus wraps in both directions, so two rights or a right and a left return to Tak. Esc keeps
    // its own answer wherever the focus is. The system box starts on Ignore (5): right wraps to
    // Abort, two lefts go 5, 4, 3, and two tabs go 5, 3, 4.
    const Case cases[] = {
        {&yesNo, {"enter"}, 0x5001},
        {&yesNo, {"right", "enter"}, 0x5002},
        {&yesNo, {"tab", "enter"}, 0x5002},
        {&yesNo, {"left", "enter"}, 0x5002},
        {&yesNo, {"right", "right", "enter"}, 0x5001},
        {&yesNo, {"right", "left", "enter"}, 0x5001},
        {&yesNo, {"right", "esc"}, 0x5002},
        {&yesNo, {"esc"}, 0x5002},
        {&yesNo, {"right", "t"}, 0x5001},
        {&ok, {"right", "enter"}, 0x5001},
        {&ok, {"tab", "esc"}, 0x5001},
        {&system, {"enter"}, 5},
        {&system, {"right", "enter"}, 3},
        {&system, {"left", "left", "enter"}, 3},
        {&system, {"tab", "tab", "enter"}, 4},
        {&system, {"esc"}, std::nullopt},
    };
    for (const Case& c : cases) {
        // The box is copied for each case, so focus moves never carry over into the next case.
        sim::MessageBoxView box = *c.box;
        std::string keys;
        for (const char* key : c.keys) keys += std::string(key) + " ";
        // Every key except the last must be taken as a focus move. Only the last key is asked for
        // an answer.
        for (std::size_t i = 0; i + 1 < c.keys.size(); ++i)
            EXPECT_TRUE(sim::moveBoxFocus(box, *sim::pcKey::fromName(c.keys[i]))) << keys;
        EXPECT_EQ(sim::messageBoxAnswer(box, *sim::pcKey::fromName(c.keys.back())), c.answer) << keys;
    }
    sim::MessageBoxView box = yesNo;
    // Down is not a focus key in a message box.
    EXPECT_FALSE(sim::moveBoxFocus(box, sim::pcKey::down));

    // The marked button is painted as a selection, the other as a button.
    auto paintAfter = [](const sim::MessageBoxView& shown, std::u32string_view label) {
        sim::Screen screen = sim::makeScreen(80, 25);
        sim::drawMessageBox(screen, shown);
        for (int y = 0; y < screen.height; ++y)
            for (int x = 0; x + 2 < screen.width; ++x)
                if (screen.cells[y * screen.width + x].ch == label[0] &&
                    screen.cells[y * screen.width + x + 1].ch == label[1] &&
                    screen.cells[y * screen.width + x + 2].ch == label[2])
                    return screen.cells[y * screen.width + x + 1].paint;
        ADD_FAILURE() << "no button";
        return sim::Paint::desktop;
    };
    EXPECT_EQ(paintAfter(box, U"Tak"), sim::Paint::selection);
    EXPECT_EQ(paintAfter(box, U"Nie"), sim::Paint::button);
    sim::moveBoxFocus(box, sim::pcKey::right);
    EXPECT_EQ(paintAfter(box, U"Tak"), sim::Paint::button);
    EXPECT_EQ(paintAfter(box, U"Nie"), sim::Paint::selection);

    // The bottom bar's keys while a box has the focus.
    EXPECT_EQ(sim::messageBoxKeys(yesNo), "←→ Tab przycisk   Enter wybór   Esc Nie");
    EXPECT_EQ(sim::messageBoxKeys(ok), "Enter Esc OK");
    EXPECT_EQ(sim::messageBoxKeys(system), "←→ Tab przycisk   Enter wybór");
}

TEST(HostViews, KeyNames) {
    struct Case {
        const char* name;
        std::optional<std::uint16_t> code;
    };
    // The codes are PC BIOS keyboard words: the scan code in the high byte and the character in
    // the low byte, as with Enter 0x1C0D and Esc 0x011B. Function key names are taken in either
    // case. A hex name is taken up to 0xFFFF, and an empty or unknown name gives nothing.
    const Case cases[] = {
        {"f5", 0x3F00}, {"F5", 0x3F00}, {"esc", 0x011B}, {"enter", 0x1C0D}, {"down", 0x5000},
        {"pgdn", 0x5100}, {"t", 0x1474}, {"N", 0x314E}, {"0x4800", 0x4800}, {"f11", std::nullopt},
        {"", std::nullopt}, {"0x10000", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(sim::pcKey::fromName(c.name), c.code) << c.name;
    EXPECT_EQ(sim::pcKey::nameOf(0x3F00), "f5");
    // A code without a name is shown in hex.
    EXPECT_EQ(sim::pcKey::nameOf(0x1474), "0x1474");
}

// What a bad --keys value lists: every name the options page documents, in
// its order, and each one read back as a key.
TEST(HostViews, KeyNamesListed) {
    // The listed names must match the documented list in order. Each one must be read back as a
    // key and named the same again.
    EXPECT_EQ(sim::pcKey::namesListed(), "down, up, pgdn, pgup, home, end, left, right, tab, f1 to f10, enter, esc");
    const char* documented[] = {"down", "up", "pgdn", "pgup", "home", "end", "left", "right", "tab",
                                "f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8", "f9", "f10", "enter", "esc"};
    for (const char* name : documented) {
        auto code = sim::pcKey::fromName(name);
        ASSERT_TRUE(code) << name;
        EXPECT_EQ(sim::pcKey::nameOf(*code), name);
    }
}

TEST(HostViews, MarkupRuns) {
    // Byte 0x05 opens a key label, 0x02 a highlight, and 0x01 returns to normal text. Each change
    // starts a new run.
    auto runs = sim::markedRuns("\x05" "F5" "\x01" " Poka\xA7" " \x02" "to" "\x01");
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].markup, sim::Markup::keyLabel);
    EXPECT_EQ(runs[0].text, U"F5");
    EXPECT_EQ(runs[1].markup, sim::Markup::normal);
    EXPECT_EQ(runs[1].text, U" Pokaż ");
    EXPECT_EQ(runs[2].markup, sim::Markup::highlight);
    EXPECT_EQ(runs[2].text, U"to");
    // plainText keeps the text and drops the markup bytes.
    EXPECT_EQ(sim::plainText("\x05" "Esc" "\x01" " Anuluj"), U"Esc Anuluj");
}

TEST(HostViews, MoneyTexts) {
    struct Case {
        double units;
        const char* text;
    };
    // An amount of 10000 units makes 1,00, so 1500000 shows as 150,00. Amounts round to
    // hundredths: 49 gives 0,00, 50 gives 0,01 and -100 gives -0,01. Thousands are set apart by a
    // blank. -1e300 units is too large for that form, so it is shown as -1e+296.
    const Case cases[] = {
        {0, "0,00"},          {1500000, "150,00"},           {-12345000, "-1 234,50"},
        {-100, "-0,01"},      {487654300, "48 765,43"},      {10000000000000.0, "1 000 000 000,00"},
        {49, "0,00"},         {50, "0,01"},                  {-1e300, "-1e+296"},
    };
    for (const Case& c : cases) EXPECT_EQ(sim::moneyText(c.units), c.text) << c.units;
}

// What showDocument opens, from the sample ledger's tables.
TEST(HostViews, DocumentViewOfTheSampleLedger) {
    auto read = sim::readLedger(sim::sampleLedgerJson(), "sample");
    sim::HostTables tables = sim::tablesFromLedger(std::get<sim::Ledger>(read));
    // The view is found by the view numbers and the identifier that its last line echoes. The due
    // date is the document date plus the term: 02.09 + 21 days = 23.09.
    auto view = sim::documentView(tables, 1, 210, 5101);
    ASSERT_TRUE(view);
    EXPECT_EQ(sim::documentViewText(*view),
              "faktura FV 7/2026\n"
              "Kontrahent: Sklep Pod Kasztanem (nr 15)\n"
              "Data dokumentu: 02.09.2026\n"
              "Termin płatności: 21 dni, do 23.09.2026\n"
              "Kwota dokumentu: 82,50\n"
              "Zapłacono: 0,00\n"
              "Saldo: -82,50\n"
              "Rozliczony przez: KOR 2/2026: -20,00\n"
              "Identyfikator: 5101 (widok 1, 210)\n");
    auto payment = sim::documentView(tables, 2, 140, 4733);
    ASSERT_TRUE(payment);
    EXPECT_NE(sim::documentViewText(*payment).find("Rozlicza: FV 12/2026: -50,00\n"), std::string::npos)
        << sim::documentViewText(*payment);
    // An identifier not in the tables gives no view.
    EXPECT_FALSE(sim::documentView(tables, 1, 0, 99999));
}

}  // namespace
