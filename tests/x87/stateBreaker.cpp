// A plug-in that gives the host's x87 state back changed: its load call sets
// 64-bit precision, clears the exception flags and leaves a value on the
// register stack. vantreo-sim must report it as a plug-in fault.
#include <cstdint>

extern "C" std::int32_t __stdcall pluginEntry(void*, char*) {
    static const std::uint16_t extendedWord = 0x037F;
    __asm__ volatile("fldcw %0\n\tfnclex\n\tfld1" : : "m"(extendedWord));
    return -1;
}
