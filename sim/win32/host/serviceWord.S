/* Service thunks: what HostCallback hands out for each service, so that the
   service runs under the host's own x87 word, as the code of a host that
   relies on its word does: it sets the word on entry and gives the caller's
   word and exception flags back on return.

   Thunk k pushes k and jumps to serviceWordCommon, which keeps the caller's
   return address and x87 environment on a stack of its own (services nest:
   runDialog calls the plug-in, which calls services), clears the flags, sets
   the host's word, calls _serviceTargets[k] with the caller's arguments where
   the caller put them (so the service removes them or not as its convention
   says), then loads the caller's word and flags over the environment the
   service leaves (its answer may be on the x87 stack) and returns.
   Under --fpu-host-code (sim/win32/host/x87State.cpp) the service's code changes
   that state as real host code may: it returns with a word of its own
   (serviceWordCells.leavesWord, not 0), and raises flags (.raises) where the
   word it returns with masks them; the host's code then holds both, and the
   checks expect them (.hostCodeWord, .hostCodeRaised).

   Register contract: EAX, ECX and EDX are used before the service runs; the
   service's EAX, EDX and x87 stack come back unchanged.
   The numbers and the cells' offsets: serviceWord.h. */
#include "sim/win32/host/serviceWord.h"

#define CELL(name) _serviceWordCells+CELL_##name

    .data
    .p2align 2
    .globl _serviceTargets
_serviceTargets:
    .space SERVICE_THUNK_COUNT * 4
    .globl _serviceIndices
_serviceIndices:                /* k of the service running at each depth */
    .space SERVICE_DEPTH_LIMIT * 4
callerReturns:
    .space SERVICE_DEPTH_LIMIT * 4
callerEnvironments:
    .space SERVICE_DEPTH_LIMIT * X87_ENVIRONMENT_SIZE
callerEnvironmentsEnd:
/* An environment is written at depth x its size, up to the limit: storage
   any smaller is overwritten past its end (.fill clamps a size above 8).
   Checked by GNU as, which the cross tree always uses: clang 14's assembler
   cannot tell the distance of two labels around a .space at an .if (it
   refuses a clamped .fill itself, a warning made fatal). */
#ifndef __clang__
.if callerEnvironmentsEnd - callerEnvironments != SERVICE_DEPTH_LIMIT * X87_ENVIRONMENT_SIZE
    .error "serviceWord.S: the callers' environments need SERVICE_DEPTH_LIMIT x X87_ENVIRONMENT_SIZE bytes"
.endif
#endif

    .text
    .p2align 4
    .globl _serviceThunks
_serviceThunks:
    thunk = 0
.rept SERVICE_THUNK_COUNT
    pushl $thunk
    jmp serviceWordCommon
    thunk = thunk + 1
    /* Thunk k at _serviceThunks + SERVICE_THUNK_SIZE k: a longer one does
       not assemble (.org backwards). */
    .org _serviceThunks + thunk * SERVICE_THUNK_SIZE, 0xCC
.endr

serviceWordCommon:
    popl %eax                   /* k */
    movl CELL(DEPTH), %edx
    cmpl $SERVICE_DEPTH_LIMIT, %edx
    jae 9f
    movl %eax, _serviceIndices(,%edx,4)
    popl %ecx                   /* the caller's return address */
    movl %ecx, callerReturns(,%edx,4)
    imull $X87_ENVIRONMENT_SIZE, %edx, %ecx
    fnstenv callerEnvironments(%ecx)
    incl CELL(DEPTH)
    /* The word the service is called under must be the host's: the first
       service called under another is kept for the check after the call
       into the plug-in (sim/win32/host/x87State.cpp). */
    movw callerEnvironments(%ecx), %cx
    orw $0x0040, %cx            /* bit 6 reads as set */
    andw $0x1F7F, %cx
    movw CELL(HOST_CODE_WORD), %dx     /* the word the host's code holds now */
    orw $0x0040, %dx
    andw $0x1F7F, %dx
    cmpw %dx, %cx
    je 2f
    cmpl $0, CELL(BREACHES)
    jne 1f
    movw %cx, CELL(BREACH_WORD)
    movl %eax, CELL(BREACH_INDEX)
1:
    incl CELL(BREACHES)
2:
    fnclex
    fldcw CELL(HOST_WORD)
    call *_serviceTargets(,%eax,4)
    pushl %eax
    pushl %edx
    decl CELL(DEPTH)
    movl CELL(DEPTH), %edx
    imull $X87_ENVIRONMENT_SIZE, %edx, %ecx
    subl $X87_ENVIRONMENT_SIZE, %esp
    fnstenv (%esp)              /* the stack as the service leaves it */
    movw callerEnvironments(%ecx), %ax  /* the caller's word ... */
    cmpw $0, CELL(LEAVES_WORD)
    je 3f
    movw CELL(LEAVES_WORD), %ax        /* ... or the one the service's code keeps */
3:
    movw %ax, (%esp)
    andb CELL(RAISES), %al    /* the flags the service's code raises, where that word masks them */
    orb %al, CELL(HOST_CODE_RAISED)
    orb callerEnvironments+4(%ecx), %al
    movb %al, 4(%esp)           /* and the caller's exception flags, SF and ES */
    fldenv (%esp)
    cmpw $0, CELL(LEAVES_WORD)
    je 4f
    fnstcw CELL(HOST_CODE_WORD)        /* as the unit holds it */
4:
    addl $X87_ENVIRONMENT_SIZE, %esp
    movl callerReturns(,%edx,4), %ecx
    popl %edx
    popl %eax
    jmp *%ecx
9:
    int3                        /* nested deeper than SERVICE_DEPTH_LIMIT: no host nests so */
