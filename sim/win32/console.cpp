#include "sim/win32/console.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {

// Under Wine every write is a round trip to its server, and to a console
// one more through Wine's console process: text is gathered here and
// written in few large writes. Whether a handle is a console is asked once.
struct Stream {
    DWORD which;
    HANDLE handle = nullptr;
    bool known = false;
    bool console = false;
    std::string pending;
};

Stream streams[] = {{STD_OUTPUT_HANDLE, nullptr, false, false, {}}, {STD_ERROR_HANDLE, nullptr, false, false, {}}};
constexpr std::size_t flushAt = 64 * 1024;

void writeNow(Stream& s) {
    if (s.pending.empty()) return;
    if (!s.known) {
        s.known = true;
        s.handle = GetStdHandle(s.which);
        DWORD mode;
        s.console = s.handle && s.handle != INVALID_HANDLE_VALUE && GetConsoleMode(s.handle, &mode);
    }
    if (s.handle && s.handle != INVALID_HANDLE_VALUE) {
        DWORD written;
        if (s.console) {
            int n = MultiByteToWideChar(CP_UTF8, 0, s.pending.data(), static_cast<int>(s.pending.size()), nullptr, 0);
            std::wstring wide(static_cast<std::size_t>(n), L'\0');
            MultiByteToWideChar(CP_UTF8, 0, s.pending.data(), static_cast<int>(s.pending.size()), wide.data(), n);
            WriteConsoleW(s.handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        } else {
            WriteFile(s.handle, s.pending.data(), static_cast<DWORD>(s.pending.size()), &written, nullptr);
        }
    }
    s.pending.clear();
}

// Text to one stream goes out before text to the other is gathered, so that
// both streams on one terminal or file keep the order they were written in.
void writeTo(Stream& s, std::string_view utf8) {
    for (Stream& other : streams)
        if (&other != &s) writeNow(other);
    s.pending.append(utf8);
    if (s.pending.size() >= flushAt) writeNow(s);
}

bool holding;
std::string held;

struct FlushAtExit {
    FlushAtExit() { std::atexit(flushOutput); }
} flushAtExit;

std::string vformatted(const char* format, va_list arguments) {
    va_list copy;
    va_copy(copy, arguments);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, arguments);
    return text;
}

}  // namespace

void writeOut(std::string_view utf8) { writeTo(streams[0], utf8); }
void writeErr(std::string_view utf8) {
    if (holding) held += utf8;
    else writeTo(streams[1], utf8);
}

void holdErrors() { holding = true; }

void releaseErrors() {
    holding = false;
    std::string text;
    text.swap(held);
    writeTo(streams[1], text);
    writeNow(streams[1]);
}

void flushOutput() {
    for (Stream& s : streams) writeNow(s);
}

std::string formatted(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::string text = vformatted(format, arguments);
    va_end(arguments);
    return text;
}

void complain(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::string text = "vantreo-sim: " + vformatted(format, arguments) + "\n";
    va_end(arguments);
    writeErr(text);
}
