// unsigned __dos_int21(dosregs *r): loads AX, BX, CX, DX, SI and DI from
// *r, calls int 21h, stores the six registers back and returns the carry
// flag (1 when DOS reports an error). Called from 32-bit compiled code,
// with r in EAX (-mregparm=3).

        .code16
        .text
        .globl  __dos_int21
__dos_int21:
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        pushl   %ebp
        movl    %eax, %ebp              // r
        movw    0(%ebp), %ax
        movw    2(%ebp), %bx
        movw    4(%ebp), %cx
        movw    6(%ebp), %dx
        movw    8(%ebp), %si
        movw    10(%ebp), %di
        pushl   %ebp
        clc
        int     $0x21
        popl    %ebp
        movw    %ax, 0(%ebp)
        movw    %bx, 2(%ebp)
        movw    %cx, 4(%ebp)
        movw    %dx, 6(%ebp)
        movw    %si, 8(%ebp)
        movw    %di, 10(%ebp)
        sbbl    %eax, %eax
        negl    %eax
        popl    %ebp
        popl    %edi
        popl    %esi
        popl    %ebx
        retl
