// Wine's console as the interactive host's screen and keyboard (terminal.h).
#include "sim/win32/frontEnd/terminal.h"

#include <windows.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <string>
#include <vector>

namespace {

HANDLE input, output;
DWORD savedInputMode, savedOutputMode;
CONSOLE_CURSOR_INFO savedCursor;

// Wine's console takes the terminal's size once, when it starts. The terminal
// ./run puts in between (scripts/xtermKeys.py) writes "COLUMNS LINES" to the
// file KORV_TERMINAL_SIZE names whenever the size changes; the console is
// made that size, so that it draws its lines as the terminal holds them.
std::string sizeFile;
constexpr DWORD sizePollMs = 200;

// The terminal in between removes the file when it ends; Wine's console
// outlives the terminal and would wait for keys for ever.
bool terminalGone;

bool reportedSize(int& width, int& height) {
    HANDLE file = CreateFileA(sizeFile.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        // Not while the file is being replaced (that is a sharing or access error, not "not found").
        terminalGone = GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND;
        return false;
    }
    char text[32] = {};
    DWORD got = 0;
    BOOL read = ReadFile(file, text, sizeof text - 1, &got, nullptr);
    CloseHandle(file);
    return read && std::sscanf(text, "%d %d", &width, &height) == 2 && width > 0 && height > 0 &&
           width <= SHRT_MAX && height <= SHRT_MAX;
}

// True when the console was given another size.
bool followTerminalSize() {
    int width, height;
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (sizeFile.empty() || !reportedSize(width, height) || !GetConsoleScreenBufferInfo(output, &info)) return false;
    SMALL_RECT window{0, 0, static_cast<SHORT>(width - 1), static_cast<SHORT>(height - 1)};
    const SMALL_RECT& now = info.srWindow;
    if (info.dwSize.X == width && info.dwSize.Y == height && now.Left == 0 && now.Top == 0 &&
        now.Right == window.Right && now.Bottom == window.Bottom)
        return false;
    // The window must lie inside the buffer at every step.
    COORD larger{std::max<SHORT>(info.dwSize.X, static_cast<SHORT>(width)),
                 std::max<SHORT>(info.dwSize.Y, static_cast<SHORT>(height))};
    SetConsoleScreenBufferSize(output, larger);
    SetConsoleWindowInfo(output, TRUE, &window);
    SetConsoleScreenBufferSize(output, COORD{static_cast<SHORT>(width), static_cast<SHORT>(height)});
    return true;
}

// Colours of the host's screen, by role: a blue desktop, grey windows,
// cyan lists with a white-on-blue selection, green buttons with yellow keys.
constexpr WORD fg(WORD c) { return c; }
constexpr WORD bg(WORD c) { return static_cast<WORD>(c << 4); }
constexpr WORD black = 0, blue = 1, green = 2, cyan = 3, red = 4, brown = 6, grey = 7, bright = 8;
constexpr WORD white = grey | bright, yellow = brown | bright;

WORD attributesOf(sim::Paint paint) {
    switch (paint) {
    case sim::Paint::desktop: return fg(grey) | bg(blue);
    case sim::Paint::bar: return fg(black) | bg(cyan);
    case sim::Paint::window: return fg(black) | bg(grey);
    case sim::Paint::frame: return fg(white) | bg(grey);
    case sim::Paint::title: return fg(white) | bg(red);
    case sim::Paint::text: return fg(black) | bg(grey);
    case sim::Paint::heading: return fg(blue) | bg(grey);
    case sim::Paint::field: return fg(white) | bg(black);
    case sim::Paint::list: return fg(black) | bg(cyan);
    case sim::Paint::selection: return fg(white) | bg(blue);
    case sim::Paint::button: return fg(black) | bg(green);
    case sim::Paint::keyLabel: return fg(yellow) | bg(green);
    case sim::Paint::highlight: return fg(white) | bg(grey);
    case sim::Paint::shadow: return fg(grey) | bg(black);
    }
    return fg(grey) | bg(black);
}

struct KeyCode {
    WORD virtualKey;
    std::uint16_t pcCode;
};
// Keys without a character, and those whose character the host does not use.
constexpr KeyCode specialKeys[] = {
    {VK_ESCAPE, 0x011B}, {VK_RETURN, 0x1C0D}, {VK_TAB, 0x0F09},  {VK_BACK, 0x0E08},
    {VK_UP, 0x4800},     {VK_DOWN, 0x5000},   {VK_LEFT, 0x4B00}, {VK_RIGHT, 0x4D00},
    {VK_PRIOR, 0x4900},  {VK_NEXT, 0x5100},   {VK_HOME, 0x4700}, {VK_END, 0x4F00},
    {VK_INSERT, 0x5200}, {VK_DELETE, 0x5300}, {VK_F1, 0x3B00},   {VK_F2, 0x3C00},
    {VK_F3, 0x3D00},     {VK_F4, 0x3E00},     {VK_F5, 0x3F00},   {VK_F6, 0x4000},
    {VK_F7, 0x4100},     {VK_F8, 0x4200},     {VK_F9, 0x4300},   {VK_F10, 0x4400},
};

std::uint16_t pcCodeOf(const KEY_EVENT_RECORD& key) {
    for (const KeyCode& k : specialKeys)
        if (k.virtualKey == key.wVirtualKeyCode) return k.pcCode;
    wchar_t ch = key.uChar.UnicodeChar;
    if (ch == 0 || ch >= 0x80) return 0;
    UINT scan = key.wVirtualScanCode ? key.wVirtualScanCode : MapVirtualKeyW(key.wVirtualKeyCode, MAPVK_VK_TO_VSC);
    return static_cast<std::uint16_t>((scan & 0xFF) << 8 | ch);
}

}  // namespace

