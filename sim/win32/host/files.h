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

// Whether a name stands for standard input: "-", /dev/stdin, /dev/fd/0.
// Wine's server opens a path in its own process, so such a name would reach
// the server's input, not ours.
bool namesStandardInput(const std::string& name);

// The whole of a file (standard input for the names above), or false with
// why in words.
bool readWholeFile(const std::string& name, std::string& text, std::string& why);
// A file opened for writing from its start, or INVALID_HANDLE_VALUE with why
// in words.
HANDLE openForWriting(const std::string& name, std::string& why);
// Writes all of the bytes, or false with why in words.
bool writeAll(HANDLE h, std::string_view bytes, std::string& why);

// What makes two names one file: the volume and the file's index (the same
// for every path, link or case that reaches it), and the full path.
struct FileIdentity {
    bool known = false;  // the file exists and could be asked
    ULONGLONG volume = 0;  // 0: not known (Wine's handle of an inherited descriptor)
    FILE_ID_128 index{};
    std::wstring path;  // openablePath's form; empty for standard input
};
FileIdentity fileIdentity(const std::string& name);
// One file by index, or by the same full path in any case (a file not yet
// made, or one that differs from another only in case).
bool sameFile(const FileIdentity& a, const FileIdentity& b);

// The name as the user gave it: ./run hands the simulator a stream (a pipe,
// /dev/stdin) as a copy in a file of its own, and names the copy's original
// in KORV_SHOWN_PATHS (lines "copy", "original", ...).
std::string shownPath(const std::string& name);

// A Windows error in words ("no such file").
std::string systemErrorText(DWORD code);
