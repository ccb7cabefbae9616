// The entries' unwind handler: on a fault's unwind it ends the scans the
// entry left open and gives the host its x87 state back.
#include "frame/processorState.h"

#if defined(_WIN32) && defined(__i386__)
#include <windows.h>

// The word hostCalls.S sets again after every host call: the same as the entries'.
extern "C" const std::uint16_t pluginFpuWord = pluginControlWord;

namespace {

// A fault in the plug-in's own code left these scans open: the host is asked
// to end them while their states still lie in the stack, from this entry
// (still the innermost: inner entries have been unwound already) as its
// return would have. The fault's registers and flags are not the host's
// nor any longer the computation's: the unit starts afresh in the plug-in's
// word, so that the host calls find it as after any plug-in code.
void endEntryScans(HostFpuFrame& frame) {
    __asm__ volatile("fninit\n\tfldcw %0" : : "m"(pluginControlWord) : "memory");
    while (EntryScan* scan = frame.scans) {
        frame.scans = scan->earlier;  // ended once, even should the host fault in it
        scanEnd(scan->state);
    }
}

}  // namespace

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
        // A fault in host code (a host call is out) leaves the host to
        // itself: no host service is called while it unwinds.
        if (!frame->hostCallReturn) endEntryScans(*frame);
        leaveHostFpuFrame(*frame);
    }
    return ExceptionContinueSearch;
}
#endif
