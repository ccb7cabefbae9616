// The service tables' check: each number and each name once (serviceDef.h).
#include "sim/win32/host/serviceDef.h"

#include <cstring>
#include <vector>

namespace {

// For example, a row numbered 12 with the name "_f@4" is shown as {12, "_f@4"}.
std::string rowShown(const ServiceDef& row) {
    return "{" + std::to_string(row.number) + ", \"" + row.decoratedName + "\"}";
}

}  // namespace

// Each row is compared with every row before it, across all the tables. The number is compared
// first, so a row that repeats both the number and the name is reported as a number clash. Only
// the first clash is returned.
std::string serviceTableClash(std::span<const std::span<const ServiceDef>> tables) {
    std::vector<const ServiceDef*> seen;
    for (auto table : tables) {
        for (const ServiceDef& row : table) {
            for (const ServiceDef* earlier : seen) {
                const char* what = earlier->number == row.number                               ? "number"
                                   : std::strcmp(earlier->decoratedName, row.decoratedName) == 0 ? "name"
                                                                                                 : nullptr;
                if (what)
                    return "the host's service tables give a service " + std::string(what) + " twice: " +
                           rowShown(*earlier) + " and " + rowShown(row);
            }
            seen.push_back(&row);
        }
    }
    return {};
}
