// The C library's allocation functions, on a private heap of the plug-in's.
#include "runtime/heap.h"

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

HANDLE runtimeHeap;

HANDLE heap() {
    // The formatter may allocate before the load call starts the runtime (a
    // delay-load failure box, say), so the heap comes into being on first use.
    if (!runtimeHeap) runtimeHeap = HeapCreate(0, 0x10000, 0);
    return runtimeHeap;
}

}  // namespace

void openRuntimeHeap() { heap(); }

void closeRuntimeHeap() {
    if (runtimeHeap) HeapDestroy(runtimeHeap);
    runtimeHeap = nullptr;
}

extern "C" {

void* malloc(std::size_t size) { return HeapAlloc(heap(), 0, size ? size : 1); }

void free(void* block) {
    if (block && runtimeHeap) HeapFree(runtimeHeap, 0, block);
}

void* calloc(std::size_t count, std::size_t size) {
    if (size && count > SIZE_MAX / size) return nullptr;
    std::size_t bytes = count * size;
    return HeapAlloc(heap(), HEAP_ZERO_MEMORY, bytes ? bytes : 1);
}

void* realloc(void* block, std::size_t size) {
    if (!block) return malloc(size);
    if (!size) {
        free(block);
        return nullptr;
    }
    return HeapReAlloc(heap(), 0, block, size);
}

}  // extern "C"
