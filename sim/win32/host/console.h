// Output of the simulator: UTF-8 text to standard output or error, written as
// wide characters when the stream is a console, as bytes otherwise. Text is
// gathered and written in few large writes: flushOutput writes what waits
// (done at exit, before the host waits for a key or a box, and at a session's end).
#pragma once
#include <cstdarg>
#include <string>
#include <string_view>

void writeOut(std::string_view utf8);
void writeErr(std::string_view utf8);
void flushOutput();
// Whether a write to standard output or error failed (said on standard
// error once, when it can be), or another output did (noteOutputFailure):
// the run then ends with status 6, never 0.
bool outputFailed();
void noteOutputFailure();
// The line an interrupted process ends with, written even when the main
// thread is stuck in a write: what waits is written first where it can be.
void lastWords(std::string_view utf8);
// While the interactive host has the screen, what goes to standard error
// would be drawn over: it is held, and written once the screen is given back.
void holdErrors();
void releaseErrors();
// One line on standard error, prefixed "vantreo-sim: ".
void complain(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The same for a va_list, which it leaves for the caller to end.
std::string vformatted(const char* format, va_list arguments);
