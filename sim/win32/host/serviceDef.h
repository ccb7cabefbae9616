// A row of a service table, and the check that the tables name each service
// once. Needed by the registry, which installs the tables, and by every
// group's table in services/. Portable: the unit tests build it natively.
#pragma once
#include <cstdint>
#include <span>
#include <string>

struct ServiceDef {
    std::uint16_t number;
    const char* decoratedName;  // lowerCamel, "@" and the bytes the service removes
    void* address;
};

// The first number or name given twice in the tables, in one line naming
// both rows; empty when each is given once. A second row would be shadowed
// by the first without a word.
std::string serviceTableClash(std::span<const std::span<const ServiceDef>> tables);
