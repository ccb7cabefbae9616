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
    // The operating system's box: the button Enter chooses, which Tab and the
    // arrows move; and what Esc answers, where the box has an answer for it.
    bool system = false;
    int focus = 0;
    std::optional<std::int32_t> escapeAnswer;
};

// The host's box; caption and text in Mazovia with the host's markup.
MessageBoxView messageBoxView(const char* caption, const char* text, std::uint32_t style);
// The operating system's box; caption and text in Windows-1250. Its answers
// are the platform's (IDOK 1 to IDCONTINUE 11).
MessageBoxView systemBoxView(const char* caption, const char* text, std::uint32_t style);

// The answer a key gives. The host's box: Enter or the first button's letter
// the first button, Esc or the second button's letter the second (the only
// button when there is one). The operating system's box: Enter the focused
// button, a button's letter that button, Esc the escape answer.
std::optional<std::int32_t> messageBoxAnswer(const MessageBoxView& box, std::uint16_t key);
// The operating system's box: Tab and the right arrow move the focus to the
// next button, the left arrow back. False for any other key and box.
bool moveBoxFocus(MessageBoxView& box, std::uint16_t key);
void drawMessageBox(Screen& screen, const MessageBoxView& box);

}  // namespace sim
