// The simulator's service thunks (sim/win32/host/serviceWord.S) nested as
// deep as they allow: every level gets its caller's x87 word back, and the
// thunks write nothing beyond their own storage. The data the linker puts
// right after that storage (serviceNesting/neighbour.S, linked after the
// thunks) must be as it was: thunk storage smaller than its nesting is
// overwritten past its end, which no word or return value shows.
#include <cstdint>
#include <cstring>

#include "sim/win32/host/serviceWord.h"
#include "tests/wine/check.h"

extern "C" {
// The thunks' cells, the simulator's own being in x87State.cpp: the host's
// word 0x027F, the word its code holds too.
ServiceWordCells serviceWordCells = {0, 0, 0, 0x027F, 0x027F, 0, 0, 0, 0};
extern unsigned char serviceNeighbour[];
extern unsigned char serviceNeighbourEnd[];
}

namespace {

constexpr unsigned char neighbourFill = 0x5A;
// What the thunks keep for each service and each level, in the order of
// serviceWord.S: targets, the running services, return addresses, the
// callers' environments.
constexpr std::size_t storageSize =
    SERVICE_THUNK_COUNT * 4 + SERVICE_DEPTH_LIMIT * (4 + 4 + X87_ENVIRONMENT_SIZE);

std::uint16_t controlWord() {
    std::uint16_t word;
    __asm__ volatile("fnstcw %0" : "=m"(word));
    return word;
}
void setControlWord(std::uint16_t word) { __asm__ volatile("fldcw %0" : : "m"(word)); }

// A word of each level's own: the rounding and precision bits vary (the
// exceptions stay masked).
std::uint16_t wordOfLevel(std::uint32_t level) {
    return static_cast<std::uint16_t>(0x007F | ((level & 0xF) << 8));
}

using Service = std::uint32_t(__cdecl*)(std::uint32_t);
Service thunk(std::uint32_t index) {
    return reinterpret_cast<Service>(serviceThunks + index % SERVICE_THUNK_COUNT * SERVICE_THUNK_SIZE);
}

std::uint32_t deepest;
std::uint32_t wordsLost;

// Each level calls the next service under a word of its own, until the
// limit, and finds its word back after the call.
extern "C" std::uint32_t __cdecl nestedService(std::uint32_t level) {
    std::uint32_t depth = serviceWordCells.depth;
    if (depth > deepest) deepest = depth;
    if (depth >= SERVICE_DEPTH_LIMIT) return level;
    std::uint16_t own = wordOfLevel(depth);
    setControlWord(own);
    std::uint32_t answer = thunk(depth)(level + 1);
    if ((controlWord() | 0x0040) != (own | 0x0040)) ++wordsLost;
    setControlWord(0x027F);
    return answer;
}

void testNestingToTheLimit() {
    for (std::uint32_t k = 0; k < SERVICE_THUNK_COUNT; ++k) serviceTargets[k] = reinterpret_cast<void*>(&nestedService);
    // Addresses as numbers: the storage is one block of the assembly's.
    auto storage = reinterpret_cast<std::uintptr_t>(serviceTargets);
    auto neighbour = reinterpret_cast<std::uintptr_t>(serviceNeighbour);
    // The neighbour lies right after the storage (the link's order), else
    // this test shows nothing.
    CHECK(neighbour > storage && neighbour <= storage + storageSize + 16,
          "serviceNesting/neighbour.S's data is not right after the thunks' storage (%zu bytes after its start)",
          static_cast<std::size_t>(neighbour - storage));
    std::memset(serviceNeighbour, neighbourFill, static_cast<std::size_t>(serviceNeighbourEnd - serviceNeighbour));
    setControlWord(0x027F);
    std::uint32_t answer = thunk(0)(0);
    CHECK(answer == SERVICE_DEPTH_LIMIT - 1, "the innermost level answered %u, not %u", answer,
          SERVICE_DEPTH_LIMIT - 1);
    CHECK(deepest == SERVICE_DEPTH_LIMIT, "nested %u deep, not %u", deepest, SERVICE_DEPTH_LIMIT);
    CHECK(serviceWordCells.depth == 0, "depth %u after the outermost return", serviceWordCells.depth);
    CHECK(wordsLost == 0, "%u levels lost their x87 word", wordsLost);
    CHECK(controlWord() == 0x027F, "the outermost caller's word is 0x%04X", controlWord());
    std::size_t changed = 0, first = 0;
    for (unsigned char* at = serviceNeighbour; at < serviceNeighbourEnd; ++at) {
        if (*at != neighbourFill && changed++ == 0) first = static_cast<std::size_t>(at - serviceNeighbour);
    }
    std::uintptr_t environments = storage + SERVICE_THUNK_COUNT * 4 + SERVICE_DEPTH_LIMIT * 8;
    CHECK(changed == 0, "%zu bytes after the thunks' storage overwritten, the first at +%zu: level %zu's environment",
          changed, first, static_cast<std::size_t>((neighbour + first - environments) / X87_ENVIRONMENT_SIZE + 1));
}

}  // namespace

int main() {
    testNestingToTheLimit();
    return checkSummary("serviceNestingTest");
}
