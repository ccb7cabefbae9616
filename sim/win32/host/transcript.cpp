// The running session's transcript file, written a whole line at a time (transcript.h).
#include "sim/win32/host/transcript.h"

#include <cstdarg>
#include <cstdio>

#include "sim/win32/host/console.h"
#include "sim/win32/host/files.h"

namespace {

// The open transcript: one at a time, the running session's.
const Transcript* owner;
std::string ownerPath;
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

// A line that cannot be written ends the transcript: said once, and the run
// ends with status 6.
void fail(const std::string& why) {
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    file = INVALID_HANDLE_VALUE;
    complain("cannot write the transcript %s: %s", shownPath(ownerPath).c_str(), why.c_str());
    noteOutputFailure();
}

}  // namespace

bool Transcript::open(std::string& why) {
    close();
    LineLock lock;
    if (ended) return true;
    if (path_.empty()) return true;
    file = openForWriting(path_, why);
    if (file == INVALID_HANDLE_VALUE) return false;
    owner = this;
    ownerPath = path_;
    return true;
}

void Transcript::close() {
    LineLock lock;
    if (owner != this) return;
    owner = nullptr;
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

std::string hexPointer(const void* p) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(p)));
    return text;
}
