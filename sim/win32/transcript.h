// The call transcript: one line per host service call, callback request,
// event and plug-in entry call, for tests and for plug-in developers
// (--transcript FILE). Texts appear quoted, converted to UTF-8.
#pragma once
#include <cstdint>
#include <string>

#include "sim/core/codepage.h"

// --transcript FILE: chosen with the options, opened when the session
// starts (after every session's inputs were checked and read), so that a
// refused run has written nothing.
void chooseTranscript(const std::string& path);
const std::string& chosenTranscript();  // empty: none
// Opens the chosen file from its start; false with why in words.
bool openTranscript(std::string& why);
// Flushes and closes; a failure is said and makes the run's status 6.
void closeTranscript();
// Writes a last line and closes, from any thread: no line is written after
// it (an interrupt, while the main thread may be writing one).
void endTranscript(const char* line);
void transcript(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Whether a transcript is being written: lines whose arguments cost work to
// make (quoted texts, say) are made only then.
bool transcribing();
// A text as a quoted UTF-8 literal ("null" for a null pointer); control
// bytes appear as \n or \xNN. Texts are in Mazovia unless decode says else.
std::string quoted(const char* text, char32_t (*decode)(unsigned char) = sim::mazoviaToUnicode);
std::string hexPointer(const void* p);
