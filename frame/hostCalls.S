/* Host calls: the plug-in's way into host code, which runs under the host's
   own x87 state (frame/processorState.h says why).

   The plug-in's code calls service N as _hostCallN (frame/hostServices.h
   names them so). Each pushes the address of the service's entry in the
   service table and jumps to hostCallCommon; callHostHook(hook, code) does
   the same for the previous hook of the host's event chain, and
   callHostCallback(operation, service) for the host's callback.

   hostCallCommon, inside an entry (hostFpuFrame not null): keeps the plug-in's
   return address in the entry's frame, clears the plug-in's exception flags,
   sets the host's word and calls the target with the caller's arguments where
   the caller put them, so the target removes them or not as its convention
   says. Back from host code it keeps the host's word as that code left it and
   the exception flags that code raised, clears the flags, sets the plug-in's
   word again and returns to the plug-in's caller.

   The host's exception flags: flags that its word masks only record what its
   arithmetic met; they stay in the frame, host code starts with none, and
   what it raises is added to them (the host gets back the same flags as if
   its code had run under them). A flag that its word does not mask is an
   exception pending for the host's code: then the whole environment is
   loaded (fldenv), so that host code meets it as it would have, and the
   flags come back from the unit as host code left them. An x87 control
   instruction costs tens of nanoseconds (fldenv hundreds), so each is left
   out where it would change nothing: fnclex where no flag is set, fldcw where
   the host's word is the plug-in's. fldenv on every call made the switch
   cost about a tenth of the computation (bench/switchBench.cpp).
   Outside every entry, or while a host call of the same entry is still out
   (the binder's report asks the host for convertText), it only jumps to the
   target.

   Register contract: reached by a call from compiled code, cdecl or stdcall,
   with nothing passed in registers. EAX, ECX and EDX are used before the
   target runs; the target's EAX, EDX and x87 stack (roundAmount's double in
   ST(0)) come back unchanged, ECX does not; EBX (which the host keeps, as
   every callee does) holds the frame across host code. The return address lives in the
   frame while host code runs, so a debugger's backtrace from inside host
   code ends here. */
    .data
    .p2align 2
    .globl _hostFpuFrame
_hostFpuFrame:
    .long 0

    .text
    .p2align 4
/* The services the plug-in calls (frame/hostServices.h): a name declared
   there without its number here fails the link. */
.irp n, 52005,52006,52026,52028,52030,52034,52040,52128,52158,52161,52179,52249,52256,52267,52278,52279,52281,52311,21286,21287,30204,30908,31708,32008,32300,32408
    .globl _hostCall\n
_hostCall\n:
    pushl $_serviceEntry\n
    jmp hostCallCommon
.endr

/* callHostHook(hook, code), stdcall: the hook removes the code, this the hook. */
    .globl _callHostHook@8
_callHostHook@8:
    popl %ecx                   /* the caller's return address */
    popl %edx                   /* the hook */
    pushl %ecx
    pushl %edx
    jmp hostCallCommon

/* callHostCallback(operation, service), cdecl, as the callback itself. */
    .globl _callHostCallback
_callHostCallback:
    pushl _hostCallback
    jmp hostCallCommon

/* The stack: the target, the caller's return address, the caller's arguments. */
hostCallCommon:
    movl _hostFpuFrame, %eax
    testl %eax, %eax
    jz 1f
    cmpl $0, 28(%eax)           /* HostFpuFrame::hostCallReturn */
    jne 1f
    popl %ecx                   /* the target */
    popl 28(%eax)               /* the plug-in's return address, kept in the frame */
    movl %ebx, 36(%eax)         /* the caller's EBX, kept in the frame ... */
    movl %eax, %ebx             /* ... which EBX holds across host code */
    fnstsw %ax                  /* the plug-in's exception flags ... */
    testb $0x3F, %al
    jz 4f
    fnclex                      /* ... never reach host code */
4:
    movb (%ebx), %dl            /* the host's exception masks ... */
    notb %dl
    andb 4(%ebx), %dl           /* ... against its flags */
    testb $0x3F, %dl
    jnz 2f
    movw (%ebx), %dx            /* HostFpuFrame::host's word, unless it is the plug-in's */
    cmpw _pluginFpuWord, %dx
    je 3f
    fldcw (%ebx)
3:
    call *%ecx
    pushl %eax
    /* The frame is this entry's again, also where a nested entry was
       abandoned by a fault in host code and did not put it back. */
    movl %ebx, _hostFpuFrame
    fnstcw (%ebx)               /* the host's word as its code left it */
    fnstsw %ax
    testb %al, %al
    jz 5f
    orb %al, 4(%ebx)            /* and the exception flags it raised, SF and ES */
    fnclex
5:
    movw (%ebx), %ax
    cmpw _pluginFpuWord, %ax    /* frame/processorState.cpp */
    je 6f
    fldcw _pluginFpuWord
6:
    popl %eax
    pushl 28(%ebx)
    movl $0, 28(%ebx)
    movl 36(%ebx), %ebx
    ret
1:
    ret                         /* into the target, with the caller's return address on top */
2:
    fldenv (%ebx)               /* an exception pending for the host: its whole environment */
    movb $0, 4(%ebx)            /* the flags are the unit's now, and come back from it */
    jmp 3b
