#include "frame/processorState.h"

#if defined(_WIN32) && defined(__i386__)
#include <windows.h>

// The word hostCalls.S sets again after every host call: the same as the entries'.
extern "C" const std::uint16_t pluginFpuWord = pluginControlWord;

// Called by the system on the way to the host's handler (first pass: nothing
// to do) and again by its unwind, which a handler that goes on after the
// fault starts; the unwind is this entry's way out. ld gives the image no
// SafeSEH table and no NO_SEH flag, so the loader calls it
// (tests/pe/checkImports.py checks both).
extern "C" int __cdecl pluginFpuUnwind(void* record, void* registration, void*, void*) {
    auto* exception = static_cast<EXCEPTION_RECORD*>(record);
    if (exception->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND)) {
        auto* frame = reinterpret_cast<HostFpuFrame*>(static_cast<char*>(registration) -
                                                      offsetof(HostFpuFrame, unwind));
        leaveHostFpuFrame(*frame);
    }
    return ExceptionContinueSearch;
}
#endif
