// vantreo-sim: loads the plug-in as the host does, offers it the host's
// services, fires events through the hook chain, and unloads it.
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sim/win32/console.h"
#include "sim/win32/files.h"
#include "sim/win32/frontEnd.h"
#include "sim/win32/host.h"
#include "sim/win32/ledgerAccess.h"
#include "sim/win32/options.h"
#include "sim/win32/registry.h"
#include "sim/win32/transcript.h"
#include "sim/win32/verifier.h"
#include "sim/win32/x87State.h"

namespace {

int loadCalls = 1;
bool nullNameBuffer = false;
bool unloadFirst = false;
bool endReport = false;
bool versionAsked = false;
SessionResetRegistration resetLoadOptions([] {
    loadCalls = 1;
    nullNameBuffer = false;
    unloadFirst = false;
    endReport = false;
    versionAsked = false;
});

bool applyPlugin(const char* value, std::string&) {
    host.pluginPath = value;
    return true;
}

// One mode a session: a second one would leave the first unheeded.
bool chooseMode(RunMode mode, const char* option, std::string& error) {
    if (host.modeOption && std::strcmp(host.modeOption, option) != 0) {
        error = std::string("cannot be given with ") + host.modeOption + " (one mode at a time)";
        return false;
    }
    host.mode = mode;
    host.modeOption = option;
    return true;
}

bool applyAnswer(const char* value, std::string& error) {
    std::string v = value;
    if (v != "yes" && v != "no") {
        error = "expected yes or no";
        return false;
    }
    host.answerYes = v == "yes";
    return chooseMode(RunMode::Answer, "--answer", error);
}

bool applyRows(const char*, std::string& error) {
    host.answerYes = true;
    return chooseMode(RunMode::Rows, "--rows", error);
}

bool applyWithout(const char* value, std::string& error) {
    for (const std::string& item : splitList(value)) {
        long long v;
        if (!parseInteger(item.c_str(), 1, 0xFFFF, v)) {
            error = "\"" + item + "\" is not a service number";
            return false;
        }
        withholdService(static_cast<std::uint16_t>(v));
    }
    return true;
}

// Opened when the session starts, once every input has been read.
bool applyTranscript(const char* value, std::string&) {
    chooseTranscript(value);
    return true;
}

bool applyLoadCalls(const char* value, std::string& error) {
    long long v;
    if (!parseInteger(value, 1, 10, v)) {
        error = "expected 1 to 10";
        return false;
    }
    loadCalls = static_cast<int>(v);
    return true;
}

bool applyNullName(const char*, std::string&) {
    nullNameBuffer = true;
    return true;
}

bool applyUnloadFirst(const char*, std::string&) {
    unloadFirst = true;
    return true;
}

bool applyHelp(const char*, std::string&) {
    writeOut(usageText());
    flushOutput();
    std::exit(outputFailed() ? exitOutput : exitOk);
}

bool applyVersion(const char*, std::string&) {
    versionAsked = true;
    return true;
}

bool applyEndReport(const char*, std::string&) {
    endReport = true;
    return true;
}

const OptionDef options[] = {
    {OptionGroup::running, "--answer", "yes|no", "non-interactive: fire events, answer the question, unload",
     applyAnswer},
    {OptionGroup::running, "--rows", nullptr,
     "non-interactive: answer yes and print the list's rows on standard output", applyRows},
    {OptionGroup::running, "--plugin", "DLL",
     "the plug-in to load (default: korvandilek.dll beside vantreo-sim.exe)", applyPlugin},
    {OptionGroup::running, "--help", nullptr, "show this text (also -h)", applyHelp},
    {OptionGroup::running, "--version", nullptr, "show the simulator's version and the plug-in's, from its version resource",
     applyVersion},
    {OptionGroup::hostVersion, "--without", "N[,N...]", "the host lacks these service numbers", applyWithout,
     OptionRepeat::accumulates},
    {OptionGroup::scripting, "--load-calls", "N", "make the load call N times (default 1)", applyLoadCalls},
    {OptionGroup::scripting, "--null-name", nullptr, "make the load call with a null name buffer",
     applyNullName},
    {OptionGroup::scripting, "--unload-first", nullptr, "make an unload call before the load call",
     applyUnloadFirst},
    {OptionGroup::scripting, "--transcript", "FILE",
     "write every service call, callback request and event to FILE", applyTranscript},
    {OptionGroup::scripting, "--end-report", nullptr,
     "at the session's end one line on standard error: faults, state flags at start and end, rows "
     "listed, blocks and scans left, the x87 control word",
     applyEndReport},
    // Read by main before the options.
    {OptionGroup::scripting, "--then", nullptr,
     "end one session's options and start the next, the plug-in loaded afresh", nullptr},
    {OptionGroup::scripting, "@FILE", nullptr,
     "options read from FILE, one per line (--then too), blank lines ignored: for more than a "
     "command line holds (32,767 characters); a relative @FILE inside one is found beside it",
     nullptr},
};
OptionRegistration optionRegistration(options);

std::string defaultPluginPath() {
    std::wstring path(32768, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    std::string p = narrowed(path);
    auto slash = p.find_last_of("\\/");
    return (slash == std::string::npos ? std::string() : p.substr(0, slash + 1)) + "korvandilek.dll";
}

std::string pluginPath() { return host.pluginPath.empty() ? defaultPluginPath() : host.pluginPath; }

// The plug-in's version from its version resource, read without running it.
int printVersion() {
    writeOut("vantreo-sim " KORV_VERSION "\n");
    std::string plugin = pluginPath();
    std::wstring path = openablePath(plugin);
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    std::string data(size, '\0');
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (!size || !GetFileVersionInfoW(path.c_str(), 0, size, data.data()) ||
        !VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) || !fixed) {
        DWORD error = GetLastError();
        complain("cannot read the version of the plug-in %s: %s", shownPath(plugin).c_str(),
                 error == ERROR_RESOURCE_TYPE_NOT_FOUND || error == ERROR_RESOURCE_DATA_NOT_FOUND
                     ? "it has no version resource"
                     : systemErrorText(error).c_str());
        return exitNotLoadable;
    }
    writeOut(formatted("korvandilek.dll %lu.%lu.%lu (%s)\n", static_cast<unsigned long>(HIWORD(fixed->dwFileVersionMS)),
                       static_cast<unsigned long>(LOWORD(fixed->dwFileVersionMS)),
                       static_cast<unsigned long>(HIWORD(fixed->dwFileVersionLS)), shownPath(plugin).c_str()));
    return exitOk;
}

// Says in one line why --rows printed no list: an empty list and no list
// look alike on standard output.
void reportNoList() {
    const char* why = !host.questionAsked ? "the plug-in's question never came"
                      : !host.dialogRan   ? "the plug-in opened no list dialog"
                                          : nullptr;
    if (why) complain("--rows: no list: %s", why);
    else if (!host.messageInDialog.empty())
        complain("--rows: no list: the list dialog reported \"%s\"", host.messageInDialog.c_str());
    else complain("--rows: no list: the list dialog closed before listing its rows");
}

// The name buffer of a load or unload call, filled with 0xCC: 64 bytes of
// the host's own, or under --verify exactly the 17 bytes a plug-in is
// promised ("'Dorvantelisken'" and its terminator), ending at an
// inaccessible page and freed once the call is over.
class NameBuffer {
public:
    explicit NameBuffer(const char* what) {
        if (verifying()) {
            verified_ = static_cast<char*>(verifiedPiece(promisedBytes, what));
            if (!verified_) complain("--verify: no memory for %s; the host's own is used", what);
        }
        std::memset(data(), 0xCC, size());
    }
    ~NameBuffer() {
        if (verified_) freeVerifiedPiece(verified_);
    }
    NameBuffer(const NameBuffer&) = delete;
    NameBuffer& operator=(const NameBuffer&) = delete;
    char* data() { return verified_ ? verified_ : own_; }
    std::size_t size() const { return verified_ ? promisedBytes : sizeof own_; }

private:
    static constexpr std::size_t promisedBytes = 17;
    char own_[64];
    char* verified_ = nullptr;
};

std::int32_t loadCall(bool withName) {
    std::int32_t result = 0;
    NameBuffer name("the display name buffer");
    char* nameBuffer = withName ? name.data() : nullptr;
    transcript("load pluginEntry(callback, %s)", nameBuffer ? "name buffer" : "null");
    callPlugin("the load call", [&] { result = host.entry(&hostCallback, nameBuffer); });
    transcript("load -> %d", result);
    if (nameBuffer) {
        std::string text(nameBuffer, strnlen(nameBuffer, name.size() - 1));
        transcript("name %s", quoted(text.c_str()).c_str());
    }
    return result;
}

void unloadCall() {
    std::int32_t result = 0;
    transcript("unload pluginEntry(null, name buffer)");
    NameBuffer buffer("the unload call's name buffer");
    callPlugin("the unload call", [&] { result = host.entry(nullptr, buffer.data()); });
    transcript("unload -> %d", result);
    bool untouched = true;
    for (std::size_t i = 0; i < buffer.size(); ++i) untouched = untouched && buffer.data()[i] == static_cast<char>(0xCC);
    if (!untouched) transcript("unload wrote into the name buffer");
}

void unload() {
    unloadCall();
    FreeLibrary(host.plugin);
    host.plugin = nullptr;
    transcript("freed");
}


// Loads the plug-in named by --plugin, or says why it cannot be loaded.
bool loadPlugin(std::string& error) {
    std::string shown = shownPath(host.pluginPath);
    std::wstring path = openablePath(host.pluginPath);
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        error = "cannot load the plug-in " + shown + ": " +
                (attributes == INVALID_FILE_ATTRIBUTES ? systemErrorText(GetLastError()) : "it is a folder");
        return false;
    }
    host.plugin = LoadLibraryW(path.c_str());
    if (!host.plugin) {
        error = "cannot load the plug-in " + shown + ": " + systemErrorText(GetLastError());
        return false;
    }
    host.entry = reinterpret_cast<PluginEntry>(
        reinterpret_cast<void*>(GetProcAddress(host.plugin, MAKEINTRESOURCEA(30001))));
    if (!host.entry) {
        error = "cannot load the plug-in " + shown + ": it has no export with ordinal 30001";
        FreeLibrary(host.plugin);
        host.plugin = nullptr;
        return false;
    }
    return true;
}

