// The call transcript: one line per host service call, callback request,
// event and plug-in entry call, for tests and for plug-in developers
// (--transcript FILE). Each session owns its Transcript, its file handle
// with it; every part of the host writes to the running session's with
// transcript(). Texts appear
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
    // Opens the file from its start; false with why in words.
    bool open(std::string& why);
    // Flushes and closes; a failure is said and makes the run's status 6.
    void close();
    bool writing() const { return file_ != INVALID_HANDLE_VALUE; }
    // One whole line, written at once: a fault later must not lose it. A
    // line that cannot be written ends the transcript (said once, status 6).
    void write(const std::string& line);
    // A last line and close, from any thread (endTranscript).
    void end(const std::string& line);

private:
    void fail(const std::string& why);

    std::string path_;
    HANDLE file_ = INVALID_HANDLE_VALUE;
};

// A line of the running session's transcript.
void transcript(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Whether a transcript is being written: lines whose arguments cost work to
// make (quoted texts, say) are made only then.
bool transcribing();
// Writes a last line and closes, from any thread: no line is written after
// it (an interrupt, while the main thread may be writing one).
void endTranscript(const char* line);

using sim::quoted;
std::string hexPointer(const void* p);
