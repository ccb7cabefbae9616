// One session of the host: the plug-in loaded, its main job run, the plug-in
// unloaded. A Session owns everything a session changes, made from its
// options when it starts and gone when it ends, so the next session of a
// --then chain starts from nothing of this one's. Needed by every part of the
// host: the services the plug-in calls find the running session here
// (session()), since the plug-in calls them without a context of ours.
#pragma once
#include <windows.h>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sim/core/ledger.h"
#include "sim/core/ledgerHost.h"
#include "sim/win32/host/options.h"
#include "sim/win32/host/transcript.h"

using PluginEntry = std::int32_t(__stdcall*)(std::uintptr_t(__cdecl*)(std::int32_t, std::uintptr_t), char*);
using HostEventHook = std::int32_t(__stdcall*)(std::int32_t);

// A room's per-session part, typed in its room (the front end's windows,
// the dialog runner's open dialog) and owned by the session: made on first
// use, gone with the session.
struct SessionPart {
    virtual ~SessionPart() = default;
};

struct Session {
    Session(const SessionOptions& options, int index, std::unique_ptr<sim::Ledger> ledger);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Before the plug-in is loaded: the tables from the checked ledger.
    void buildLedgerHost();
    // When the session has ended, after the unload: the plug-in must have
    // given every block back and ended every scan.
    void reportLeftovers();
    // --end-report's line on standard error.
    void writeEndReport();
    // The day todayDate reports.
    std::int32_t today() const;

    const SessionOptions& options;
    int index;  // the session's place in a --then chain, from 0

    // The ledger read when every session was checked, until its tables are
    // built (buildLedgerHost); then the ledger side of the host.
    std::unique_ptr<sim::Ledger> ledger;
    std::unique_ptr<sim::LedgerHost> ledgerHost;
    // --fault record-buffer: copies of the documents' table handle handed to
    // the plug-in in place of the real ones.
    std::map<const void*, std::unique_ptr<sim::TableHandle>> badHandles;
    Transcript transcript;

    // The host's state the plug-in reads and changes.
    HostEventHook hookChain = nullptr;  // the hook installed last
    std::uint16_t stateFlags;
    std::int16_t contextValue;               // behind hookContext
    std::int16_t* verifiedContext = nullptr;  // under --verify, the cell handed out instead
    std::uint32_t busyMask = 0;               // the bits setBusy has set and not cleared

    // What the scripted modes have not used yet.
    std::deque<std::uint16_t> keys;
    std::size_t nextBoxAnswer = 0;

    // What happened, for --rows' line and the end report (--end-report).
    bool questionAsked = false;  // the plug-in's question came
    bool dialogRan = false;
    std::string messageInDialog;  // the last message the plug-in showed once its dialog ran (UTF-8)
    int faults = 0;               // plug-in faults that reached the host's handler
    int faultsBeforeList = -1;    // of those, before the rows were printed; -1: no rows printed
    int rowsListed = 0;
    std::uint16_t stateFlagsAtStart;
    int wordAfterFault = -1;  // the x87 word right after the last recovered fault; -1: none

    // Calls into the plug-in under way, and a breach of the x87 state in a
    // nested one, which the outermost call ends the session for.
    int pluginCallDepth = 0;
    bool x87BreachEnds = false;

    std::string pluginPath;  // as --plugin gave it, or beside the executable
    HMODULE plugin = nullptr;
    PluginEntry entry = nullptr;

    // The part of a room above the host: session().part<FrontEndPart>().
    template <class Part>
    Part& part() {
        static const char key = 0;  // one for each kind of part
        std::unique_ptr<SessionPart>& held = parts[&key];
        if (!held) held = std::make_unique<Part>();
        return static_cast<Part&>(*held);
    }

private:
    std::map<const char*, std::unique_ptr<SessionPart>> parts;
};

// The session running now; only while one runs.
Session& session();
// Whether one runs (the interrupt handler and the exit filter may come between).
bool sessionRunning();

// Ends the current session with an exit status (thrown from simulator code only).
struct SessionEnd {
    int status;
};

// The default plug-in: korvandilek.dll beside vantreo-sim.exe.
std::string defaultPluginPath();
// Reads and checks the ledger a session's options name (--ledger, else the
// sample); every session's is read before the first runs. False with a
// one-line message.
bool readSessionLedger(const SessionOptions& options, std::unique_ptr<sim::Ledger>& ledger, std::string& error);
