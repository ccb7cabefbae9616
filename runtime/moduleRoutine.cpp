// The runtime's start and end: the heap, the static initialisers, and the
// routines registered with atexit, run at the end.
#include <windows.h>

#include <cstddef>
#include <cstdlib>

#include "runtime/heap.h"
#include "runtime/runtime.h"

namespace {

using ExitRoutine = void (*)();
constexpr int maxExitRoutines = 32;

// Whether the runtime runs, and what its end will call, latest first.
struct RuntimeLife {
    bool started;
    ExitRoutine exitRoutines[maxExitRoutines];
    int exitRoutineCount;
};
RuntimeLife life;

}  // namespace

// The linker script places these around the .ctors sections: a -1 marker,
// the constructors, a terminating 0.
extern "C" void (*__CTOR_LIST__[])();

BOOL runtimeModuleRoutine(HMODULE, DWORD reason, void*) {
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        if (life.started) return TRUE;  // a repeated start keeps the running runtime
        openRuntimeHeap();
        life.started = true;
        {
            // Count, then run in reverse order of the list, as GCC's own
            // __do_global_ctors does.
            std::size_t count = 0;
            while (__CTOR_LIST__[count + 1]) ++count;
            for (std::size_t i = count; i >= 1; --i) __CTOR_LIST__[i]();
        }
        return TRUE;
    case DLL_PROCESS_DETACH:
        if (!life.started) return FALSE;
        while (life.exitRoutineCount > 0) life.exitRoutines[--life.exitRoutineCount]();
        closeRuntimeHeap();
        life.started = false;
        return TRUE;
    default:
        return TRUE;
    }
}

extern "C" int atexit(void (*routine)()) {
    if (life.exitRoutineCount == maxExitRoutines) return -1;
    life.exitRoutines[life.exitRoutineCount++] = routine;
    return 0;
}
