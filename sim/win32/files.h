// Files named on the command line (the ledger, the plug-in, option files,
// the transcript). Names arrive in UTF-8 and are opened through the wide
// API, so any letter works whatever Wine's code page; a relative or
// drive-absolute name is opened as a "\\?\" path, so that AUX.json or
// com1.txt are files, not the devices Windows reserves those names for.
// "-" as a ledger is standard input. Messages show a name as the user gave
// it (shownPath).
#pragma once
#include <windows.h>

#include <cstdio>
#include <string>
#include <string_view>

std::wstring widened(std::string_view utf8);
std::string narrowed(std::wstring_view wide);

// The "\\?\" form of a name: absolute, backslashes, "." and ".." resolved.
std::wstring openablePath(const std::string& utf8);

// The whole of a file ("-": standard input), or false with why in words.
bool readWholeFile(const std::string& name, std::string& text, std::string& why);
// A file opened for writing from its start, or null with why in words.
std::FILE* openForWriting(const std::string& name, std::string& why);

// The name as the user gave it: ./run hands the simulator a stream (a pipe,
// /dev/stdin) as a copy in a file of its own, and names the copy's original
// in KORV_SHOWN_PATHS (lines "copy", "original", ...).
std::string shownPath(const std::string& name);

// A Windows error in words ("no such file").
std::string systemErrorText(DWORD code);
