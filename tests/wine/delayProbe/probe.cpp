// A module that uses the plug-in's delay-load hook and helper with delay
// imports of its own, so the tests reach branches that korvandilek.dll's fixed
// import list never takes (a name KERNEL32 lacks, USER32 and GDI32 functions
// a host may replace, a library name in another letter case).
#include "binding/binding.h"

extern "C" {
HostCallback hostCallback;  // set by the test, as the load call would

// The probe has no entries and no x87 switch: the callback is called as it is.
std::uintptr_t __cdecl callHostCallback(std::int32_t operation, std::uintptr_t service) {
    return hostCallback(operation, service);
}
}
