/*
 * Builds and drives a text-mode message box. messageBoxView makes the host's own box from
 * marked-up text with Tak/Nie or OK, and systemBoxView makes a platform-style box from
 * Windows-1250 text, with buttons chosen by the style. Both fill one MessageBoxView, whose focus
 * and escapeAnswer decide what messageBoxAnswer returns for Enter, Esc or a button's first letter.
 * moveBoxFocus cycles focus, messageBoxKeys builds the key hint, and drawMessageBox sizes, centres
 * and paints the box.
 */
#include "sim/core/messageBoxView.h"

#include <algorithm>
#include <cwctype>

#include "sim/core/codepage.h"
#include "sim/core/keys.h"

namespace sim {
namespace {

// Only this exact style gives a host box its Tak/Nie pair; any other value gets OK alone.
constexpr std::uint32_t questionStyle = 0x30009;
constexpr int buttonGap = 3;

// The platform's answers and its box styles (the low four bits name the buttons).
enum : std::int32_t { idOk = 1, idCancel = 2, idAbort = 3, idRetry = 4, idIgnore = 5, idYes = 6, idNo = 7,
                      idTryAgain = 10, idContinue = 11 };
// Bits 8 to 11, shifted down, give the index of the default button.
constexpr std::uint32_t buttonsMask = 0xF, defaultButtonMask = 0xF00;

// There is always at least one line: null or empty text gives one empty line, and "a\nb\n" yields
// "a", "b" and "".
std::vector<std::string> splitLines(const char* text) {
    std::vector<std::string> lines;
    std::string all = text ? text : "";
    std::size_t at = 0;
    for (;;) {
        std::size_t newline = all.find('\n', at);
        lines.push_back(all.substr(at, newline == std::string::npos ? std::string::npos : newline - at));
        if (newline == std::string::npos) break;
        at = newline + 1;
    }
    return lines;
}

// Carriage returns are dropped, so CR LF text splits like LF text.
std::u32string windows1250Text(const std::string& text) {
    std::u32string out;
    for (char c : text)
        if (c != '\r') out += windows1250ToUnicode(static_cast<unsigned char>(c));
    return out;
}

// All buttons share one width: the longest label plus a column on each side, but at least 8, so OK
// and Cancel both get 8.
int buttonWidth(const MessageBoxView& box) {
    std::size_t longest = 0;
    for (const MessageBoxButton& b : box.buttons) longest = std::max(longest, b.label.size());
    return std::max(static_cast<int>(longest) + 2, 8);
}

// Three buttons of width 8 take 3*8 + 2*3 = 30 columns.
int buttonsWidth(const MessageBoxView& box) {
    int n = static_cast<int>(box.buttons.size());
    return n * buttonWidth(box) + (n - 1) * buttonGap;
}

// Width counts code points, one cell each.
int lineWidth(const std::vector<MarkedRun>& line) {
    std::size_t n = 0;
    for (const MarkedRun& run : line) n += run.text.size();
    return static_cast<int>(n);
}

Paint runPaint(Markup markup) {
    return markup == Markup::keyLabel ? Paint::keyLabel : markup == Markup::highlight ? Paint::highlight : Paint::text;
}

}  // namespace

MessageBoxView messageBoxView(const char* caption, const char* text, std::uint32_t style) {
    MessageBoxView box;
    box.caption = plainText(caption ? caption : "");
    for (const std::string& line : splitLines(text)) box.lines.push_back(markedRuns(line));
    if (style == questionStyle) box.buttons = {{U"Tak", answerTak}, {U"Nie", answerNie}};
    else box.buttons = {{U"OK", answerTak}};
    // The first button is the default; Esc answers the last (Nie, or the only OK).
    box.escapeAnswer = box.buttons.back().answer;
    return box;
}

MessageBoxView systemBoxView(const char* caption, const char* text, std::uint32_t style) {
    MessageBoxView box;
    box.system = true;
    box.caption = windows1250Text(caption ? caption : "");
    for (const std::string& line : splitLines(text)) {
        box.lines.emplace_back();
        std::u32string shown = windows1250Text(line);
        // An empty line keeps its row as an empty run list.
        if (!shown.empty()) box.lines.back().push_back({Markup::normal, shown});
    }
    const MessageBoxButton ok{U"OK", idOk}, cancel{U"Cancel", idCancel}, abort{U"Abort", idAbort},
        retry{U"Retry", idRetry}, ignore{U"Ignore", idIgnore}, yes{U"Yes", idYes}, no{U"No", idNo},
        tryAgain{U"Try Again", idTryAgain}, goOn{U"Continue", idContinue};
    // Values outside 1 to 6 fall back to OK alone.
    switch (style & buttonsMask) {
    case 1: box.buttons = {ok, cancel}; break;
    case 2: box.buttons = {abort, retry, ignore}; break;
    case 3: box.buttons = {yes, no, cancel}; break;
    case 4: box.buttons = {yes, no}; break;
    case 5: box.buttons = {retry, cancel}; break;
    case 6: box.buttons = {cancel, tryAgain, goOn}; break;
    default: box.buttons = {ok}; break;
    }
    // Esc is Cancel where there is one, OK in a box with only OK, and nothing else.
    for (const MessageBoxButton& b : box.buttons)
        if (b.answer == idCancel) box.escapeAnswer = idCancel;
    if (box.buttons.size() == 1) box.escapeAnswer = idOk;
    // Style 0x104 gives Yes/No with index 1, focusing No; an index past the last button falls back
    // to the first.
    int defaultButton = static_cast<int>((style & defaultButtonMask) >> 8);
    box.focus = defaultButton < static_cast<int>(box.buttons.size()) ? defaultButton : 0;
    return box;
}

// Enter takes the focused button and Esc the escape answer, which may be empty. A character key
// takes the first button whose lower-cased first letter equals it.
std::optional<std::int32_t> messageBoxAnswer(const MessageBoxView& box, std::uint16_t key) {
    if (key == pcKey::enter) return box.buttons[box.focus].answer;
    if (key == pcKey::escape) return box.escapeAnswer;
    char c = pcKey::character(key);
    for (const MessageBoxButton& button : box.buttons)
        if (c && static_cast<char32_t>(c) == std::towlower(static_cast<wint_t>(button.label[0])))
            return button.answer;
    return std::nullopt;
}

bool moveBoxFocus(MessageBoxView& box, std::uint16_t key) {
    int n = static_cast<int>(box.buttons.size());
    // Focus wraps at both ends: in a three-button box, Left from 0 gives (0 + 2) % 3 = 2.
    if (key == pcKey::tab || key == pcKey::right) box.focus = (box.focus + 1) % n;
    else if (key == pcKey::left) box.focus = (box.focus + n - 1) % n;
    else return false;
    return true;
}

std::string messageBoxKeys(const MessageBoxView& box) {
    std::string keys = box.buttons.size() > 1 ? "←→ Tab przycisk   Enter wybór" : "Enter";
    for (const MessageBoxButton& button : box.buttons) {
        if (!box.escapeAnswer || button.answer != *box.escapeAnswer) continue;
        keys += box.buttons.size() > 1 ? "   Esc " : " Esc ";
        for (char32_t c : button.label) appendUtf8(keys, c);
        return keys;
    }
    // When no button carries the escape answer, a lone button is named after Enter instead.
    if (box.buttons.size() == 1) {
        keys += " ";
        for (char32_t c : box.buttons.front().label) appendUtf8(keys, c);
    }
    return keys;
}

void drawMessageBox(Screen& screen, const MessageBoxView& box) {
    int textWidth = 0;
    for (const auto& line : box.lines) textWidth = std::max(textWidth, lineWidth(line));
    textWidth = std::max({textWidth, buttonsWidth(box), static_cast<int>(box.caption.size()) + 2});
    // The width is the text width plus 6, capped at the screen width less 2 (but never below 10).
    // A 40-column line on an 80-column screen gives 46.
    int width = std::min(textWidth + 6, std::max(screen.width - 2, 10));
    // Text rows start two rows below the frame's top, and the buttons sit three rows above its
    // bottom.
    int height = static_cast<int>(box.lines.size()) + 6;
    Rect frame = centredRect(screen, width, height);
    fillRect(screen, frame, Paint::window);
    drawShadow(screen, frame);
    drawFrame(screen, frame, Paint::frame, box.caption);
    for (std::size_t i = 0; i < box.lines.size(); ++i) {
        // The host centres its lines; the operating system's box starts them at its left.
        int x = box.system ? frame.x + 3 : frame.x + std::max((width - lineWidth(box.lines[i])) / 2, 2);
        // room stops text two columns before the right edge; putText returns the cells it wrote,
        // which move x and shrink room.
        int room = frame.x + width - 2 - x;
        for (const MarkedRun& run : box.lines[i]) {
            int n = putText(screen, x, frame.y + 2 + static_cast<int>(i), run.text, runPaint(run.markup), room);
            x += n;
            room -= n;
        }
    }
    int bw = buttonWidth(box);
    int x = frame.x + (width - buttonsWidth(box)) / 2;
    int y = frame.y + height - 3;
    for (std::size_t i = 0; i < box.buttons.size(); ++i) {
        const MessageBoxButton& button = box.buttons[i];
        Paint paint = static_cast<int>(i) == box.focus ? Paint::selection : Paint::button;
        fillRect(screen, {x, y, bw, 1}, paint);
        // The label is centred in its button, and its first letter is painted as a key label,
        // marking the letter that messageBoxAnswer accepts.
        int start = x + (bw - static_cast<int>(button.label.size())) / 2;
        putCell(screen, start, y, button.label[0], Paint::keyLabel);
        putText(screen, start + 1, y, std::u32string_view(button.label).substr(1), paint);
        x += bw + buttonGap;
    }
}

}  // namespace sim
