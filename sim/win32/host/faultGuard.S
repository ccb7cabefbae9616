/* guardedInvoke(thunk, context, fault): calls thunk(context) with an exception
   registration of our own on the fs:0 chain. The registration record is
   {previous, handler, frame's ebp, fault record}; guardHandler finds the last
   two through the establisher frame. After an exception guardHandler unwinds
   to it through the system (RtlUnwind: every registration in between is
   called to unwind, as for a compiled __except) and guardUnwindTo continues
   at guardResume with esp at the registration and eax = 1. The x87 unit is
   left as the unwind left it: the host checks it as after any return. */
    .cfi_sections .debug_frame
    .text
    .p2align 4
    .globl _guardedInvoke
_guardedInvoke:
    .cfi_startproc
    pushl %ebp
    .cfi_adjust_cfa_offset 4
    movl %esp, %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    subl $4, %esp               /* the stack's alignment as before the call */
    pushl 16(%ebp)              /* fault record */
    pushl %ebp                  /* this frame's ebp */
    pushl $_guardHandler
    pushl %fs:0
    movl %esp, %fs:0
    pushl 12(%ebp)
    call *8(%ebp)
    xorl %eax, %eax
guardResume:
    movl -32(%ebp), %ecx        /* unlink the registration */
    movl %ecx, %fs:0
    leal -12(%ebp), %esp
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    .cfi_adjust_cfa_offset -4
    ret
    .cfi_endproc

/* guardUnwindTo(registration): never returns. */
    .globl _guardUnwindTo
_guardUnwindTo:
    movl 4(%esp), %eax
    movl 8(%eax), %ebp
    movl %eax, %esp
    cld
    movl $1, %eax
    jmp guardResume
