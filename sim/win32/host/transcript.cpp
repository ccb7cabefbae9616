// The session's transcript file, written a whole line at a time (transcript.h).
#include "sim/win32/host/transcript.h"

#include <cstdarg>
#include <cstdio>

#include "sim/win32/host/console.h"
#include "sim/win32/host/files.h"
#include "sim/win32/host/session.h"

namespace {

// Lines are written whole by one thread at a time (endTranscript comes on
// another): the process's lock, whichever session writes.
CRITICAL_SECTION lineLock;
struct LineLockMade {
    LineLockMade() { InitializeCriticalSection(&lineLock); }
} lineLockMade;
struct LineLock {
    LineLock() { EnterCriticalSection(&lineLock); }
    ~LineLock() { LeaveCriticalSection(&lineLock); }
};
// After an interrupt's last line the process writes none.
bool ended;

Transcript* runningTranscript() { return sessionRunning() ? &session().transcript : nullptr; }

}  // namespace

void Transcript::fail(const std::string& why) {
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
    file_ = INVALID_HANDLE_VALUE;
    complain("cannot write the transcript %s: %s", shownPath(path_).c_str(), why.c_str());
    noteOutputFailure();
}

bool Transcript::open(std::string& why) {
    close();
    LineLock lock;
    if (ended || path_.empty()) return true;
    file_ = openForWriting(path_, why);
    return file_ != INVALID_HANDLE_VALUE;
}

void Transcript::close() {
    LineLock lock;
    if (file_ == INVALID_HANDLE_VALUE) return;
    // Written is not kept: the system's cache is flushed before saying so.
    if (!FlushFileBuffers(file_)) return fail(systemErrorText(GetLastError()));
    HANDLE h = file_;
    file_ = INVALID_HANDLE_VALUE;
    if (!CloseHandle(h)) fail(systemErrorText(GetLastError()));
}

void Transcript::write(const std::string& line) {
    LineLock lock;
    std::string why;
    if (file_ != INVALID_HANDLE_VALUE && !writeAll(file_, line, why)) fail(why);
}

void Transcript::end(const std::string& line) {
    std::string why;
    if (file_ == INVALID_HANDLE_VALUE) return;
    writeAll(file_, line, why);
    FlushFileBuffers(file_);
    CloseHandle(file_);
    file_ = INVALID_HANDLE_VALUE;
}

bool transcribing() {
    Transcript* t = runningTranscript();
    return t && t->writing();
}

void transcript(const char* format, ...) {
    Transcript* t = runningTranscript();
    if (!t || !t->writing()) return;
    va_list arguments;
    va_start(arguments, format);
    std::string line = vformatted(format, arguments);
    va_end(arguments);
    t->write(line + '\n');
}

void endTranscript(const char* line) {
    // A thread stuck in a write keeps the lock: after a while, end without the line.
    bool locked = false;
    for (int i = 0; i < 100 && !(locked = TryEnterCriticalSection(&lineLock)); ++i) Sleep(10);
    ended = true;
    if (!locked) return;
    if (Transcript* t = runningTranscript()) t->end(std::string(line) + "\n");
    LeaveCriticalSection(&lineLock);
}

std::string hexPointer(const void* p) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(p)));
    return text;
}
