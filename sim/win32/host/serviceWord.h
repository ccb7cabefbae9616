/* The service thunks' numbers and cells, read by both sides: the thunks
   (serviceWord.S, which includes this file) and the C++ that sets the cells
   and hands the thunks out (x87State.cpp). One place for each number: the
   assembly checks its storage against them, the C++ pins the cells' offsets,
   and the build checks the service tables against the thunk count
   (checkServiceCount.py). */
#pragma once

/* One thunk for each registered service: more services than thunks do not
   build. */
#define SERVICE_THUNK_COUNT 64
#define SERVICE_THUNK_SIZE 16
/* How deep services may nest (runDialog calls the plug-in, which calls
   services...); the thunks keep the caller's return address and x87
   environment for each level. */
#define SERVICE_DEPTH_LIMIT 64
/* What fnstenv writes in 32-bit protected mode. */
#define X87_ENVIRONMENT_SIZE 28

/* Offsets in serviceWordCells, for the assembly. */
#define CELL_DEPTH 0
#define CELL_BREACHES 4
#define CELL_BREACH_INDEX 8
#define CELL_HOST_WORD 12
#define CELL_HOST_CODE_WORD 14
#define CELL_LEAVES_WORD 16
#define CELL_BREACH_WORD 18
#define CELL_RAISES 20
#define CELL_HOST_CODE_RAISED 21

#ifndef __ASSEMBLER__
#include <cstddef>
#include <cstdint>

/* The cells the thunks read and write: the running session's --fpu-control
   and --fpu-host-code, the host code's state, the nesting, and the first
   service called under another word. */
struct ServiceWordCells {
    std::uint32_t depth;        /* services running now, nested */
    std::uint32_t breaches;     /* services called under a word not the host's since the last check */
    std::uint32_t breachIndex;  /* ... the first of them */
    std::uint16_t hostWord;     /* --fpu-control */
    std::uint16_t hostCodeWord; /* the word the host's code holds now (the services are called under it) */
    std::uint16_t leavesWord;   /* --fpu-host-code: the word the services' code returns with (0: the caller's) */
    std::uint16_t breachWord;   /* the word the first breach was called under */
    std::uint8_t raises;        /* --fpu-host-code: the flags its services raise, where that word masks them */
    std::uint8_t hostCodeRaised; /* the flags its services raised in the innermost call into the plug-in */
};
static_assert(offsetof(ServiceWordCells, depth) == CELL_DEPTH);
static_assert(offsetof(ServiceWordCells, breaches) == CELL_BREACHES);
static_assert(offsetof(ServiceWordCells, breachIndex) == CELL_BREACH_INDEX);
static_assert(offsetof(ServiceWordCells, hostWord) == CELL_HOST_WORD);
static_assert(offsetof(ServiceWordCells, hostCodeWord) == CELL_HOST_CODE_WORD);
static_assert(offsetof(ServiceWordCells, leavesWord) == CELL_LEAVES_WORD);
static_assert(offsetof(ServiceWordCells, breachWord) == CELL_BREACH_WORD);
static_assert(offsetof(ServiceWordCells, raises) == CELL_RAISES);
static_assert(offsetof(ServiceWordCells, hostCodeRaised) == CELL_HOST_CODE_RAISED);

extern "C" {
extern ServiceWordCells serviceWordCells;
/* The thunks' own storage (serviceWord.S): the service each thunk runs, the
   thunks themselves, and the service running at each depth. */
extern void* serviceTargets[SERVICE_THUNK_COUNT];
extern unsigned char serviceThunks[SERVICE_THUNK_COUNT * SERVICE_THUNK_SIZE];
extern std::uint32_t serviceIndices[SERVICE_DEPTH_LIMIT];
}
#endif
