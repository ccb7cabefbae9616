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
   (_serviceLeavesWord, not 0), and raises flags (_serviceRaises) where the
   word it returns with masks them; the host's code then holds both, and the
   checks expect them (_hostCodeWord, _hostCodeRaised).

   Register contract: EAX, ECX and EDX are used before the service runs; the
   service's EAX, EDX and x87 stack come back unchanged. */
    .data
    .p2align 2
    .globl _serviceTargets
_serviceTargets:
    .fill 64, 4, 0
    .globl _serviceDepth
_serviceDepth:
    .long 0
    .globl _serviceIndices
_serviceIndices:                /* k of the service running at each depth */
    .fill 64, 4, 0
callerReturns:
    .fill 64, 4, 0
callerEnvironments:
    .fill 64, 28, 0

    .text
    .p2align 4
    .globl _serviceThunks
_serviceThunks:
.irp k, 0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31,32,33,34,35,36,37,38,39,40,41,42,43,44,45,46,47,48,49,50,51,52,53,54,55,56,57,58,59,60,61,62,63
    pushl $\k
    jmp serviceWordCommon
    .p2align 4                  /* thunk k at _serviceThunks + 16 k */
.endr

serviceWordCommon:
    popl %eax                   /* k */
    movl _serviceDepth, %edx
    cmpl $64, %edx
    jae 9f
    movl %eax, _serviceIndices(,%edx,4)
    popl %ecx                   /* the caller's return address */
    movl %ecx, callerReturns(,%edx,4)
    imull $28, %edx, %ecx
    fnstenv callerEnvironments(%ecx)
    incl _serviceDepth
    /* The word the service is called under must be the host's: the first
       service called under another is kept for the check after the call
       into the plug-in (sim/win32/host/x87State.cpp). */
    movw callerEnvironments(%ecx), %cx
    orw $0x0040, %cx            /* bit 6 reads as set */
    andw $0x1F7F, %cx
    movw _hostCodeWord, %dx     /* the word the host's code holds now */
    orw $0x0040, %dx
    andw $0x1F7F, %dx
    cmpw %dx, %cx
    je 2f
    cmpl $0, _serviceWordBreaches
    jne 1f
    movw %cx, _serviceWordSeen
    movl %eax, _serviceWordIndex
1:
    incl _serviceWordBreaches
2:
    fnclex
    fldcw _hostWord
    call *_serviceTargets(,%eax,4)
    pushl %eax
    pushl %edx
    decl _serviceDepth
    movl _serviceDepth, %edx
    imull $28, %edx, %ecx
    subl $28, %esp
    fnstenv (%esp)              /* the stack as the service leaves it */
    movw callerEnvironments(%ecx), %ax  /* the caller's word ... */
    cmpw $0, _serviceLeavesWord
    je 3f
    movw _serviceLeavesWord, %ax        /* ... or the one the service's code keeps */
3:
    movw %ax, (%esp)
    andb _serviceRaises, %al    /* the flags the service's code raises, where that word masks them */
    orb %al, _hostCodeRaised
    orb callerEnvironments+4(%ecx), %al
    movb %al, 4(%esp)           /* and the caller's exception flags, SF and ES */
    fldenv (%esp)
    cmpw $0, _serviceLeavesWord
    je 4f
    fnstcw _hostCodeWord        /* as the unit holds it */
4:
    addl $28, %esp
    movl callerReturns(,%edx,4), %ecx
    popl %edx
    popl %eax
    jmp *%ecx
9:
    int3                        /* nested more than 64 deep: no host nests so */
