// A session's state made from its options, its ledger, leftovers and end report (session.h).
#include "sim/win32/host/session.h"

#include <variant>

#include "sim/core/dates.h"
#include "sim/core/ledgerHost.h"
#include "sim/win32/host/console.h"
#include "sim/win32/host/files.h"
#include "sim/win32/host/pluginCall.h"
#include "sim/win32/host/verifier.h"
#include "sim/win32/host/x87State.h"

namespace {

// The one session that session() answers. The constructor sets it and the destructor clears it, so
// only one Session may exist at a time.
Session* running;

// The ledger host's transcript lines, under the service's number.
void writeLedgerLine(sim::Service service, const std::string& line) {
    transcript("%d %s", sim::serviceNumber(service), line.c_str());
}

}  // namespace

Session::Session(const SessionOptions& options, int index, std::unique_ptr<sim::Ledger> ledger)
    : options(options),
      index(index),
      ledger(std::move(ledger)),
      transcript(options.transcriptPath),
      hookChain(hostsOwnHook(options.hostHook)),
      stateFlags(options.stateFlags),
      contextValue(options.contextValue),
      keys(options.keys.begin(), options.keys.end()),
      stateFlagsAtStart(options.stateFlags),
      pluginPath(options.pluginPath.empty() ? defaultPluginPath() : options.pluginPath) {
    // From here on, session() and sessionRunning() answer for this session.
    running = this;
    beginX87Session(options);
}

Session::~Session() {
    // The transcript is flushed and closed, and the cell handed out under --verify is freed,
    // before the session stops being the running one.
    transcript.close();
    if (verifiedContext) freeVerifiedPiece(verifiedContext);
    running = nullptr;
}

Session& session() { return *running; }
bool sessionRunning() { return running != nullptr; }

std::string defaultPluginPath() {
    // 32768 characters holds the longest path the system allows. The string is cut to the length
    // the call returns, which is 0 on failure; the result is then the bare file name with no
    // folder.
    std::wstring path(32768, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    std::string p = narrowed(path);
    auto slash = p.find_last_of("\\/");
    // For example, "C:\tools\sim.exe" gives "C:\tools\korvandilek.dll".
    return (slash == std::string::npos ? std::string() : p.substr(0, slash + 1)) + "korvandilek.dll";
}

bool readSessionLedger(const SessionOptions& options, std::unique_ptr<sim::Ledger>& ledger, std::string& error) {
    // Without --ledger the built-in sample text is read; source names the input in every message.
    std::string text(sim::sampleLedgerJson());
    std::string source = "the sample ledger";
    if (!options.ledgerPath.empty()) {
        source = namesStandardInput(options.ledgerPath) ? "standard input" : shownPath(options.ledgerPath);
        std::string why;
        if (!readWholeFile(options.ledgerPath, text, why)) {
            error = "cannot read the ledger " + source + ": " + why;
            return false;
        }
    }
    auto read = sim::readLedger(text, source);
    // Swapping with an empty string frees the text's storage, which clear() would keep.
    std::string().swap(text);  // the file's text is no longer needed while the ledger is kept
    // A std::string in the result is the refusal's one line. On any failure the caller's ledger is
    // left untouched.
    if (auto* refusal = std::get_if<std::string>(&read)) {
        error = *refusal;
        return false;
    }
    ledger = std::make_unique<sim::Ledger>(std::move(std::get<sim::Ledger>(read)));
    return true;
}

void Session::buildLedgerHost() {
    // The day is taken from --today first, then from the ledger's own today text, and then from
    // the system clock.
    std::int32_t today = options.today           ? *options.today
                         : ledger->today.empty() ? sim::systemToday()
                                                 : *sim::dayOfDateText(ledger->today);
    ledgerHost = std::make_unique<sim::LedgerHost>(sim::tablesFromLedger(*ledger), today);
    // The ledger is dropped once its tables are built; from here on only ledgerHost holds its
    // data.
    ledger.reset();
    ledgerHost->failures = options.failures;
    if (verifying()) ledgerHost->memory = &verifiedMemory;
    // Each service call's line is made only for a transcript.
    if (transcribing()) ledgerHost->lineSink = writeLedgerLine;
}

void Session::reportLeftovers() {
    // If the ledger host was never built, nothing is reported.
    if (!ledgerHost) return;
    if (auto blocks = static_cast<unsigned long>(ledgerHost->liveBlocks())) {
        auto bytes = static_cast<unsigned long>(ledgerHost->liveBytes());
        ::transcript("host: %lu blocks still held", blocks);
        // Each leftover writes both a transcript line and a complaint. For example, 1 block of 16
        // bytes gives "1 block (16 bytes)", and 3 blocks give "3 blocks".
        complain("the plug-in still holds %lu block%s (%lu bytes) of the host's memory", blocks,
                 blocks == 1 ? "" : "s", bytes);
    }
    if (auto scans = static_cast<unsigned long>(ledgerHost->openScans())) {
        ::transcript("host: %lu scans never ended", scans);
        complain("the plug-in never ended %lu scan%s", scans, scans == 1 ? "" : "s");
    }
}

void Session::writeEndReport() {
    // If rows were listed after 2 faults, this reads "N rows listed after 2 faults". When no rows
    // were printed (faultsBeforeList still -1), it reads "no list".
    std::string list = faultsBeforeList < 0 ? std::string("no list")
                                            : formatted("%d rows listed after %d faults", rowsListed, faultsBeforeList);
    // A session whose ledger host was never built reports 0 blocks and 0 scans.
    std::size_t blocks = ledgerHost ? ledgerHost->liveBlocks() : 0;
    std::size_t scans = ledgerHost ? ledgerHost->openScans() : 0;
    writeErr(formatted("[end] %d faults, state flags 0x%04X -> 0x%04X, %s, %lu blocks held, %lu scans open%s\n",
                       faults, stateFlagsAtStart, stateFlags, list.c_str(), static_cast<unsigned long>(blocks),
                       static_cast<unsigned long>(scans), x87ReportText().c_str()));
}

// Before buildLedgerHost has run, this is the system's day.
std::int32_t Session::today() const { return ledgerHost ? ledgerHost->today() : sim::systemToday(); }
