/*
 * Plays the host side of the plug-in's ledger services. Each public service first counts its call,
 * checks its arguments where the host has a convention and records any breach with fault(), does
 * the work, and then passes note() a lambda that builds a transcript line only when keepTranscript
 * or lineSink wants one. openTable creates one handle and one record-sized buffer per table on
 * first use. scanBegin ties a caller-owned scan state to that handle and to a record list from
 * HostTables, scanNext copies the next record into the handle's buffer, and scanEnd drops the
 * state, so each state needs these calls in that order. blocks_ registers every memRealloc block
 * until memFree, and every host allocation goes through give() and take().
 */
#include "sim/core/ledgerHost.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "sim/core/amounts.h"
#include "sim/core/codepage.h"
#include "sim/core/dates.h"

namespace sim {
namespace {

constexpr std::uint32_t counterpartyTable = 35;
constexpr std::uint32_t documentTable = 36;
// This bounds a data file name together with its terminator: makeDataFileName cuts names to 259
// characters, and scanBegin reads a key no further than this.
constexpr std::size_t fileNameBytes = 260;
constexpr unsigned char freshBytes = 0xCD;     // what a grown block holds beyond the old contents
constexpr unsigned char scanStateFill = 0xA5;  // what the host writes into a scan state

// Any table other than 35 gets the document record size; handleOf is only reached for 35 or 36,
// because openTable rejects every other table first.
std::size_t recordSizeOf(std::uint32_t table) {
    return table == counterpartyTable ? counterpartyField::recordSize : documentField::recordSize;
}

// A text of at most `limit` bytes, quoted for the transcript.
std::string quotedUpTo(const char* text, std::size_t limit) { return quoted(text, mazoviaToUnicode, limit); }

// Seventeen significant digits let a double be read back to the same value, so the transcript
// shows the exact amounts that roundAmount saw and returned.
std::string number(double value) {
    char text[40];
    std::snprintf(text, sizeof(text), "%.17g", value);
    return text;
}

std::string storedDate(const char* text) { return quotedUpTo(text, storedDateSize); }

}  // namespace

namespace {

// Rows are indexed by the Service enumerator's value, so this table must list the services in enum
// order.
struct ServiceFacts {
    const char* name;
    int number;
    const char* decorated;
};

// The table is sized by serviceCount, so an extra row fails to compile, while a missing row leaves
// a zeroed entry with null names.
constexpr ServiceFacts serviceFacts[serviceCount] = {
    {"openTable", 52256, "_openTable@4"},
    {"scanBegin", 52278, "_scanBegin@24"},
    {"scanNext", 52279, "_scanNext@4"},
    {"scanEnd", 52281, "_scanEnd@4"},
    {"makeDataFileName", 52311, "_makeDataFileName@20"},
    {"copyField", 52161, "_copyField@12"},
    {"roundAmount", 52179, "_roundAmount@12"},
    {"todayDate", 30204, "_todayDate@4"},
    {"addDays", 31708, "_addDays@8"},
    {"compareDates", 30908, "_compareDates@8"},
    {"formatDate", 32008, "_formatDate@8"},
    {"memRealloc", 21286, "_memRealloc@8"},
    {"memFree", 21287, "_memFree@4"},
};

}  // namespace

// There is no range check, so the argument must be one of the enum's values.
const char* serviceName(Service service) { return serviceFacts[static_cast<int>(service)].name; }
int serviceNumber(Service service) { return serviceFacts[static_cast<int>(service)].number; }
const char* decoratedServiceName(Service service) {
    return serviceFacts[static_cast<int>(service)].decorated;
}

LedgerHost::LedgerHost(HostTables tables, std::int32_t today) : tables_(std::move(tables)), today_(today) {}

// This returns live blocks, then handles, then record buffers, all through take(), so memory must
// still name the source that gave them. Scan states belong to the caller and are not touched.
LedgerHost::~LedgerHost() {
    for (auto& [block, info] : blocks_) take(block);
    for (auto& [table, handle] : handles_) take(handle);
    for (auto& [table, buffer] : recordBuffers_) take(buffer);
}

// A zero-byte request still asks the C heap for one byte, so a successful result is a non-null
// pointer that blocks_ can key on.
void* LedgerHost::give(std::size_t bytes, const std::string& name) {
    if (memory) return memory->give(bytes, name);
    return std::malloc(bytes ? bytes : 1);
}

void LedgerHost::take(void* piece) {
    if (memory) memory->take(piece);
    else std::free(piece);
}

std::uint64_t LedgerHost::totalCalls() const {
    std::uint64_t total = 0;
    for (std::uint64_t c : calls_) total += c;
    return total;
}

// The sum uses the sizes memRealloc was asked for, not what give() actually reserved.
std::size_t LedgerHost::liveBytes() const {
    std::size_t total = 0;
    for (const auto& [block, info] : blocks_) total += info.bytes;
    return total;
}

// A handle is created on the first request and cached, so later openings of the same table return
// the same pointer and its openings count keeps growing.
TableHandle* LedgerHost::handleOf(std::uint32_t table) {
    auto found = handles_.find(table);
    if (found != handles_.end()) return found->second;
    // One handle per table, never closed, its record buffer exactly one
    // record long: a plug-in reading past a record reads past the buffer.
    std::string number = std::to_string(table);
    // The buffer is taken first; if the handle allocation then fails, the buffer is handed back,
    // nothing is registered, and openTable answers null.
    auto* buffer = static_cast<unsigned char*>(give(recordSizeOf(table), "the record buffer of table " + number));
    void* place = buffer ? give(sizeof(TableHandle), "the handle of table " + number) : nullptr;
    if (!place) {
        if (buffer) take(buffer);
        return nullptr;
    }
    // Zeroing means a plug-in that reads the buffer before its first scanNext sees zeros.
    std::memset(buffer, 0, recordSizeOf(table));
    recordBuffers_[table] = buffer;
    // The handle is placement-new'd into host memory. The destructor returns it with take() and
    // never runs a destructor, which this plain struct does not need.
    return handles_[table] = new (place) TableHandle{table, 0, buffer};
}

void* LedgerHost::openTable(std::int32_t table) {
    count(Service::openTable);
    // Only tables 35 and 36 are served; any other table is a fault and gets a null answer without
    // a handle being created.
    if (table != static_cast<std::int32_t>(counterpartyTable) &&
        table != static_cast<std::int32_t>(documentTable)) {
        fault("openTable(" + std::to_string(table) + "): the host has no such table here");
        note(Service::openTable, [&] { return "openTable(" + std::to_string(table) + ") -> null"; });
        return nullptr;
    }
    TableHandle* handle = handleOf(static_cast<std::uint32_t>(table));
    if (handle) ++handle->openings;
    // With nullTable = 36 and nullTableFrom = 2, the first openTable(36) returns the handle and
    // every later one returns null, even though openings keeps counting. nullTable = 0 never
    // matches, because 0 was rejected above.
    if (!handle || (failures.nullTable == table && handle->openings >= failures.nullTableFrom)) {
        note(Service::openTable, [&] { return "openTable(" + std::to_string(table) + ") -> null"; });
        return nullptr;
    }
    note(Service::openTable,
         [&] { return "openTable(" + std::to_string(table) + ") -> T" + std::to_string(table); });
    return handle;
}

std::int32_t LedgerHost::scanBegin(void* state, void* handleArgument, std::int32_t index, const char* key,
                                   std::int32_t exact, std::int32_t zero) {
    count(Service::scanBegin);
    // On reuse, the fault is recorded and the old scan is replaced when the new one is stored at
    // the end.
    if (scans_.count(state)) fault("scanBegin on a scan state whose scan was never ended");
    // The whole caller state is overwritten, so a plug-in cannot rely on leftovers from an earlier
    // scan; the host keeps its own bookkeeping in scans_, keyed by the state's address.
    std::memset(state, scanStateFill, scanStateBytes);
    Scan scan;
    // An unknown pointer leaves scan.handle null. The scan is still registered, with no records,
    // so scanNext answers 0 and scanEnd is still owed.
    for (auto& [table, known] : handles_)
        if (known == handleArgument) scan.handle = known;
    if (!scan.handle) {
        fault("scanBegin with a handle that openTable did not return");
    } else if (scan.handle->table == counterpartyTable) {
        scan.table = counterpartyTable;
        // A breach of the convention is only recorded; the scan still runs over all
        // counterparties.
        if (index != 6 || key || exact != 0 || zero != 0)
            fault("scanBegin on table 35 expects index 6, no key, 0, 0");
        scan.records = &tables_.counterparties;
    } else {
        scan.table = documentTable;
        if (index != 53 || !key || exact != 1 || zero != 0)
            fault("scanBegin on table 36 expects index 53, a file name, 1, 0");
        if (key) {
            // The pointer is kept alongside a copy so that scanNext can reread the plug-in's
            // buffer and catch a key that changes mid-scan.
            scan.key = key;
            std::size_t length = 0;
            while (length < fileNameBytes && key[length]) ++length;
            scan.keyText.assign(key, length);
            // A key that does not parse, or whose number has no entry in documentFiles, leaves
            // records null, so the scan begins with 0.
            if (auto number = numberOfDataFileName(key)) {
                auto file = tables_.documentFiles.find(*number);
                if (file != tables_.documentFiles.end()) scan.records = &file->second;
            }
        }
    }
    // 1 promises at least one record; 0 covers both an empty list and a missing one.
    std::int32_t result = scan.records && !scan.records->empty() ? 1 : 0;
    note(Service::scanBegin, [&] {
        return "scanBegin(T" + std::to_string(scan.table) + ", " + std::to_string(index) + ", " +
               quotedUpTo(key, fileNameBytes) + ", " + std::to_string(exact) + ", " + std::to_string(zero) +
               ") -> " + std::to_string(result);
    });
    // The scan is registered even after a fault or a 0 result, so the plug-in still owes scanEnd
    // for this state.
    scans_[state] = std::move(scan);
    return result;
}

std::int32_t LedgerHost::scanNext(void* state) {
    count(Service::scanNext);
    // The counter spans all scans and is never reset, so scanErrorAt names the N-th scanNext of
    // the host's life, counting calls on unknown states too.
    ++scanNextCalls_;
    auto found = scans_.find(state);
    if (found == scans_.end()) {
        fault("scanNext on a scan state without a running scan");
        note(Service::scanNext, [&] { return "scanNext(?) -> 0"; });
        return 0;
    }
    Scan& scan = found->second;
    // The error is checked before advancing, so the record that would have come is delivered by
    // the next call.
    if (scanNextCalls_ == failures.scanErrorAt) {
        // A read error: the scan stays where it was, and still wants its scanEnd.
        note(Service::scanNext,
             [&] { return "scanNext(T" + std::to_string(scan.table) + ") -> -1 (read error on request)"; });
        return -1;
    }
    // Comparing size()+1 bytes includes the terminator, so a key that grew longer also counts as
    // changed.
    if (scan.key && std::strncmp(scan.key, scan.keyText.c_str(), scan.keyText.size() + 1) != 0)
        fault("the key of a running scan changed before its scanEnd");
    std::int32_t result = 0;
    if (scan.records && scan.next < scan.records->size()) {
        const Record& record = (*scan.records)[scan.next++];
        std::size_t size = recordSizeOf(scan.table);
        // Clearing first leaves zeros after a short record instead of the previous record's tail;
        // a long record is cut to the buffer size. Once next reaches the end, every further call
        // answers 0.
        std::memset(scan.handle->recordBuffer, 0, size);
        std::memcpy(scan.handle->recordBuffer, record.data(), std::min(size, record.size()));
        result = 1;
    }
    note(Service::scanNext,
         [&] { return "scanNext(T" + std::to_string(scan.table) + ") -> " + std::to_string(result); });
    return result;
}

void LedgerHost::scanEnd(void* state) {
    count(Service::scanEnd);
    auto found = scans_.find(state);
    if (found == scans_.end()) {
        fault("scanEnd on a scan state without a running scan");
        note(Service::scanEnd, [&] { return "scanEnd(?)"; });
        return;
    }
    note(Service::scanEnd, [&] { return "scanEnd(T" + std::to_string(found->second.table) + ")"; });
    // After the erase, the same state can start a new scan without a fault.
    scans_.erase(found);
}

void LedgerHost::makeDataFileName(std::int32_t numberArgument, char* buffer, const char* prefix,
                                  const char* extension, std::int32_t kind) {
    count(Service::makeDataFileName);
    // A wrong kind is only recorded; the name is still built.
    if (kind != 104) fault("makeDataFileName expects the kind 104");
    // Only the low 16 bits count, as a signed number: 65535 becomes -1, and prefix "K", number 7
    // and extension ".DAT" give "K7.DAT".
    auto counterparty = static_cast<std::int16_t>(numberArgument);
    std::string name =
        std::string(prefix ? prefix : "") + std::to_string(counterparty) + (extension ? extension : "");
    // The cut keeps the copy, terminator included, within fileNameBytes bytes of buffer.
    name = name.substr(0, fileNameBytes - 1);
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    note(Service::makeDataFileName, [&] {
        return "makeDataFileName(" + std::to_string(counterparty) + ", " + quotedUpTo(prefix, 16) + ", " +
               quotedUpTo(extension, 16) + ", " + std::to_string(kind) + ") -> " + quotedUpTo(buffer, fileNameBytes);
    });
}

void LedgerHost::copyField(char* destination, const char* field, std::int32_t width) {
    count(Service::copyField);
    std::size_t length = 0;
    // This copies up to width bytes and stops early at a terminator; a width of zero or less
    // copies nothing.
    while (static_cast<std::int32_t>(length) < width && field[length]) {
        destination[length] = field[length];
        ++length;
    }
    while (length > 0 && destination[length - 1] == ' ') --length;
    destination[length] = '\0';
    note(Service::copyField,
         [&] { return "copyField(" + std::to_string(width) + ") -> " + quotedUpTo(destination, length); });
}

double LedgerHost::roundAmount(double amount, std::int32_t precision) {
    count(Service::roundAmount);
    // A precision other than 1 is a fault, but the amount is still rounded to hundredths.
    if (precision != 1) fault("roundAmount expects the precision 1");
    double rounded = roundToHundredths(amount);
    note(Service::roundAmount, [&] {
        return "roundAmount(" + number(amount) + ", " + std::to_string(precision) + ") -> " + number(rounded);
    });
    return rounded;
}

void LedgerHost::todayDate(char* buffer) {
    count(Service::todayDate);
    // The answer follows today_, so setToday changes what later calls return.
    writeStoredDate(buffer, today_);
    note(Service::todayDate, [&] { return "todayDate() -> " + storedDate(buffer); });
}

std::int32_t LedgerHost::compareDates(const char* a, const char* b) {
    count(Service::compareDates);
    std::int32_t result = compareStoredDates(a, b);
    note(Service::compareDates, [&] {
        return "compareDates(" + storedDate(a) + ", " + storedDate(b) + ") -> " + std::to_string(result);
    });
    return result;
}

// Only the low 16 bits of days count, as a signed number: 65537 adds one day and 65535 subtracts
// one.
void LedgerHost::addDays(char* text, std::int32_t days) {
    count(Service::addDays);
    // The text is captured before addDaysInPlace overwrites it, and only when a line will be
    // built.
    std::string before = noting() ? storedDate(text) : std::string();
    addDaysInPlace(text, static_cast<std::int16_t>(days));  // the upper half is undefined
    note(Service::addDays, [&] {
        return "addDays(" + before + ", " + std::to_string(static_cast<std::int16_t>(days)) + ") -> " +
               storedDate(text);
    });
}

void LedgerHost::formatDate(char* buffer, const char* stored) {
    count(Service::formatDate);
    formatStoredDate(buffer, stored);
    note(Service::formatDate,
         [&] { return "formatDate(" + storedDate(stored) + ") -> " + quotedUpTo(buffer, shownDateSize); });
}

std::string LedgerHost::blockName(const void* block) const {
    if (!block) return "null";
    auto found = blocks_.find(const_cast<void*>(block));
    // A block is named B plus the serial memRealloc gave it; a pointer not in blocks_ shows as
    // "?".
    return found == blocks_.end() ? "?" : "B" + std::to_string(found->second.name);
}

void* LedgerHost::memRealloc(void* block, std::uint32_t bytes) {
    count(Service::memRealloc);
    // The count rises before any check, so failReallocAt also counts calls on unknown blocks.
    ++reallocCalls_;
    auto call = [&] { return "memRealloc(" + blockName(block) + ", " + std::to_string(bytes) + ") -> "; };
    auto old = blocks_.find(block);
    if (block && old == blocks_.end()) {
        fault("memRealloc of a block that the host does not hold");
        note(Service::memRealloc, [&] { return call() + "null"; });
        return nullptr;
    }
    // With failReallocAt = 3, the third call answers null and leaves its block registered and
    // unchanged; the fourth call proceeds normally.
    if (reallocCalls_ == failures.failReallocAt) {
        note(Service::memRealloc, [&] { return call() + "null (failure on request)"; });
        return nullptr;  // the old block stays as it was
    }
    std::size_t oldBytes = block ? old->second.bytes : 0;
    // This line must be built while the old block is still in blocks_; after the erase, blockName
    // would show it as "?".
    std::string before = noting() ? call() : std::string();
    // Only the plain C heap with moveBlocks off goes through realloc and may keep the address.
    // Every other case, including a null block, takes a fresh block.
    bool moving = moveBlocks || memory || !block;
    void* grown;
    if (moving) {
        // The name uses the serial the block will receive below if this allocation succeeds.
        grown = give(bytes, "memRealloc block #" + std::to_string(blocksGiven_ + 1));
        if (grown && block) std::memcpy(grown, block, std::min<std::size_t>(oldBytes, bytes));
    } else {
        // realloc releases the old block itself on success, which is why take() runs only on the
        // moving path.
        grown = std::realloc(block, bytes ? bytes : 1);
    }
    if (!grown) {
        note(Service::memRealloc, [&] { return before + "null"; });
        return nullptr;
    }
    // Only the new tail is filled: growing from 8 to 20 bytes fills bytes 8 to 19, and shrinking
    // fills nothing.
    if (bytes > oldBytes)
        std::memset(static_cast<unsigned char*>(grown) + oldBytes, freshBytes, bytes - oldBytes);
    if (block) {
        if (moving) take(block);
        blocks_.erase(old);
    }
    // Serials only grow, so a B number is never reused, not even after memFree.
    blocks_[grown] = Block{bytes, ++blocksGiven_};
    note(Service::memRealloc, [&] { return before + blockName(grown); });
    return grown;
}

void LedgerHost::memFree(void* block) {
    count(Service::memFree);
    // The line is noted before the erase, so the transcript still names the block.
    note(Service::memFree, [&] { return "memFree(" + blockName(block) + ")"; });
    if (!block) return;
    auto found = blocks_.find(block);
    if (found == blocks_.end()) {
        // An unknown pointer is only reported and never passed to take().
        fault("memFree of a block that the host does not hold (freed twice?)");
        return;
    }
    take(block);
    blocks_.erase(found);
}

}  // namespace sim
