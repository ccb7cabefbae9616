/*
 * Holds the process-wide list of registered services and the set of service numbers withheld for
 * the current session. hostCallback resolves the plug-in's request, by number or by name, to a
 * ServiceDef and hands back the address of that service's thunk, or 0. The withheld set is cleared
 * at each session reset, so withholdService must be called again for each session.
 */
#include "sim/win32/registry.h"

#include <cstring>
#include <set>
#include <vector>

#include "sim/win32/host.h"
#include "sim/win32/transcript.h"
#include "sim/win32/x87State.h"

namespace {

std::vector<ServiceDef>& services() {
    static std::vector<ServiceDef> all;
    return all;
}

std::set<std::uint16_t>& withheld() {
    static std::set<std::uint16_t> numbers;
    return numbers;
}

}  // namespace

void registerServices(const ServiceDef* defs, std::size_t count) {
    services().insert(services().end(), defs, defs + count);
}

void withholdService(std::uint16_t number) { withheld().insert(number); }

namespace {
SessionResetRegistration resetWithheld([] { withheld().clear(); });
}

const ServiceDef* findServiceDef(std::uint16_t number) {
    for (const auto& s : services())
        if (s.number == number) return &s;
    return nullptr;
}

const char* serviceName(std::size_t index) {
    // An index the list does not cover yields the placeholder "a service" instead of failing.
    return index < services().size() ? services()[index].decoratedName : "a service";
}

extern "C" std::uintptr_t __cdecl hostCallback(std::int32_t operation, std::uintptr_t argument) {
    const ServiceDef* found = nullptr;
    // Values below 0x10000 are taken as service numbers, anything else as the address of a
    // decorated name. Number lookup returns the first match, name lookup keeps the last.
    if (argument < 0x10000) {
        found = findServiceDef(static_cast<std::uint16_t>(argument));
    } else {
        const char* name = reinterpret_cast<const char*>(argument);
        for (const auto& s : services())
            if (std::strcmp(s.decoratedName, name) == 0) found = &s;
    }
    // The lookup still runs for other operations, so the transcript shows what was asked, but only
    // operation 2 returns an address.
    if (operation != 2) found = nullptr;
    if (found && withheld().count(found->number)) found = nullptr;
    // Each service runs under the host's x87 word, through its thunk.
    auto address = found ? reinterpret_cast<std::uintptr_t>(
                               serviceThunk(static_cast<std::size_t>(found - services().data()), found->address))
                         : 0;
    // The quoted argument string is only built when a transcript is being written.
    if (transcribing()) {
        std::string asked = argument < 0x10000 ? std::to_string(argument)
                                               : quoted(reinterpret_cast<const char*>(argument));
        transcript("callback %d %s -> %s", operation, asked.c_str(), found ? found->decoratedName : "0");
    }
    return address;
}
