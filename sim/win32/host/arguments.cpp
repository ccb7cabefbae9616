// The command line and option files read into sessions' arguments (arguments.h).
#include "sim/win32/host/arguments.h"

#include <windows.h>

#include <shellapi.h>

#include "sim/win32/host/console.h"

namespace {

// A leading slash or backslash, or a colon second as in "C:x", counts as absolute; such a name is
// never joined to the naming file's folder.
bool isAbsolute(const std::string& path) {
    return (!path.empty() && (path[0] == '/' || path[0] == '\\')) || (path.size() >= 2 && path[1] == ':');
}

// Walks the arguments in order: one of at least two characters starting with '@' is replaced, in
// place, by its file's lines, each expanded again with depth + 1; any other argument, a lone "@"
// included, is copied as it stands.
bool expandFrom(const std::vector<std::string>& in, const std::string& folder, std::vector<std::string>& out,
                std::vector<std::string>& files, int depth, std::string& error) {
    constexpr int maxDepth = 16;
    for (const std::string& arg : in) {
        if (arg.size() < 2 || arg[0] != '@') {
            out.push_back(arg);
            continue;
        }
        std::string path = arg.substr(1);
        // At the top level `folder` is empty, so a relative name stays relative to the current
        // folder.
        if (!folder.empty() && !isAbsolute(path) && !namesStandardInput(path)) path = folder + path;
        // The depth is checked before the file is read, so an option file that names itself fails
        // here rather than recursing for ever.
        if (depth >= maxDepth) {
            error = "option files nested more than 16 deep at " + arg;
            return false;
        }
        std::string text, why;
        if (!readWholeFile(path, text, why)) {
            error = "cannot read the option file " + shownPath(path) + ": " + why;
            return false;
        }
        files.push_back(path);
        // A UTF-8 byte-order mark is dropped only at the very start of the file.
        if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
        std::vector<std::string> lines;
        // Lines end at '\n' and lose one trailing '\r', so CRLF files work; a line of only spaces
        // and tabs is skipped, any other is kept whole, spaces included, with no quoting.
        for (std::size_t start = 0; start < text.size();) {
            std::size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(start, end - start);
            start = end + 1;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.find_first_not_of(" \t") != std::string::npos) lines.push_back(line);
        }
        // A copy ./run made of a stream has no folder of the user's.
        std::string beside;
        auto slash = path.find_last_of("/\\");
        // When shownPath changes the name or it names standard input, `beside` stays empty and
        // nested names resolve from the current folder.
        if (slash != std::string::npos && shownPath(path) == path && !namesStandardInput(path))
            beside = path.substr(0, slash + 1);
        if (!expandFrom(lines, beside, out, files, depth + 1, error)) return false;
    }
    return true;
}

}  // namespace

std::vector<std::string> commandLineArguments() {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> args;
    // Index 0 is the program itself; a failed split (null) leaves the list empty.
    for (int i = 1; wide && i < count; ++i) args.push_back(narrowed(wide[i]));
    LocalFree(wide);
    return args;
}

bool expandOptionFiles(const std::vector<std::string>& in, std::vector<std::string>& out,
                       std::vector<std::string>& files, std::string& error) {
    return expandFrom(in, "", out, files, 0, error);
}

std::vector<std::vector<std::string>> splitSessions(const std::vector<std::string>& args) {
    // The first list exists from the start, so arguments before any --then are session 1; a
    // trailing or doubled --then yields an empty session.
    std::vector<std::vector<std::string>> sessions(1);
    for (const std::string& arg : args) {
        if (arg == "--then") sessions.emplace_back();
        else sessions.back().push_back(arg);
    }
    return sessions;
}

bool transcriptsSpareInputs(const std::vector<std::string>& transcripts, const std::vector<Input>& inputs,
                            bool announce) {
    bool spared = true;
    // Index i is session i's transcript; at most one line is written per transcript, but every
    // transcript is checked so all clashes are reported.
    for (std::size_t i = 0; i < transcripts.size(); ++i) {
        if (transcripts[i].empty()) continue;
        FileIdentity id = fileIdentity(transcripts[i]);
        for (const Input& input : inputs) {
            if (!sameFile(id, input.id)) continue;
            std::string line = "--transcript " + shownPath(transcripts[i]) + ": the same file as " + input.what +
                               " (an input is never overwritten)";
            if (announce) complain("session %u: %s", static_cast<unsigned>(i + 1), line.c_str());
            else complain("%s", line.c_str());
            spared = false;
            break;
        }
    }
    return spared;
}
