#include "sim/win32/transcript.h"

#include <cstdarg>
#include <cstdio>

#include "sim/core/codepage.h"
#include "sim/win32/console.h"
#include "sim/win32/files.h"
#include "sim/win32/host.h"

namespace {

std::string chosenPath;  // --transcript, opened when its session starts
HANDLE file = INVALID_HANDLE_VALUE;
// Lines are written whole by one thread at a time (endTranscript comes on another).
CRITICAL_SECTION lineLock;
struct LineLockMade {
    LineLockMade() { InitializeCriticalSection(&lineLock); }
} lineLockMade;
struct LineLock {
    LineLock() { EnterCriticalSection(&lineLock); }
    ~LineLock() { LeaveCriticalSection(&lineLock); }
};
bool ended;

SessionResetRegistration resetTranscript([] {
    closeTranscript();
    chosenPath.clear();
});

// A line that cannot be written ends the transcript: said once, and the run
// ends with status 6.
void fail(const std::string& why) {
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    file = INVALID_HANDLE_VALUE;
    complain("cannot write the transcript %s: %s", shownPath(chosenPath).c_str(), why.c_str());
    noteOutputFailure();
}

}  // namespace

void chooseTranscript(const std::string& path) { chosenPath = path; }
const std::string& chosenTranscript() { return chosenPath; }

bool openTranscript(std::string& why) {
    closeTranscript();
    LineLock lock;
    if (ended) return true;
    if (chosenPath.empty()) return true;
    file = openForWriting(chosenPath, why);
    return file != INVALID_HANDLE_VALUE;
}

void closeTranscript() {
    LineLock lock;
    if (file == INVALID_HANDLE_VALUE) return;
    // Written is not kept: the system's cache is flushed before saying so.
    if (!FlushFileBuffers(file)) return fail(systemErrorText(GetLastError()));
    HANDLE h = file;
    file = INVALID_HANDLE_VALUE;
    if (!CloseHandle(h)) fail(systemErrorText(GetLastError()));
}

bool transcribing() { return file != INVALID_HANDLE_VALUE; }

void transcript(const char* format, ...) {
    if (file == INVALID_HANDLE_VALUE) return;
    va_list arguments;
    va_start(arguments, format);
    std::string line = vformatted(format, arguments);
    va_end(arguments);
    line += '\n';
    // Written at once: a fault later must not lose the lines before it.
    LineLock lock;
    std::string why;
    if (file != INVALID_HANDLE_VALUE && !writeAll(file, line, why)) fail(why);
}

void endTranscript(const char* line) {
    // A thread stuck in a write keeps the lock: after a while, end without the line.
    bool locked = false;
    for (int i = 0; i < 100 && !(locked = TryEnterCriticalSection(&lineLock)); ++i) Sleep(10);
    ended = true;
    if (!locked) return;
    std::string text = std::string(line) + "\n", why;
    if (file != INVALID_HANDLE_VALUE) {
        writeAll(file, text, why);
        FlushFileBuffers(file);
        CloseHandle(file);
        file = INVALID_HANDLE_VALUE;
    }
    LeaveCriticalSection(&lineLock);
}

std::string quoted(const char* text, char32_t (*decode)(unsigned char)) {
    if (!text) return "null";
    std::string out = "\"";
    for (const char* c = text; *c; ++c) {
        auto b = static_cast<unsigned char>(*c);
        if (b == '\n') {
            out += "\\n";
        } else if (b == '"' || b == '\\') {
            out += '\\';
            out += static_cast<char>(b);
        } else if (b < 0x20 || b == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            out += hex;
        } else {
            sim::appendUtf8(out, decode(b));
        }
    }
    return out + "\"";
}

std::string hexPointer(const void* p) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(p)));
    return text;
}
