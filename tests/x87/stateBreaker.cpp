// A plug-in that gives the host's x87 state back changed: its load call sets
// 64-bit precision, clears the exception flags and leaves a value on the
// register stack. vantreo-sim must report it as a plug-in fault.
//
// Built with BREAK_IN_SERVICE it gives the state back whole, but calls a
// host service under its own word, as a plug-in that forgot to switch would.
// Built with BREAK_BY_FAULT it sets 64-bit precision and then faults, with
// nothing that gives the host's word back on the unwind.
#include <cstdint>

using HostCallback = void*(__cdecl*)(std::int32_t operation, std::uintptr_t argument);
using GetStateFlags = std::int32_t(__stdcall*)();

extern "C" std::int32_t __stdcall pluginEntry(HostCallback callback, char*) {
    static const std::uint16_t extendedWord = 0x037F;
#ifdef BREAK_IN_SERVICE
    std::uint16_t hostWord;
    __asm__ volatile("fnstcw %0\n\tfldcw %1" : "=m"(hostWord) : "m"(extendedWord));
    if (auto service = reinterpret_cast<GetStateFlags>(callback(2, 32300))) service();
    __asm__ volatile("fldcw %0" : : "m"(hostWord));
#elif defined(BREAK_BY_FAULT)
    (void)callback;
    __asm__ volatile("fldcw %0" : : "m"(extendedWord));
    return *static_cast<volatile std::int32_t*>(nullptr);
#else
    (void)callback;
    __asm__ volatile("fldcw %0\n\tfnclex\n\tfld1" : : "m"(extendedWord));
#endif
    return -1;
}
