// Message boxes as the host draws them: a caption, lines of text and a row of
// buttons. The host's own box (its messageBox service) has, for a question
// (style 0x30009), the buttons Tak and Nie, and for every other style one
// button, OK. The operating system's box (MessageBoxA) that the plug-in shows
// is drawn the same way where the platform cannot show it, with the buttons
// its style asks for (Abort, Retry, Ignore; OK; ...).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/core/markup.h"
#include "sim/core/screen.h"

namespace sim {

inline constexpr std::int32_t answerTak = 0x5001;  // also OK
inline constexpr std::int32_t answerNie = 0x5002;

struct MessageBoxButton {
    std::u32string label;  // its first letter is its key
    std::int32_t answer;
};

struct MessageBoxView {
    std::u32string caption;
    std::vector<std::vector<MarkedRun>> lines;
    std::vector<MessageBoxButton> buttons;
    bool system = false;  // the operating system's box
    // The button that has the focus, marked, which Enter chooses and Tab and
    // the arrows move: at first the default button. And what Esc answers,
    // where the box has an answer for it.
    int focus = 0;
    std::optional<std::int32_t> escapeAnswer;
};

// The host's box; caption and text in Mazovia with the host's markup.
MessageBoxView messageBoxView(const char* caption, const char* text, std::uint32_t style);
// The operating system's box; caption and text in Windows-1250. Its answers
// are the platform's (IDOK 1 to IDCONTINUE 11).
MessageBoxView systemBoxView(const char* caption, const char* text, std::uint32_t style);

// The answer a key gives: Enter the focused button, a button's letter that
// button, Esc the escape answer (the host's box: its last button, Nie or the
// only OK; the operating system's: Cancel, or the only OK).
std::optional<std::int32_t> messageBoxAnswer(const MessageBoxView& box, std::uint16_t key);
// Tab and the right arrow move the focus to the next button, the left arrow
// back. False for any other key.
bool moveBoxFocus(MessageBoxView& box, std::uint16_t key);
// The keys the box takes, for the bottom bar (UTF-8).
std::string messageBoxKeys(const MessageBoxView& box);
void drawMessageBox(Screen& screen, const MessageBoxView& box);

}  // namespace sim
