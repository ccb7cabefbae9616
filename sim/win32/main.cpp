// vantreo-sim's driver: reads the arguments, checks every session's options,
// inputs and ledger before the first runs, then runs each session (load the
// plug-in, run the main job, unload) and reports. Sessions are separated by
// --then; with more than one, each is announced and its exit status reported
// on both streams, and the process exits with the first that is not 0.
#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/win32/frontEnd/frontEnd.h"
#include "sim/win32/frontEnd/interactive.h"
#include "sim/win32/host/arguments.h"
#include "sim/win32/host/console.h"
#include "sim/win32/host/exitStatus.h"
#include "sim/win32/host/options.h"
#include "sim/win32/host/plugin.h"
#include "sim/win32/host/pluginCall.h"
#include "sim/win32/host/registry.h"
#include "sim/win32/host/session.h"
#include "sim/win32/services/serviceTables.h"
#include "sim/win32/services/systemBoxes.h"

namespace {

// Says in one line why --rows printed no list: an empty list and no list
// look alike on standard output.
void reportNoList(const Session& s) {
    const char* why = !s.questionAsked ? "the plug-in's question never came"
                      : !s.dialogRan   ? "the plug-in opened no list dialog"
                                       : nullptr;
    if (why) complain("--rows: no list: %s", why);
    else if (!s.messageInDialog.empty())
        complain("--rows: no list: the list dialog reported \"%s\"", s.messageInDialog.c_str());
    else complain("--rows: no list: the list dialog closed before listing its rows");
}

// Loads the plug-in, runs the main job and unloads; returns the exit status.
int runSteps(Session& s) {
    if (std::string why; !s.transcript.open(why)) {
        complain("cannot write the transcript %s: %s", shownPath(s.transcript.path()).c_str(), why.c_str());
        return exitOutput;
    }
    s.buildLedgerHost();
    if (std::string error; !sendBoxesToStandIn(error)) {
        complain("%s", error.c_str());
        return exitLedger;
    }
    // The terminal is taken before the plug-in loads: a box it shows while
    // loading is drawn there too.
    if (s.options.mode == RunMode::Interactive && !openFrontEnd()) {
        complain("the interactive host needs a console; without one use --answer yes|no or --rows");
        return exitUsage;
    }
    if (std::string error; !loadPlugin(error)) {
        complain("%s", error.c_str());
        return exitNotLoadable;
    }
    transcript("loaded %s", s.pluginPath.c_str());

    try {
        if (s.options.unloadFirst) unloadCall();
        std::int32_t result = 0;
        for (int i = 0; i < s.options.loadCalls; ++i) result = loadCall(!s.options.nullName);
        if (result != 0) {
            unload();
            complain("the plug-in refused to work with this host (pluginEntry returned %d)", result);
            return exitRefused;
        }
        int status = exitOk;
        if (s.options.mode == RunMode::Interactive) status = runInteractive();
        else runScripted();
        if (s.options.mode == RunMode::Rows && s.faultsBeforeList < 0) reportNoList(s);
        // A host that goes on after faults (--on-fault continue) still
        // counts the plug-in as loaded, so it ends it as usual.
        unload();
        return status;
    } catch (const SessionEnd& end) {
        // A fault in the plug-in: its state is not to be trusted, so no unload call.
        freeAfterFault();
        return end.status;
    }
}

int runSession(const SessionOptions& options, int index, std::unique_ptr<sim::Ledger> ledger) {
    Session s(options, index, std::move(ledger));
    int status = runSteps(s);
    closeFrontEnd();
    if (s.faults && status != exitSimulatorFault) status = exitPluginFault;
    // After a fault of its own the simulator's bookkeeping says nothing of the plug-in.
    if (status != exitSimulatorFault) s.reportLeftovers();
    if (options.endReport) s.writeEndReport();
    s.transcript.close();
    return status;
}

// A fault outside any call into the plug-in is the simulator's own.
LONG WINAPI onUnhandledFault(EXCEPTION_POINTERS* pointers) {
    const EXCEPTION_RECORD* record = pointers->ExceptionRecord;
    lastWords("vantreo-sim: fault in the host simulator's own code: " +
              simulatorFaultText(record->ExceptionCode, record->ExceptionAddress) + "\n");
    TerminateProcess(GetCurrentProcess(), exitSimulatorFault);
    return EXCEPTION_EXECUTE_HANDLER;
}

// The status of a run that ends now: not 0 when output could not be written.
int finished(int status) {
    flushOutput();
    return status == exitOk && outputFailed() ? exitOutput : status;
}

// Every session, checked and ready to run.
struct CheckedSessions {
    bool announce = false;  // more than one: each announced, its status reported
    std::vector<ParsedSession> parsed;
    std::vector<std::unique_ptr<sim::Ledger>> ledgers;

