/* Null returns: what a host service's slot holds after the user ignored its
   absence. Register contract: each returns 0 in EAX and removes a fixed number
   of argument bytes; every other general register is left as the caller set
   it. nullReturns[k] removes 4*k bytes (k = 0..14); entry 0 also serves the
   services whose caller removes the arguments. nullReturnDouble12 is for a
   service that answers a double on the x87 stack: it leaves 0.0 there (one
   register pushed, as the service would) and removes 12 bytes. It runs under
   the host's state, which may hold an exception pending for the host's code
   (a flag its word does not mask): fldz would raise it here, in the plug-in.
   So the flags are set aside (fnstsw and fnclex do not wait), 0.0 is
   loaded, and the environment goes back with the caller's flags and the
   register pushed: still pending, for the host's code to meet. */
    .text
    .p2align 4
.irp k, 0,1,2,3,4,5,6,7,8,9,10,11,12,13,14
nullReturn\k:
    xorl %eax, %eax
    ret $(4*\k)
.endr

    .globl _nullReturnDouble12
_nullReturnDouble12:
    pushl %edx
    subl $28, %esp
    fnstsw %ax                  /* the caller's flags, pending or not */
    fnclex
    fldz
    fnstenv (%esp)              /* the unit with 0.0 pushed */
    movw 4(%esp), %dx
    andw $0x7F00, %dx           /* its stack top and condition codes */
    andw $0x80FF, %ax           /* the caller's flags, SF, ES and busy */
    orw %dx, %ax
    movw %ax, 4(%esp)
    fldenv (%esp)
    addl $28, %esp
    popl %edx
    xorl %eax, %eax
    ret $12

    .section .rdata,"dr"
    .p2align 2
    .globl _nullReturns
_nullReturns:
.irp k, 0,1,2,3,4,5,6,7,8,9,10,11,12,13,14
    .long nullReturn\k
.endr