bool openTerminal() {
    input = GetStdHandle(STD_INPUT_HANDLE);
    output = GetStdHandle(STD_OUTPUT_HANDLE);
    if (!GetConsoleMode(input, &savedInputMode) || !GetConsoleMode(output, &savedOutputMode)) return false;
    GetConsoleCursorInfo(output, &savedCursor);
    SetConsoleMode(input, ENABLE_EXTENDED_FLAGS | ENABLE_WINDOW_INPUT);
    CONSOLE_CURSOR_INFO hidden{savedCursor.dwSize ? savedCursor.dwSize : 25, FALSE};
    SetConsoleCursorInfo(output, &hidden);
    char path[MAX_PATH];
    DWORD n = GetEnvironmentVariableA("KORV_TERMINAL_SIZE", path, sizeof path);
    sizeFile = n > 0 && n < sizeof path ? std::string(path, n) : std::string();
    followTerminalSize();
    return true;
}

void closeTerminal() {
    sim::Screen blank = blankTerminalScreen();
    for (sim::Cell& cell : blank.cells) cell.paint = sim::Paint::shadow;  // the console's grey on black
    presentScreen(blank);
    SetConsoleCursorPosition(output, COORD{0, 0});
    SetConsoleCursorInfo(output, &savedCursor);
    SetConsoleMode(input, savedInputMode);
}

sim::Screen blankTerminalScreen() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(output, &info)) return sim::makeScreen(80, 25);
    return sim::makeScreen(info.srWindow.Right - info.srWindow.Left + 1, info.srWindow.Bottom - info.srWindow.Top + 1);
}

void presentScreen(const sim::Screen& screen) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    SHORT left = 0, top = 0;
    if (GetConsoleScreenBufferInfo(output, &info)) {
        left = info.srWindow.Left;
        top = info.srWindow.Top;
    }
    std::vector<CHAR_INFO> cells(screen.cells.size());
    for (std::size_t i = 0; i < cells.size(); ++i) {
        char32_t ch = screen.cells[i].ch;
        // The console holds UTF-16 units; everything the host draws is in the BMP.
        cells[i].Char.UnicodeChar = ch < 0x10000 ? static_cast<WCHAR>(ch) : L'?';
        cells[i].Attributes = attributesOf(screen.cells[i].paint);
    }
    SMALL_RECT area{left, top, static_cast<SHORT>(left + screen.width - 1), static_cast<SHORT>(top + screen.height - 1)};
    WriteConsoleOutputW(output, cells.data(), COORD{static_cast<SHORT>(screen.width), static_cast<SHORT>(screen.height)},
                        COORD{0, 0}, &area);
}

TerminalInput readTerminalInput() {
    for (;;) {
        if (followTerminalSize()) return {TerminalInput::resized, 0, false};
        if (terminalGone) return {TerminalInput::gone, 0, false};
        if (WaitForSingleObject(input, sizeFile.empty() ? INFINITE : sizePollMs) == WAIT_TIMEOUT) continue;
        INPUT_RECORD record;
        DWORD got = 0;
        if (!ReadConsoleInputW(input, &record, 1, &got) || got == 0) return {TerminalInput::gone, 0, false};
        if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) return {TerminalInput::resized, 0, false};
        if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) continue;
        const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
        if (key.uChar.UnicodeChar == 3) return {TerminalInput::interrupted, 0, false};  // Ctrl-C as a key
        std::uint16_t code = pcCodeOf(key);
        if (!code) continue;
        return {TerminalInput::key, code, (key.dwControlKeyState & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) != 0};
    }
}
