// A plug-in that misuses the host's memory in its load call, in the way the
// value behind hookContext (--context N) chooses, for the simulator's
// verifier (--verify): each case touches one byte just outside a block or
// buffer the host handed it, or a byte of a block it gave back. Case 0 stays
// inside everything and touches the last byte of each: a verifier must let
// it pass.
#include <cstdint>

namespace {

using HostCallback = void*(__cdecl*)(std::int32_t operation, std::uintptr_t argument);
using MemRealloc = unsigned char*(__cdecl*)(void* block, std::uint32_t bytes);
using MemFree = void(__cdecl*)(void* block);
using OpenTable = unsigned char*(__stdcall*)(std::int32_t table);
using HookContext = std::int16_t*(__stdcall*)();

template <class Service>
Service service(HostCallback callback, std::uintptr_t number) {
    return reinterpret_cast<Service>(callback(2, number));
}

// Reads that the compiler must keep.
volatile std::uint32_t sink;
void touch(const volatile unsigned char* byte) { sink = sink + *byte; }

unsigned char* recordBuffer(unsigned char* handle) { return *reinterpret_cast<unsigned char**>(handle + 8); }

}  // namespace

extern "C" std::int32_t __stdcall pluginEntry(HostCallback callback, char* name) {
    if (!callback) return 0;
    auto memRealloc = service<MemRealloc>(callback, 21286);
    auto memFree = service<MemFree>(callback, 21287);
    auto openTable = service<OpenTable>(callback, 52256);
    std::int16_t* context = service<HookContext>(callback, 52267)();
    switch (*context) {
    case 0: {  // the last byte of each, nothing beyond
        unsigned char* block = memRealloc(nullptr, 100);
        block[99] = 1;
        block = memRealloc(block, 50);
        touch(block + 49);
        memFree(block);
        for (int i = 0; i < 17; ++i) name[i] = "'Dorvantelisken'"[i];
        unsigned char* handle = openTable(35);
        touch(handle + 11);
        touch(recordBuffer(handle) + 959);
        touch(recordBuffer(openTable(36)) + 766);
        touch(reinterpret_cast<unsigned char*>(context) + 1);
        return 0;
    }
    case 1:  // a write one byte past a block
        memRealloc(nullptr, 100)[100] = 1;
        break;
    case 2:  // a read one byte past a block
        touch(memRealloc(nullptr, 100) + 100);
        break;
    case 3: {  // a write into a freed block
        unsigned char* block = memRealloc(nullptr, 100);
        memFree(block);
        block[10] = 1;
        break;
    }
    case 4: {  // a read from the old place of a block that moved
        unsigned char* block = memRealloc(nullptr, 100);
        memRealloc(block, 200);
        touch(block);
        break;
    }
    case 5:  // a display name one byte too long
        name[17] = 0;
        break;
    case 6: {  // a walk over the counterparty record that does not stop at its end
        unsigned char* record = recordBuffer(openTable(35));
        for (int i = 0;; ++i) touch(record + i);
    }
    case 7:  // a field read past the table handle
        touch(openTable(36) + 12);
        break;
    case 8:  // the 16-bit context value read as 32 bits
        sink = *reinterpret_cast<volatile std::uint32_t*>(context);
        break;
    }
    return -1;
}
