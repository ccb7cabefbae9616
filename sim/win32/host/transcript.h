// The call transcript: one line per host service call, callback request,
// event and plug-in entry call, for tests and for plug-in developers
// (--transcript FILE). Each session owns its Transcript; every part of the
// host writes to the running session's with transcript(). Texts appear
// quoted (sim::quoted), converted to UTF-8.
#pragma once
#include <windows.h>

#include <string>

#include "sim/core/codepage.h"

// One session's transcript file: opened when its session starts (after
// every session's inputs were checked and read, so that a refused run has
// written nothing), written to while the session runs.
class Transcript {
public:
    explicit Transcript(std::string path) : path_(std::move(path)) {}
    ~Transcript() { close(); }
    Transcript(const Transcript&) = delete;
    Transcript& operator=(const Transcript&) = delete;

    const std::string& path() const { return path_; }  // empty: none
    // Opens the file from its start and makes it the one transcript() writes
    // to; false with why in words.
    bool open(std::string& why);
    // Flushes and closes; a failure is said and makes the run's status 6.
    void close();

private:
    std::string path_;
};

void transcript(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Whether a transcript is being written: lines whose arguments cost work to
// make (quoted texts, say) are made only then.
bool transcribing();
// Writes a last line and closes, from any thread: no line is written after
// it (an interrupt, while the main thread may be writing one).
void endTranscript(const char* line);

using sim::quoted;
std::string hexPointer(const void* p);