    // A session's refusal, in one line.
    void refuse(std::size_t i, const std::string& line) const {
        if (announce) complain("session %u: %s", static_cast<unsigned>(i + 1), line.c_str());
        else complain("%s", line.c_str());
    }
};

// Checks every session's options, then what its transcript would overwrite,
// then its ledger, all before the first session runs, and makes each
// transcript, empty. The status to end with now (a refusal, -h, --version),
// or nothing when every session may run.
std::optional<int> checkSessions(const std::vector<std::vector<std::string>>& sessions,
                                 const std::vector<std::string>& optionFiles, CheckedSessions& checked) {
    checked.announce = sessions.size() > 1;
    checked.parsed.resize(sessions.size());
    std::string error;
    bool usable = true;
    std::vector<Input> inputs;
    for (const std::string& file : optionFiles) inputs.push_back({"@" + shownPath(file), fileIdentity(file)});
    std::vector<std::string> transcripts;
    for (std::size_t i = 0; i < sessions.size(); ++i) {
        ParsedSession& parsed = checked.parsed[i];
        const SessionOptions& options = parsed.options;
        if (checked.announce && sessions[i].empty()) {
            // It would start the interactive host, in the middle of a script.
            checked.refuse(i, i + 1 < sessions.size() ? "no options before --then" : "no options after --then");
            usable = false;
        } else if (!parseSession(optionTable(), sessions[i], parsed, error)) {
            checked.refuse(i, error);
            usable = false;
        } else if (parsed.answer == ParserAnswer::help) {
            writeOut(usageText(optionTable()));
            return finished(exitOk);
        } else if (parsed.answer == ParserAnswer::version && usable) {
            return finished(printVersion(options.pluginPath.empty() ? defaultPluginPath() : options.pluginPath));
        }
        transcripts.push_back(options.transcriptPath);
        if (!options.ledgerPath.empty())
            inputs.push_back({"--ledger " + shownPath(options.ledgerPath), fileIdentity(options.ledgerPath)});
        std::string plugin = options.pluginPath.empty() ? defaultPluginPath() : options.pluginPath;
        inputs.push_back({"the plug-in " + shownPath(plugin), fileIdentity(plugin)});
    }
    if (usable && !transcriptsSpareInputs(transcripts, inputs, checked.announce)) usable = false;
    if (!usable) return exitUsage;
    checked.ledgers.resize(sessions.size());
    bool ledgersRead = true;
    for (std::size_t i = 0; i < sessions.size(); ++i) {
        if (!readSessionLedger(checked.parsed[i].options, checked.ledgers[i], error)) {
            checked.refuse(i, error);
            ledgersRead = false;
        }
    }
    if (!ledgersRead) return exitLedger;
    // Each transcript made now, empty: one that cannot be is said before
    // anything runs, not after the sessions before it.
    for (std::size_t i = 0; i < transcripts.size(); ++i) {
        if (transcripts[i].empty()) continue;
        std::string why;
        HANDLE h = openForWriting(transcripts[i], why);
        if (h == INVALID_HANDLE_VALUE) {
            checked.refuse(i, "cannot write the transcript " + shownPath(transcripts[i]) + ": " + why);
            return exitOutput;
        }
        CloseHandle(h);
    }
    return std::nullopt;
}

// Runs the checked sessions one after another; the first status that is not 0.
int runSessions(CheckedSessions& checked) {
    int status = exitOk;
    for (std::size_t i = 0; i < checked.parsed.size(); ++i) {
        if (checked.announce) {
            writeOut(formatted("=== session %u\n", static_cast<unsigned>(i + 1)));
            writeErr(formatted("=== session %u\n", static_cast<unsigned>(i + 1)));
        }
        int sessionStatus = runSession(checked.parsed[i].options, static_cast<int>(i), std::move(checked.ledgers[i]));
        flushOutput();
        // Nothing is reported as success unless all of it was written.
        if (sessionStatus == exitOk && outputFailed()) sessionStatus = exitOutput;
        if (checked.announce) {
            writeOut(formatted("=== session %u exit %d\n", static_cast<unsigned>(i + 1), sessionStatus));
            writeErr(formatted("=== session %u exit %d\n", static_cast<unsigned>(i + 1), sessionStatus));
            flushOutput();
        }
        if (status == exitOk) status = sessionStatus;
    }
    return status;
}

}  // namespace

int main() {
    catchInterrupts();
    SetUnhandledExceptionFilter(onUnhandledFault);
    std::string error;
    if (!installServices(hostServiceTables(), error)) {
        complain("%s", error.c_str());
        return exitSimulatorFault;
    }
    std::vector<std::string> args;
    std::vector<std::string> optionFiles;
    if (!expandOptionFiles(commandLineArguments(), args, optionFiles, error)) {
        complain("%s", error.c_str());
        return exitUsage;
    }
    CheckedSessions checked;
    if (std::optional<int> status = checkSessions(splitSessions(args), optionFiles, checked)) return *status;
    return finished(runSessions(checked));
}