// One session: load the plug-in, run the main job, unload. Returns the exit
// status. Its options were checked before the first session ran.
int runSessionSteps(const std::vector<std::string>& args) {
    std::string error;
    bool parsed = parseOptions(args, error);
    host.stateFlagsAtStart = host.stateFlags;
    if (!parsed) {  // an option file changed since the check, say
        complain("%s", error.c_str());
        return exitUsage;
    }
    if (std::string why; !openTranscript(why)) {
        complain("cannot write the transcript %s: %s", shownPath(chosenTranscript()).c_str(), why.c_str());
        return exitOutput;
    }
    if (!runStartupSteps(error)) {
        complain("%s", error.c_str());
        return exitLedger;
    }
    host.pluginPath = pluginPath();
    // The terminal is taken before the plug-in loads: a box it shows while
    // loading is drawn there too.
    if (host.mode == RunMode::Interactive && !openFrontEnd()) {
        complain("the interactive host needs a console; without one use --answer yes|no or --rows");
        return exitUsage;
    }
    if (!loadPlugin(error)) {
        complain("%s", error.c_str());
        return exitNotLoadable;
    }
    transcript("loaded %s", host.pluginPath.c_str());

    try {
        if (unloadFirst) unloadCall();
        std::int32_t result = 0;
        for (int i = 0; i < loadCalls; ++i) result = loadCall(!nullNameBuffer);
        if (result != 0) {
            unload();
            complain("the plug-in refused to work with this host (pluginEntry returned %d)", result);
            return exitRefused;
        }
        int status = exitOk;
        if (host.mode == RunMode::Interactive) status = runInteractive();
        else runScripted();
        if (host.mode == RunMode::Rows && host.faultsBeforeList < 0) reportNoList();
        // A host that goes on after faults (--on-fault continue) still
        // counts the plug-in as loaded, so it ends it as usual.
        unload();
        return status;
    } catch (const SessionEnd& end) {
        // A fault in the plug-in: its state is not to be trusted, so no unload call.
        FreeLibrary(host.plugin);
        host.plugin = nullptr;
        transcript("freed after a fault");
        return end.status;
    }
}

