/* The data linked right after the service thunks' storage in
   serviceNestingTest: as large as all the environments, so that a thunk
   writing past the storage's end writes here. */
#include "sim/win32/host/serviceWord.h"

    .data
    .globl _serviceNeighbour
_serviceNeighbour:
    .space SERVICE_DEPTH_LIMIT * X87_ENVIRONMENT_SIZE
    .globl _serviceNeighbourEnd
_serviceNeighbourEnd:
