// The x87 state as a host of the tests sets it before calling an entry and
// reads it afterwards. The tests' own image of fnstenv's record, so that what
// they check does not rest on the plug-in's.
#pragma once
#include <cstdint>

namespace testHost {

// Inexact: what a host's own arithmetic leaves set, masked under every word.
inline constexpr std::uint16_t hostFlags = 0x0020;

struct HostX87State {
    std::uint16_t control, unused0, status, unused1, tags, unused2;
    std::uint32_t rest[4];
};
static_assert(sizeof(HostX87State) == 28);

inline HostX87State readState() {
    HostX87State state;
    __asm__ volatile("fnstenv %0\n\tfldenv %0" : "=m"(state) : : "memory");
    return state;
}

// The state a host calls in: its word, its flags, an empty register stack;
// as the unit holds it (bit 6 of the word reads as set).
inline HostX87State setState(std::uint16_t word) {
    HostX87State state = readState();
    state.control = word;
    state.status = static_cast<std::uint16_t>((state.status & 0x3800) | hostFlags);
    state.tags = 0xFFFF;
    __asm__ volatile("fnclex\n\tfldenv %0" : : "m"(state) : "memory");
    return readState();
}

}  // namespace testHost