int runSession(const std::vector<std::string>& args) {
    int status = runSessionSteps(args);
    closeFrontEnd();
    return host.faults && status != exitSimulatorFault ? exitPluginFault : status;
}

void writeEndReport() {
    std::string list = host.faultsBeforeList < 0
                           ? std::string("no list")
                           : formatted("%d rows listed after %d faults", host.rowsListed, host.faultsBeforeList);
    writeErr(formatted("[end] %d faults, state flags 0x%04X -> 0x%04X, %s, %lu blocks held, %lu scans open%s\n",
                       host.faults, host.stateFlagsAtStart, host.stateFlags, list.c_str(),
                       static_cast<unsigned long>(hostBlocksHeld()),
                       static_cast<unsigned long>(hostScansOpen()), x87ReportText().c_str()));
}

bool isAbsolute(const std::string& path) {
    return (!path.empty() && (path[0] == '/' || path[0] == '\\')) || (path.size() >= 2 && path[1] == ':');
}

// "@FILE" stands for the lines of FILE, one option or value each, as a
// compiler takes a response file; blank lines are skipped, a byte-order mark
// at the start is allowed, and a file may name another: a relative name is
// found beside the file that names it (beside the current folder for a
// stream). Every option file read is kept in `files`, as an input.
bool expandOptionFiles(const std::vector<std::string>& in, const std::string& folder,
                       std::vector<std::string>& out, std::vector<std::string>& files, int depth,
                       std::string& error) {
    constexpr int maxDepth = 16;
    for (const std::string& arg : in) {
        if (arg.size() < 2 || arg[0] != '@') {
            out.push_back(arg);
            continue;
        }
        std::string path = arg.substr(1);
        if (!folder.empty() && !isAbsolute(path) && !namesStandardInput(path)) path = folder + path;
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
        if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
        std::vector<std::string> lines;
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
        if (slash != std::string::npos && shownPath(path) == path && !namesStandardInput(path))
            beside = path.substr(0, slash + 1);
        if (!expandOptionFiles(lines, beside, out, files, depth + 1, error)) return false;
    }
    return true;
}

