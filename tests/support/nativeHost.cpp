/*
 * Provides the host services as extern "C" functions that forward to the LedgerHost installed by
 * Installed. Hooks change what the plug-in sees: upper halves set in scan results, buffers blanked
 * past the terminator, writers that replace a model-written name or field, a fixed answer for
 * rounding NaN, and records of the last document scan key and the shortest text compared with
 * today. Installed saves the host before it and puts it back on destruction, then resets the
 * hooks.
 */
#include "tests/support/nativeHost.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "frame/hostServices.h"

namespace testHost {
std::uint32_t documentScanUpperHalf;
namespace {

sim::LedgerHost* current;
bool nanRoundingSet;
double nanRoundingAnswer;
const void* counterpartyScan;  // the state of the running table-35 scan
const char* todayBuffer;       // the buffer todayDate last filled

// Any scan other than the running table-35 scan gets documentScanUpperHalf ORed in. The
// counterparty scan keeps its low 16 bits under counterpartyScanUpperHalf when that is set: an
// answer of 1 with 0x10000 becomes 0x10001.
std::int32_t counterpartyAnswer(const void* state, std::int32_t answer) {
    if (state != counterpartyScan)
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(answer) | documentScanUpperHalf);
    if (!counterpartyScanUpperHalf) return answer;
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(answer) & 0xFFFFu) | counterpartyScanUpperHalf);
}

// Blanks from the host model's terminator to the end of a buffer of `size`.
void fillToTheEnd(unsigned which, char* buffer, std::size_t size) {
    // fullBuffers is a bit mask, and which selects one kind of buffer.
    if (!(fullBuffers & which)) return;
    for (std::size_t i = strnlen(buffer, size); i < size; ++i) buffer[i] = ' ';
}

// With full buffers, compareDates reads its texts up to their terminators,
// as a host may, wherever the host model stops: the sanitizers then see a
// text that has none.
std::size_t textLengths;
const char* readWhole(const char* text) {
    // strlen walks each text to its terminator, and the length is added up, so the whole text is
    // read.
    if (fullBuffers) textLengths += std::strlen(text);
    return text;
}

}  // namespace

std::uint32_t counterpartyScanUpperHalf;
unsigned fullBuffers;
std::string todayCompared;
void (*dataFileNameWriter)(char* buffer);
void (*copyFieldWriter)(char* destination, std::int32_t width);
std::string lastDocumentScanKey;

// Installs nest: each saves the host that was current before it.
Installed::Installed(sim::LedgerHost& host) : previous_(current) { current = &host; }
Installed::~Installed() {
    current = previous_;
    counterpartyScanUpperHalf = 0;
    fullBuffers = 0;
    todayBuffer = nullptr;
    todayCompared.clear();
    documentScanUpperHalf = 0;
    dataFileNameWriter = nullptr;
    copyFieldWriter = nullptr;
}

sim::LedgerHost& host() {
    if (!current) {
        std::fprintf(stderr, "a host service was called with no test host installed\n");
        std::abort();
    }
    return *current;
}

void setNanRounding(const double* answer) {
    nanRoundingSet = answer != nullptr;
    if (answer) nanRoundingAnswer = *answer;
}

// The host's rounding is called even for NaN. Its result is replaced only when an answer was set.
double roundedAnswer(double amount, std::int32_t precision) {
    double rounded = host().roundAmount(amount, precision);
    return amount != amount && nanRoundingSet ? nanRoundingAnswer : rounded;
}

}  // namespace testHost

using testHost::host;

extern "C" {

void* openTable(std::int32_t table) { return host().openTable(table); }
std::int32_t scanBegin(void* state, void* handle, std::int32_t index, const char* key, std::int32_t exact,
                       std::int32_t zero) {
    // The key is the name makeDataFileName wrote into a 260-byte buffer.
    if (testHost::fullBuffers && key && !std::memchr(key, '\0', 260)) {
        std::fprintf(stderr, "scanBegin: a key without a terminator in its 260-byte buffer\n");
        std::abort();
    }
    // Remembers which state belongs to the counterparty scan, so counterpartyAnswer can treat it
    // apart.
    if (handle && static_cast<const sim::TableHandle*>(handle)->table == 35) testHost::counterpartyScan = state;
    if (handle && static_cast<const sim::TableHandle*>(handle)->table == 36 && key)
        testHost::lastDocumentScanKey.assign(key, strnlen(key, 260));
    return testHost::counterpartyAnswer(state, host().scanBegin(state, handle, index, key, exact, zero));
}
std::int32_t scanNext(void* state) { return testHost::counterpartyAnswer(state, host().scanNext(state)); }
void scanEnd(void* state) {
    // Once the counterparty scan ends, its state no longer counts as that scan.
    if (state == testHost::counterpartyScan) testHost::counterpartyScan = nullptr;
    host().scanEnd(state);
}
void makeDataFileName(std::int32_t number, char* buffer, const char* prefix, const char* extension,
                      std::int32_t kind) {
    char modelName[260];
    // With a writer installed, the model writes into a local buffer and the writer alone fills the
    // plug-in's buffer.
    host().makeDataFileName(number, testHost::dataFileNameWriter ? modelName : buffer, prefix, extension, kind);
    if (testHost::dataFileNameWriter) return testHost::dataFileNameWriter(buffer);
    testHost::fillToTheEnd(testHost::fullDataFileName, buffer, 260);
}
void copyField(char* destination, const char* field, std::int32_t width) {
    if (!testHost::copyFieldWriter) return host().copyField(destination, field, width);
    // The model still copies the field into a scratch string of width + 1 bytes before the writer
    // fills the destination.
    std::string modelCopy(static_cast<std::size_t>(width) + 1, '\0');
    host().copyField(modelCopy.data(), field, width);
    testHost::copyFieldWriter(destination, width);
}
double roundAmount(double amount, std::int32_t precision) { return testHost::roundedAnswer(amount, precision); }
void todayDate(char* buffer) {
    host().todayDate(buffer);
    testHost::fillToTheEnd(testHost::fullTodayDate, buffer, 12);
    testHost::todayBuffer = buffer;
    testHost::todayCompared.clear();
}
std::int32_t compareDates(const char* a, const char* b) {
    // Keeps the shortest text compared against the buffer todayDate last filled, starting afresh
    // with each todayDate call.
    if (b == testHost::todayBuffer && (testHost::todayCompared.empty() || std::strlen(b) < testHost::todayCompared.size()))
        testHost::todayCompared = b;
    return host().compareDates(testHost::readWhole(a), testHost::readWhole(b));
}
void addDays(char* dateText, std::int32_t days) { host().addDays(dateText, days); }
void formatDate(char* buffer, const char* stored) {
    host().formatDate(buffer, stored);
    testHost::fillToTheEnd(testHost::fullFormatDate, buffer, 12);
}
void* memRealloc(void* block, std::uint32_t bytes) { return host().memRealloc(block, bytes); }
void memFree(void* block) { host().memFree(block); }

}  // extern "C"
