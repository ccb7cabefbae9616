/*
 * Converts between PC key codes and the names dialog descriptions use for keys. One table of names
 * serves every direction. fromName looks a name up in it before trying a single character or a
 * number. namesListed prints the table in order, and nameOf searches it by code, falling back to
 * hexadecimal.
 */
#include "sim/core/keys.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace sim::pcKey {
namespace {

struct Named {
    const char* name;
    std::uint16_t code;
};
// In the order the options page lists them.
constexpr Named named[] = {
    {"down", down}, {"up", up},       {"pgdn", pageDown}, {"pgup", pageUp}, {"home", home},
    {"end", end},   {"left", left},   {"right", right},   {"tab", tab},     {"f1", f1},
    {"f2", 0x3C00}, {"f3", 0x3D00},   {"f4", 0x3E00},     {"f5", f5},       {"f6", 0x4000},
    {"f7", 0x4100}, {"f8", 0x4200},   {"f9", 0x4300},     {"f10", f10},     {"enter", enter},
    {"esc", escape},
};

// Scan codes of the letters on a PC keyboard, a to z.
constexpr std::uint8_t letterScanCodes[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                              0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                              0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

}  // namespace

// Only the low byte counts. Keys whose low byte is 0, such as F5, give 0, and so do bytes from
// 0x80 up.
char character(std::uint16_t code) {
    auto c = static_cast<unsigned char>(code & 0xFF);
    return c < 0x80 ? static_cast<char>(std::tolower(c)) : 0;
}

// Table names match in any case. Failing that, a single letter gets its scan code in the high byte
// and keeps its own case in the low byte. Any other printable character becomes its own code with
// a zero high byte, so "5" gives 0x0035 and is never read as a number.
std::optional<std::uint16_t> fromName(std::string_view name) {
    std::string lower;
    for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const Named& n : named)
        if (lower == n.name) return n.code;
    if (name.size() == 1) {
        char c = name[0];
        if (std::isalpha(static_cast<unsigned char>(c))) {
            int i = std::tolower(static_cast<unsigned char>(c)) - 'a';
            return static_cast<std::uint16_t>(letterScanCodes[i] << 8 | static_cast<unsigned char>(c));
        }
        if (std::isprint(static_cast<unsigned char>(c))) return static_cast<std::uint16_t>(c);
    }
    // strtoul with base 0 reads "0x3F00" as hex, a leading 0 as octal and other digits as decimal.
    // The whole name must be used, and the value must fit 16 bits.
    if (!name.empty() && std::isdigit(static_cast<unsigned char>(name[0]))) {
        char* rest = nullptr;
        unsigned long value = std::strtoul(lower.c_str(), &rest, 0);
        if (*rest == '\0' && value <= 0xFFFF) return static_cast<std::uint16_t>(value);
    }
    return std::nullopt;
}

// Drops f2 to f9 and joins f1 to f10 with " to ", which depends on f1 to f10 standing together and
// in order in the table.
std::string namesListed() {
    std::string list;
    for (const Named& n : named) {
        std::string_view name = n.name;
        bool middleF = name.size() >= 2 && name[0] == 'f' && name != "f1" && name != "f10";
        if (middleF) continue;
        if (!list.empty()) list += name == "f10" ? " to " : ", ";
        list += name;
    }
    return list;
}

// Takes the first table entry with this code. The hex form starts with a digit, so fromName reads
// it back.
std::string nameOf(std::uint16_t code) {
    for (const Named& n : named)
        if (n.code == code) return n.name;
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", code);
    return text;
}

}  // namespace sim::pcKey
