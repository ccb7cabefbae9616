// HostCallback's answers from the installed service tables (registry.h).
#include "sim/win32/host/registry.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include "sim/win32/host/console.h"
#include "sim/win32/host/session.h"
#include "sim/win32/host/transcript.h"
#include "sim/win32/host/x87State.h"

namespace {

std::vector<ServiceDef>& services() {
    static std::vector<ServiceDef> all;
    return all;
}

// Searches the running session's --without numbers, so it needs a running session; a withheld
// number is answered as if it were not registered.
bool withheld(std::uint16_t number) {
    const auto& numbers = session().options.withheld;
    return std::find(numbers.begin(), numbers.end(), number) != numbers.end();
}

}  // namespace

// The whole set is checked before any row is appended, so refused tables leave the registry as it
// was; the rows keep the tables' order, and that order gives each service the index its thunk and
// serviceName use.
bool installServices(std::span<const std::span<const ServiceDef>> tables, std::string& error) {
    error = serviceTableClash(tables);
    if (!error.empty()) return false;
    for (auto table : tables) services().insert(services().end(), table.begin(), table.end());
    return true;
}

// An index past the registered rows gets the words "a service" instead of a name.
const char* serviceName(std::size_t index) {
    return index < services().size() ? services()[index].decoratedName : "a service";
}

extern "C" std::uintptr_t __cdecl hostCallback(std::int32_t operation, std::uintptr_t argument) {
    const ServiceDef* found = nullptr;
    for (const auto& s : services()) {
        // Below 0x10000 the argument is a service number and the first match ends the search;
        // otherwise it is the address of a NUL-terminated decorated name, compared against every
        // row.
        if (argument < 0x10000 ? s.number == argument
                               : std::strcmp(s.decoratedName, reinterpret_cast<const char*>(argument)) == 0) {
            found = &s;
            if (argument < 0x10000) break;
        }
    }
    // Only operation 2 is answered; any other operation still writes its transcript line, with "0"
    // as the answer.
    if (operation != 2) found = nullptr;
    if (found && withheld(found->number)) found = nullptr;
    // Each service runs under the host's x87 word, through its thunk.
    auto address = found ? reinterpret_cast<std::uintptr_t>(
                               serviceThunk(static_cast<std::size_t>(found - services().data()), found->address))
                         : 0;
    // For example, a request for number 7 that has no row writes "callback 2 7 -> 0".
    if (transcribing()) {
        std::string asked = argument < 0x10000 ? std::to_string(argument)
                                               : quoted(reinterpret_cast<const char*>(argument));
        transcript("callback %d %s -> %s", operation, asked.c_str(), found ? found->decoratedName : "0");
    }
    return address;
}

void serviceLine(const char* format, ...) {
    if (!transcribing()) return;
    va_list arguments;
    va_start(arguments, format);
    std::string line = vformatted(format, arguments);
    va_end(arguments);
    // With no registered service running, the line is written without a number in front.
    std::size_t index = innermostService();
    if (index < services().size()) transcript("%u %s", static_cast<unsigned>(services()[index].number), line.c_str());
    else transcript("%s", line.c_str());
}
