// The ledger side of the host: tables 35 and 36 filled from the ledger file,
// their scans, data file names, field copies, money rounding, the date rule
// and the memory services, all served by the session's sim::LedgerHost, whose
// tables and date the host's own screens show too. Its transcript lines go
// into the simulator's transcript under the service's number; a breach of
// the protocol is reported on standard error as it happens.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <type_traits>

#include "sim/core/ledgerHost.h"
#include "sim/win32/host/console.h"
#include "sim/win32/host/registry.h"
#include "sim/win32/host/session.h"
#include "sim/win32/host/transcript.h"
#include "sim/win32/services/serviceTables.h"

namespace {

// Runs one service call on the ledger host and reports what it noted as wrong.
template <class Call>
auto serve(Call call) {
    sim::LedgerHost& host = *session().ledgerHost;
    std::size_t faultsBefore = host.faults().size();
    auto report = [&] {
        for (std::size_t i = faultsBefore; i < host.faults().size(); ++i) {
            transcript("host fault: %s", host.faults()[i].c_str());
            complain("host fault: %s", host.faults()[i].c_str());
        }
    };
    if constexpr (std::is_void_v<decltype(call(host))>) {
        call(host);
        report();
    } else {
        auto result = call(host);
        report();
        return result;
    }
}

// --fault record-buffer: the plug-in gets, for the documents' table (which
// it reads in place; a counterparty's name it has copyField copy), a copy of
// the handle whose record buffer is a bad address; the host's scans take the
// copy for the handle it stands for.
constexpr std::uint32_t documentTable = 36;
unsigned char* const badRecordBuffer = reinterpret_cast<unsigned char*>(badPointerAddress);

void* handedOut(void* handle) {
    bool bad = session().options.badPointer == BadPointer::RecordBuffer;
    if (!handle || !bad || static_cast<sim::TableHandle*>(handle)->table != documentTable) return handle;
    auto& copy = session().badHandles[handle];
    if (!copy) copy = std::make_unique<sim::TableHandle>(*static_cast<sim::TableHandle*>(handle));
    copy->recordBuffer = badRecordBuffer;
    return copy.get();
}

void* standsFor(void* handle) {
    for (auto& [real, copy] : session().badHandles)
        if (copy.get() == handle) return const_cast<void*>(real);
    return handle;
}

extern "C" void* __stdcall simOpenTable(std::int32_t table) {
    return handedOut(serve([&](sim::LedgerHost& h) { return h.openTable(table); }));
}
extern "C" std::int32_t __stdcall simScanBegin(void* state, void* handle, std::int32_t index, const char* key,
                                               std::int32_t exact, std::int32_t zero) {
    return serve([&](sim::LedgerHost& h) { return h.scanBegin(state, standsFor(handle), index, key, exact, zero); });
}
extern "C" std::int32_t __stdcall simScanNext(void* state) {
    return serve([&](sim::LedgerHost& h) { return h.scanNext(state); });
}
extern "C" void __stdcall simScanEnd(void* state) {
    serve([&](sim::LedgerHost& h) { h.scanEnd(state); });
}
extern "C" void __stdcall simMakeDataFileName(std::int32_t number, char* buffer, const char* prefix,
                                              const char* extension, std::int32_t kind) {
    serve([&](sim::LedgerHost& h) { h.makeDataFileName(number, buffer, prefix, extension, kind); });
}
extern "C" void __stdcall simCopyField(char* destination, const char* field, std::int32_t width) {
    serve([&](sim::LedgerHost& h) { h.copyField(destination, field, width); });
}
extern "C" double __stdcall simRoundAmount(double amount, std::int32_t precision) {
    return serve([&](sim::LedgerHost& h) { return h.roundAmount(amount, precision); });
}
extern "C" void __stdcall simTodayDate(char* buffer) {
    serve([&](sim::LedgerHost& h) { h.todayDate(buffer); });
}
extern "C" std::int32_t __stdcall simCompareDates(const char* a, const char* b) {
    return serve([&](sim::LedgerHost& h) { return h.compareDates(a, b); });
}
extern "C" void __stdcall simAddDays(char* text, std::int32_t days) {
    serve([&](sim::LedgerHost& h) { h.addDays(text, days); });
}
extern "C" void __stdcall simFormatDate(char* buffer, const char* stored) {
    serve([&](sim::LedgerHost& h) { h.formatDate(buffer, stored); });
}
extern "C" void* __cdecl simMemRealloc(void* block, std::uint32_t bytes) {
    return serve([&](sim::LedgerHost& h) { return h.memRealloc(block, bytes); });
}
extern "C" void __cdecl simMemFree(void* block) {
    serve([&](sim::LedgerHost& h) { h.memFree(block); });
}

// The services' numbers and names are the ledger host's (sim/core/ledgerHost.cpp).
ServiceDef ledgerService(sim::Service service, void* address) {
    return {static_cast<std::uint16_t>(sim::serviceNumber(service)), sim::decoratedServiceName(service), address};
}

using sim::Service;
const ServiceDef ledgerTable[] = {
    ledgerService(Service::openTable, reinterpret_cast<void*>(&simOpenTable)),
    ledgerService(Service::scanBegin, reinterpret_cast<void*>(&simScanBegin)),
    ledgerService(Service::scanNext, reinterpret_cast<void*>(&simScanNext)),
    ledgerService(Service::scanEnd, reinterpret_cast<void*>(&simScanEnd)),
    ledgerService(Service::makeDataFileName, reinterpret_cast<void*>(&simMakeDataFileName)),
    ledgerService(Service::copyField, reinterpret_cast<void*>(&simCopyField)),
    ledgerService(Service::roundAmount, reinterpret_cast<void*>(&simRoundAmount)),
    ledgerService(Service::todayDate, reinterpret_cast<void*>(&simTodayDate)),
    ledgerService(Service::compareDates, reinterpret_cast<void*>(&simCompareDates)),
    ledgerService(Service::addDays, reinterpret_cast<void*>(&simAddDays)),
    ledgerService(Service::formatDate, reinterpret_cast<void*>(&simFormatDate)),
    ledgerService(Service::memRealloc, reinterpret_cast<void*>(&simMemRealloc)),
    ledgerService(Service::memFree, reinterpret_cast<void*>(&simMemFree)),
};
SERVICE_TABLE_ROWS(ledgerTable);

}  // namespace

std::span<const ServiceDef> ledgerServices() { return ledgerTable; }