// What a --transcript must not name: every file the run reads.
struct Input {
    std::string what;  // "--ledger my.json"
    FileIdentity id;
};

// Refuses a transcript that names an input, of any session: overwriting it
// would lose the user's file.
bool transcriptsSpareInputs(const std::vector<std::string>& transcripts, const std::vector<Input>& inputs,
                            bool announce) {
    bool spared = true;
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

// A fault outside any call into the plug-in is the simulator's own.
LONG WINAPI onUnhandledFault(EXCEPTION_POINTERS* pointers) {
    const EXCEPTION_RECORD* record = pointers->ExceptionRecord;
    lastWords("vantreo-sim: fault in the host simulator's own code: " +
              simulatorFaultText(record->ExceptionCode, record->ExceptionAddress) + "\n");
    TerminateProcess(GetCurrentProcess(), exitSimulatorFault);
    return EXCEPTION_EXECUTE_HANDLER;
}

// The arguments as the user typed them, in UTF-8: the ANSI command line
// would turn letters outside Wine's code page into others.
std::vector<std::string> commandLineArguments() {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> args;
    for (int i = 1; wide && i < count; ++i) args.push_back(narrowed(wide[i]));
    LocalFree(wide);
    return args;
}

}  // namespace

// Sessions are separated by --then. Every session's options are checked
// before the first runs, so a script learns of a mistake in the last one
// before anything happened; with more than one session each is announced
// and its exit status reported on both streams, and the process exits with
// the first status that is not 0.
int main() {
    catchInterrupts();
    SetUnhandledExceptionFilter(onUnhandledFault);
    std::vector<std::string> args;
    std::vector<std::string> optionFiles;
    std::string error;
    if (!expandOptionFiles(commandLineArguments(), "", args, optionFiles, 0, error)) {
        complain("%s", error.c_str());
        return exitUsage;
    }
    std::vector<std::vector<std::string>> sessions(1);
    for (std::string& arg : args) {
        if (arg == "--then") sessions.emplace_back();
        else sessions.back().push_back(arg);
    }
    bool announce = sessions.size() > 1;
    auto refuse = [&](std::size_t i, const std::string& line) {
        if (announce) complain("session %u: %s", static_cast<unsigned>(i + 1), line.c_str());
        else complain("%s", line.c_str());
    };

    // Every session's options, then what its transcript would overwrite,
    // then its ledger: all before the first session runs.
    bool usable = true;
    std::vector<Input> inputs;
    for (const std::string& file : optionFiles) inputs.push_back({"@" + shownPath(file), fileIdentity(file)});
    std::vector<std::string> transcripts;
    for (std::size_t i = 0; i < sessions.size(); ++i) {
        resetSession();
        host.session = static_cast<int>(i);
        if (announce && sessions[i].empty()) {
            // It would start the interactive host, in the middle of a script.
            refuse(i, i + 1 < sessions.size() ? "no options before --then" : "no options after --then");
            usable = false;
        } else if (!parseOptions(sessions[i], error)) {
            refuse(i, error);
            usable = false;
        } else if (versionAsked && usable) {
            int status = printVersion();
            resetSession();
            flushOutput();
            return outputFailed() && status == exitOk ? exitOutput : status;
        }
        transcripts.push_back(chosenTranscript());
        if (!ledgerFile().empty())
            inputs.push_back({"--ledger " + shownPath(ledgerFile()), fileIdentity(ledgerFile())});
        std::string plugin = pluginPath();
        inputs.push_back({"the plug-in " + shownPath(plugin), fileIdentity(plugin)});
    }
    if (usable && !transcriptsSpareInputs(transcripts, inputs, announce)) usable = false;
    resetSession();
    if (!usable) return exitUsage;
    bool ledgersRead = true;
    for (std::size_t i = 0; i < sessions.size(); ++i) {
        resetSession();
        host.session = static_cast<int>(i);
        if (parseOptions(sessions[i], error) && !checkLedger(error)) {
            refuse(i, error);
            ledgersRead = false;
        }
    }
    resetSession();
    if (!ledgersRead) return exitLedger;
    // Each transcript made now, empty: one that cannot be is said before
    // anything runs, not after the sessions before it.
    for (std::size_t i = 0; i < transcripts.size(); ++i) {
        if (transcripts[i].empty()) continue;
        std::string why;
        HANDLE h = openForWriting(transcripts[i], why);
        if (h == INVALID_HANDLE_VALUE) {
            refuse(i, "cannot write the transcript " + shownPath(transcripts[i]) + ": " + why);
            return exitOutput;
        }
        CloseHandle(h);
    }

    int status = exitOk;
    for (std::size_t i = 0; i < sessions.size(); ++i) {
        resetSession();
        host.session = static_cast<int>(i);
        if (announce) {
            writeOut(formatted("=== session %u\n", static_cast<unsigned>(i + 1)));
            writeErr(formatted("=== session %u\n", static_cast<unsigned>(i + 1)));
        }
        int sessionStatus = runSession(sessions[i]);
        // After a fault of its own the simulator's bookkeeping says nothing of the plug-in.
        if (sessionStatus != exitSimulatorFault) endSession();
        if (endReport) writeEndReport();
        closeTranscript();
        flushOutput();
        // Nothing is reported as success unless all of it was written.
        if (sessionStatus == exitOk && outputFailed()) sessionStatus = exitOutput;
        if (announce) {
            writeOut(formatted("=== session %u exit %d\n", static_cast<unsigned>(i + 1), sessionStatus));
            writeErr(formatted("=== session %u exit %d\n", static_cast<unsigned>(i + 1), sessionStatus));
            flushOutput();
        }
        if (status == exitOk) status = sessionStatus;
    }
    flushOutput();
    return status == exitOk && outputFailed() ? exitOutput : status;
}
