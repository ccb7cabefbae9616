// The interactive host's own screen at its limits: counted nouns in Polish,
// list columns that hold any number they are given, the bars with the busy
// mark and the key help at the smallest size, the line shown on a smaller
// screen, and the operating system's box drawn by the host.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "sim/core/codepage.h"
#include "sim/core/hostScreen.h"
#include "sim/core/keys.h"
#include "sim/core/messageBoxView.h"
#include "sim/core/polishCount.h"
#include "sim/core/screen.h"
#include "sim/core/tables.h"
#include "tests/support/ledgerMaking.h"

namespace {

// Joins every screen line with newlines, so a single find can search the whole screen.
std::string screenText(const sim::Screen& screen) {
    std::string all;
    for (int y = 0; y < screen.height; ++y) all += sim::screenLine(screen, y) + "\n";
    return all;
}

// Counts code points, not UTF-8 bytes. A Polish letter such as ż takes two bytes but one column.
int columns(const std::string& utf8) { return static_cast<int>(sim::fromUtf8(utf8).size()); }

// One of three forms is chosen by the number, and the sign is ignored. Only 1 and -1 take the
// first form; 21 does not. The second form is used where the last digit is 2 to 4 and the last two
// digits are not 12 to 14, as with 22, 102, 1022 and -23. Everything else takes the third form, as
// with 0, 5, 11 to 14, 25, 101 and 1012.
TEST(HostScreen, PolishCountedNouns) {
    constexpr sim::PolishNoun lines{"wiersz", "wiersze", "wierszy"};
    struct Case {
        long long n;
        const sim::PolishNoun* noun;
        const char* text;
    };
    const Case cases[] = {
        {1, &sim::days, "1 dzień"},       {-1, &sim::days, "-1 dzień"},    {0, &sim::days, "0 dni"},
        {2, &sim::days, "2 dni"},         {21, &sim::days, "21 dni"},      {-32768, &sim::days, "-32768 dni"},
        {1, &lines, "1 wiersz"},          {2, &lines, "2 wiersze"},        {4, &lines, "4 wiersze"},
        {5, &lines, "5 wierszy"},         {0, &lines, "0 wierszy"},        {11, &lines, "11 wierszy"},
        {12, &lines, "12 wierszy"},       {14, &lines, "14 wierszy"},      {21, &lines, "21 wierszy"},
        {22, &lines, "22 wiersze"},       {24, &lines, "24 wiersze"},      {25, &lines, "25 wierszy"},
        {101, &lines, "101 wierszy"},     {102, &lines, "102 wiersze"},    {112, &lines, "112 wierszy"},
        {-23, &lines, "-23 wiersze"},     {1012, &lines, "1012 wierszy"},  {1022, &lines, "1022 wiersze"},
    };
    for (const Case& c : cases) EXPECT_EQ(sim::polishCount(c.n, *c.noun), c.text) << c.n;
}

// A negative width right-aligns and a positive one left-aligns, padding with blanks or cutting
// text to fit. A number that is too wide first loses its thousands' blanks. For example, "1 000
// 000 000,00" has 16 columns and becomes 13, then is padded to 14. "-100 000 000 000,00" is still
// 16 columns without its blanks, so the column is filled with # rather than show a cut number.
TEST(HostScreen, ColumnsHoldTheirNumbers) {
    struct Case {
        const char* text;
        int width;
        const char32_t* shown;
    };
    const Case cases[] = {
        {"-32730", -6, U"-32730"},
        {"12", -6, U"    12"},
        {"Hurtownia Żuraw i Synowie", 20, U"Hurtownia Żuraw i Sy"},
        {"Żuraw", 8, U"Żuraw   "},
        {"-1 234,56", -14, U"     -1 234,56"},
        {"1 000 000 000,00", -14, U" 1000000000,00"},  // thousands' blanks go before a digit does
        {"-100 000 000 000,00", -14, U"##############"},  // never a wrong number
    };
    for (const Case& c : cases) EXPECT_EQ(sim::fitColumn(sim::fromUtf8(c.text), c.width), c.shown) << c.text;
}

TEST(HostScreen, ListsShowEveryNumberWhole) {
    // The counterparty numbers -32730 and 32767 and the terms 1 and -32768 test the widest values
    // these columns must hold.
    sim::LedgerCounterparty lowest = debtor(-32730, {invoice(1, 1500000, "20261015", 1)});
    // Counterparty names are stored in the Mazovia code page. The dereference expects the
    // conversion to succeed.
    lowest.name = *sim::utf8ToMazovia("Hurtownia Żuraw");
    sim::LedgerCounterparty highest = debtor(32767, {invoice(2, 1500000, "20261015", -32768)});
    sim::HostTables tables = sim::tablesFromLedger(ledgerOf({lowest, highest}));

    sim::Screen screen = sim::makeScreen(sim::minimumWidth, sim::minimumHeight);
    // The list state is given as count, selected and top, so this shows two rows with the first
    // one selected.
    sim::drawCounterpartyList(screen, tables, {2, 0, 0});
    std::string all = screenText(screen);
    EXPECT_NE(all.find("│ -32730 Hurtownia Żuraw "), std::string::npos) << all;
    EXPECT_NE(all.find("│  32767 Firma 32767 "), std::string::npos) << all;
    // Even with the widest numbers, no line may run past the 80 columns of the smallest screen.
    for (int y = 0; y < screen.height; ++y) EXPECT_LE(columns(sim::screenLine(screen, y)), 80) << y;

    screen = sim::makeScreen(sim::minimumWidth, sim::minimumHeight);
    sim::drawDocumentList(screen, tables, -32730, {1, 0, 0});
    all = screenText(screen);
    EXPECT_NE(all.find(" 1 dzień "), std::string::npos) << all;
    screen = sim::makeScreen(sim::minimumWidth, sim::minimumHeight);
    sim::drawDocumentList(screen, tables, 32767, {1, 0, 0});
    all = screenText(screen);
    EXPECT_NE(all.find(" -32768 dni "), std::string::npos) << all;
    // The amount after the widest term must still appear in place, showing that the term column
    // did not push the later columns out.
    EXPECT_NE(all.find("150,00 "), std::string::npos) << "the columns after it in place: " << all;
}

// The top bar shows "zajęty" only when busy, and always shows the date. The bottom bar starts with
// a blank and then the whole key help. The event text is shown only where it fits after the keys,
// so a longer key help drops the event rather than being cut.
TEST(HostScreen, BarsAtTheSmallestScreen) {
    const std::string keys = "↑↓ PgUp PgDn wybór   Enter dokumenty   Esc koniec";
    const std::string event = "zdarzenie 0x5000 → 0x5000";
    struct Case {
        const char* what;
        bool busy;
        std::string keys;
        bool eventShown;
    };
    const Case cases[] = {
        {"busy, with the host screen's key help", true, keys, true},
        {"not busy", false, keys, true},
        {"key help that leaves no room for the event", true, keys + "   F1 pomoc   F2 szukaj", false},
    };
    for (const Case& c : cases) {
        sim::Screen screen = sim::makeScreen(sim::minimumWidth, sim::minimumHeight);
        sim::drawHostBars(screen, {"Vantreo · Rozrachunki", "09.12.2026", c.busy, c.keys, event});
        std::string top = sim::screenLine(screen, 0), bottom = sim::screenLine(screen, screen.height - 1);
        EXPECT_EQ(top.find("zajęty") != std::string::npos, c.busy) << c.what << ": " << top;
        EXPECT_NE(top.find("09.12.2026"), std::string::npos) << c.what << ": " << top;
        EXPECT_EQ(bottom.find(" " + c.keys), 0u) << c.what << ": the key help whole: " << bottom;
        EXPECT_EQ(bottom.find(event) != std::string::npos, c.eventShown) << c.what << ": " << bottom;
    }
}

TEST(HostScreen, TooSmallAScreenSaysTheSizeNeeded) {
    struct Case {
        int width, height;
        bool tooSmall;
    };
    // 80 by 25 is the smallest size allowed. Falling short in either dimension counts as too
    // small.
    const Case sizes[] = {{80, 25, false}, {120, 40, false}, {79, 25, true}, {80, 24, true}, {20, 5, true}};
    for (const Case& c : sizes)
        EXPECT_EQ(sim::screenTooSmall(sim::makeScreen(c.width, c.height)), c.tooSmall) << c.width << "x" << c.height;

    // The notice uses the counted forms: "72 kolumny", "1 kolumnę", "79 kolumn", "22 wiersze", "1
    // wiersz" and "13 wierszy".
    EXPECT_EQ(sim::sizeNotice(72, 22),
              "Powiększ okno: ma 72 kolumny i 22 wiersze, a potrzeba co najmniej 80 kolumn i 25 wierszy "
              "(Ctrl-C kończy).");
    EXPECT_NE(sim::sizeNotice(1, 1).find("ma 1 kolumnę i 1 wiersz,"), std::string::npos);
    EXPECT_NE(sim::sizeNotice(79, 13).find("ma 79 kolumn i 13 wierszy,"), std::string::npos);

    // On a narrow screen the line is broken between words, nothing cut.
    sim::Screen screen = sim::makeScreen(30, 12);
    sim::drawSizeNotice(screen);
    std::string joined;
    for (int y = 0; y < screen.height; ++y) {
        std::string line = sim::screenLine(screen, y);
        EXPECT_LE(columns(line), 29) << line;
        // Blank rows must come back as empty lines, since taking substr of an all-blank line at
        // npos would throw.
        if (line.empty()) continue;
        if (!joined.empty()) joined += " ";
        joined += line.substr(line.find_first_not_of(' '));
    }
    // Joining the text of each line with single blanks must give back the whole notice. This holds
    // only if every break fell at a blank and nothing was cut.
    EXPECT_EQ(joined, sim::sizeNotice(30, 12));
}

// The report of a missing service as the plug-in shows it: Windows-1250 text, style 0x2012.
TEST(HostScreen, OperatingSystemBox) {
    // These are Windows MessageBox styles. 0x2012 is Abort, Retry and Ignore with a stop icon and
    // system modality. 0x2112 also makes the second button the default. 0x40 is an information box
    // with only OK, and 0x1 is OK and Cancel. The answers use the Windows IDs: OK 1, Cancel 2,
    // Abort 3, Retry 4 and Ignore 5.
    constexpr std::uint32_t abortRetryIgnore = 0x2012, retryFirst = 0x2112, information = 0x40, okCancel = 0x1;
    // The caption is Windows-1250 bytes. The drawn box must show it as the Polish caption checked
    // below.
    const char* caption = "POWA\xAFNY B\xA3\xA5" "D WTYCZKI";
    const char* text = "W module  C:\\VANTREO\\VT.EXE \nbrak wpisu  52161 \n\nKonieczna jest aktualizacja programu!";
    struct Case {
        const char* what;
        std::uint32_t style;
        std::vector<const char*> keys;
        std::optional<std::int32_t> answer;  // of the last key
    };
    // Enter answers the focused button. Focus starts on the default button: Abort (3), or Retry
    // (4) for the second style. Letters pick their button in either case. Tab twice from Abort
    // reaches Ignore (5), three rights wrap round to Abort, and one left wraps back to Ignore. Esc
    // answers nothing without Cancel, except that an OK-only box answers OK.
    const Case cases[] = {
        {"Enter: the first button", abortRetryIgnore, {"enter"}, 3},
        {"Enter: the default button", retryFirst, {"enter"}, 4},
        {"R: Retry", abortRetryIgnore, {"r"}, 4},
        {"I: Ignore", abortRetryIgnore, {"I"}, 5},
        {"A: Abort", retryFirst, {"a"}, 3},
        {"Tab then Enter", abortRetryIgnore, {"tab", "tab", "enter"}, 5},
        {"the right arrow goes round", abortRetryIgnore, {"right", "right", "right", "enter"}, 3},
        {"the left arrow goes back", abortRetryIgnore, {"left", "enter"}, 5},
        {"Esc cannot close a box without Cancel", abortRetryIgnore, {"esc"}, std::nullopt},
        {"Esc answers OK where OK is all", information, {"esc"}, 1},
        {"Esc answers Cancel", okCancel, {"esc"}, 2},
        {"other keys nothing", abortRetryIgnore, {"x"}, std::nullopt},
    };
    for (const Case& c : cases) {
        sim::MessageBoxView box = sim::systemBoxView(caption, text, c.style);
        std::optional<std::int32_t> answer;
        for (const char* name : c.keys) {
            std::uint16_t key = *sim::pcKey::fromName(name);
            // Each key is first offered as a focus move. A key that moves the focus resets the
            // answer to none, so only the last key's answer counts.
            answer = sim::moveBoxFocus(box, key) ? std::nullopt : sim::messageBoxAnswer(box, key);
        }
        EXPECT_EQ(answer, c.answer) << c.what;
    }

    sim::Screen screen = sim::makeScreen(sim::minimumWidth, sim::minimumHeight);
    sim::drawMessageBox(screen, sim::systemBoxView(caption, text, abortRetryIgnore));
    std::string all = screenText(screen);
    EXPECT_NE(all.find(" POWAŻNY BŁĄD WTYCZKI "), std::string::npos) << all;
    EXPECT_NE(all.find("│  W module  C:\\VANTREO\\VT.EXE"), std::string::npos) << all;
    EXPECT_NE(all.find("│  Konieczna jest aktualizacja programu!"), std::string::npos) << all;
    EXPECT_NE(all.find("Abort      Retry      Ignore"), std::string::npos) << all;

    // The host's own box takes the same keys: Tab moves to Nie, Enter answers it.
    sim::MessageBoxView hostBox = sim::messageBoxView("Uwaga", "Czy?", 0x30009);
    EXPECT_TRUE(sim::moveBoxFocus(hostBox, sim::pcKey::tab));
    EXPECT_EQ(sim::messageBoxAnswer(hostBox, sim::pcKey::enter), sim::answerNie);
}

}  // namespace
