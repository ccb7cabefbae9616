// The page-heap verifier. Each piece has a reservation of its own: the pages
// that hold it, committed, then one page left reserved and never committed,
// so any access to it faults. The piece is placed at the end of its last
// committed page (no alignment slack: a one-byte overrun faults). Freeing
// decommits the pages at once and keeps the reservation, so the addresses
// stay inaccessible and are not handed out again until the freed pieces'
// reservations pass quarantineLimit; the oldest are then released.
#include "sim/win32/host/verifier.h"

#include <windows.h>

#include <cstdint>
#include <deque>
#include <iterator>
#include <map>

#include "sim/win32/host/console.h"
#include "sim/win32/host/session.h"
#include "sim/win32/host/transcript.h"

namespace {

struct Piece {
    std::uintptr_t base;   // the reservation's start
    std::size_t reserved;  // its bytes: the committed pages and the guard page
    std::uintptr_t start;  // the first byte handed out
    std::size_t bytes;
    std::string name;
    bool freed;
};

// Freed pieces' reservations, counted in the system's allocation granularity
// (64 KiB), that are kept before the oldest is released: a 32-bit process
// has 2 GiB of addresses, and a growing item block is freed at every step.
constexpr std::size_t quarantineLimit = 64u << 20;

struct Register {
    std::map<std::uintptr_t, Piece> pieces;  // by base, live and freed
    std::deque<std::uintptr_t> quarantine;   // bases of freed pieces, oldest first
    std::size_t quarantined = 0;             // their reservations' bytes
};

// Never destroyed: the ledger host gives its pieces back from its own
// destructor, which may run at exit after this file's statics are gone.
Register& live() {
    static Register* everything = new Register;
    return *everything;
}

const SYSTEM_INFO& system() {
    static SYSTEM_INFO info = [] {
        SYSTEM_INFO i;
        GetSystemInfo(&i);
        return i;
    }();
    return info;
}

std::size_t roundedUp(std::size_t bytes, std::size_t unit) { return (bytes + unit - 1) / unit * unit; }

void releaseOldest() {
    Register& r = live();
    std::uintptr_t base = r.quarantine.front();
    r.quarantine.pop_front();
    auto found = r.pieces.find(base);
    r.quarantined -= roundedUp(found->second.reserved, system().dwAllocationGranularity);
    VirtualFree(reinterpret_cast<void*>(base), 0, MEM_RELEASE);
    r.pieces.erase(found);
}

// The piece whose reservation holds the address, if any.
Piece* pieceAt(std::uintptr_t address) {
    auto after = live().pieces.upper_bound(address);
    if (after == live().pieces.begin()) return nullptr;
    Piece& piece = std::prev(after)->second;
    return address < piece.base + piece.reserved ? &piece : nullptr;
}

}  // namespace

const sim::MemorySource verifiedMemory{verifiedPiece, freeVerifiedPiece};

bool verifying() { return sessionRunning() && session().options.verify; }

void* verifiedPiece(std::size_t bytes, const std::string& name) {
    std::size_t page = system().dwPageSize;
    std::size_t committed = roundedUp(bytes, page);
    if (committed < bytes || committed + page < committed) return nullptr;
    std::size_t reserved = committed + page;
    void* base = VirtualAlloc(nullptr, reserved, MEM_RESERVE, PAGE_NOACCESS);
    // Out of addresses: the quarantine gives its reservations back first.
    while (!base && !live().quarantine.empty()) {
        releaseOldest();
        base = VirtualAlloc(nullptr, reserved, MEM_RESERVE, PAGE_NOACCESS);
    }
    if (!base) return nullptr;
    if (committed && !VirtualAlloc(base, committed, MEM_COMMIT, PAGE_READWRITE)) {
        VirtualFree(base, 0, MEM_RELEASE);
        return nullptr;
    }
    auto at = reinterpret_cast<std::uintptr_t>(base);
    std::uintptr_t start = at + committed - bytes;
    live().pieces[at] = Piece{at, reserved, start, bytes, name, false};
    return reinterpret_cast<void*>(start);
}

void freeVerifiedPiece(void* given) {
    Piece* piece = pieceAt(reinterpret_cast<std::uintptr_t>(given));
    if (!piece || piece->freed || piece->start != reinterpret_cast<std::uintptr_t>(given)) {
        // The ledger host gives back only what it was given: this is the simulator's own fault.
        complain("the verifier was given back %s, which it did not hand out", hexPointer(given).c_str());
        return;
    }
    std::size_t committed = piece->reserved - system().dwPageSize;
    if (committed) VirtualFree(reinterpret_cast<void*>(piece->base), committed, MEM_DECOMMIT);
    piece->freed = true;
    Register& r = live();
    r.quarantine.push_back(piece->base);
    r.quarantined += roundedUp(piece->reserved, system().dwAllocationGranularity);
    while (r.quarantined > quarantineLimit && r.quarantine.size() > 1) releaseOldest();
}

std::string verifiedPlace(const void* address) {
    auto at = reinterpret_cast<std::uintptr_t>(address);
    const Piece* piece = pieceAt(at);
    if (!piece) return {};
    std::string name = piece->name;
    if (piece->freed) name = name.rfind("the ", 0) == 0 ? "the freed " + name.substr(4) : "freed " + name;
    name += formatted(" (%lu bytes)", static_cast<unsigned long>(piece->bytes));
    std::uintptr_t end = piece->start + piece->bytes;
    if (at >= end) {
        auto past = static_cast<unsigned long>(at - end + 1);
        return formatted("%lu byte%s past %s", past, past == 1 ? "" : "s", name.c_str());
    }
    if (at < piece->start) {
        auto before = static_cast<unsigned long>(piece->start - at);
        return formatted("%lu byte%s before %s", before, before == 1 ? "" : "s", name.c_str());
    }
    return formatted("byte %lu of %s", static_cast<unsigned long>(at - piece->start), name.c_str());
}
