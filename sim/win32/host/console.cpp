// Standard output and error, gathered and written in few writes (console.h).
#include "sim/win32/host/console.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "sim/win32/host/files.h"

namespace {

// Under Wine every write is a round trip to its server, and to a console
// one more through Wine's console process: text is gathered here and
// written in few large writes. Whether a handle is a console is asked once.
// A stream that cannot be written is said once (on standard error, unless
// that is the one) and taken no more text: the run then ends with status 6.
struct Stream {
    DWORD which;
    const char* name;
    HANDLE handle = nullptr;
    bool known = false;
    bool console = false;
    bool failed = false;
    std::string pending;
};

Stream streams[] = {{STD_OUTPUT_HANDLE, "standard output", nullptr, false, false, false, {}},
                    {STD_ERROR_HANDLE, "standard error", nullptr, false, false, false, {}}};
constexpr std::size_t flushAt = 64 * 1024;
bool anyFailed;

// Ctrl-C is handled on a thread of its own, which writes its line too.
CRITICAL_SECTION outputLock;
struct OutputLockMade {
    OutputLockMade() { InitializeCriticalSection(&outputLock); }
} outputLockMade;
struct OutputLock {
    OutputLock() { EnterCriticalSection(&outputLock); }
    ~OutputLock() { LeaveCriticalSection(&outputLock); }
};

bool put(Stream& s, std::string_view text, std::string& why) {
    if (!s.handle || s.handle == INVALID_HANDLE_VALUE) {
        why = "it is closed";
        return false;
    }
    if (s.console) {
        int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
        std::wstring wide(static_cast<std::size_t>(n), L'\0');
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
        for (std::wstring_view rest = wide; !rest.empty();) {
            DWORD written = 0;
            if (!WriteConsoleW(s.handle, rest.data(), static_cast<DWORD>(rest.size()), &written, nullptr) ||
                written == 0) {
                why = systemErrorText(GetLastError());
                return false;
            }
            rest.remove_prefix(written);
        }
        return true;
    }
    return writeAll(s.handle, text, why);
}

void writeNow(Stream& s) {
    if (s.pending.empty()) return;
    if (!s.known) {
        s.known = true;
        s.handle = GetStdHandle(s.which);
        DWORD mode;
        s.console = s.handle && s.handle != INVALID_HANDLE_VALUE && GetConsoleMode(s.handle, &mode);
    }
    std::string why;
    if (!s.failed && !put(s, s.pending, why)) {
        s.failed = true;
        anyFailed = true;
        Stream& err = streams[1];
        if (&s != &err && !err.failed) {
            err.pending += std::string("vantreo-sim: cannot write ") + s.name + ": " + why + "\n";
            writeNow(err);
        }
    }
    s.pending.clear();
}

// Text to one stream goes out before text to the other is gathered, so that
// both streams on one terminal or file keep the order they were written in.
void writeTo(Stream& s, std::string_view utf8) {
    OutputLock lock;
    for (Stream& other : streams)
        if (&other != &s) writeNow(other);
    if (s.failed) return;
    s.pending.append(utf8);
    if (s.pending.size() >= flushAt) writeNow(s);
}

bool holding;
std::string held;

struct FlushAtExit {
    FlushAtExit() { std::atexit(flushOutput); }
} flushAtExit;

}  // namespace

void writeOut(std::string_view utf8) { writeTo(streams[0], utf8); }
void writeErr(std::string_view utf8) {
    OutputLock lock;
    if (holding) held += utf8;
    else writeTo(streams[1], utf8);
}

void holdErrors() {
    OutputLock lock;
    holding = true;
}

void releaseErrors() {
    OutputLock lock;
    holding = false;
    std::string text;
    text.swap(held);
    writeTo(streams[1], text);
    writeNow(streams[1]);
}

void flushOutput() {
    OutputLock lock;
    for (Stream& s : streams) writeNow(s);
}

bool outputFailed() {
    OutputLock lock;
    return anyFailed;
}

void noteOutputFailure() {
    OutputLock lock;
    anyFailed = true;
}

void lastWords(std::string_view utf8) {
    // The main thread may be stuck in a write to a pipe nobody reads: wait
    // for it a while, then write past it.
    bool locked = false;
    for (int i = 0; i < 200 && !(locked = TryEnterCriticalSection(&outputLock)); ++i) Sleep(10);
    if (locked) {
        holding = false;
        streams[1].pending += held;
        held.clear();
        for (Stream& s : streams) writeNow(s);
    }
    Stream& err = streams[1];
    std::string why;
    HANDLE h = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode;
    if (h && h != INVALID_HANDLE_VALUE && !err.failed) {
        Stream direct{STD_ERROR_HANDLE, "standard error", h, true, GetConsoleMode(h, &mode) != 0, false, {}};
        put(direct, utf8, why);
    }
    if (locked) LeaveCriticalSection(&outputLock);
}

std::string vformatted(const char* format, va_list arguments) {
    va_list copy;
    va_copy(copy, arguments);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, arguments);
    return text;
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
