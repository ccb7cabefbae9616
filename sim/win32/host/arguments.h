// The simulator's arguments before they are options: the command line in
// UTF-8, @FILE expanded, split into sessions at --then; and the check that no
// session's --transcript names a file the run reads. Needed by the driver.
#pragma once
#include <string>
#include <vector>

#include "sim/win32/host/files.h"

// The arguments as the user typed them, in UTF-8: the ANSI command line
// would turn letters outside Wine's code page into others.
std::vector<std::string> commandLineArguments();

// "@FILE" stands for the lines of FILE, one option or value each, as a
// compiler takes a response file; blank lines are skipped, a byte-order mark
// at the start is allowed, and a file may name another: a relative name is
// found beside the file that names it (beside the current folder for a
// stream). Every option file read is kept in `files`, as an input.
bool expandOptionFiles(const std::vector<std::string>& in, std::vector<std::string>& out,
                       std::vector<std::string>& files, std::string& error);

// The sessions' arguments, split at --then.
std::vector<std::vector<std::string>> splitSessions(const std::vector<std::string>& args);

// What a --transcript must not name: every file the run reads.
struct Input {
    std::string what;  // "--ledger my.json"
    FileIdentity id;
};

// Refuses a transcript that names an input, of any session, in one line
// each: overwriting it would lose the user's file. `transcripts` holds each
// session's (empty: none).
bool transcriptsSpareInputs(const std::vector<std::string>& transcripts, const std::vector<Input>& inputs,
                            bool announce);
