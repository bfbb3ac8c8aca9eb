// The helpers that the compiler calls for 64-bit shifts, quotients and
// remainders on a 386 (products are in int64.cpp), as it calls them
// (-mregparm=3): a 64-bit value first in EDX:EAX, a shift's count in ECX,
// a divisor on the stack above the return address, low half first, left
// there for the caller to take away; the result in EDX:EAX. EBX, ESI, EDI
// and EBP are kept. Each is a section of its own, which the link drops
// where nothing calls it.

        .code16

// Shifts by 0 to 63 bits: the 386's shifts take the count modulo 32, and
// a count of 32 or more moves one half into the other.
        .section .text.__ashldi3, "ax"
        .globl  __ashldi3
__ashldi3:
        shldl   %cl, %eax, %edx
        shll    %cl, %eax
        testb   $32, %cl
        jz      1f
        movl    %eax, %edx
        xorl    %eax, %eax
1:      retl

        .section .text.__lshrdi3, "ax"
        .globl  __lshrdi3
__lshrdi3:
        shrdl   %cl, %edx, %eax
        shrl    %cl, %edx
        testb   $32, %cl
        jz      1f
        movl    %edx, %eax
        xorl    %edx, %edx
1:      retl

        .section .text.__ashrdi3, "ax"
        .globl  __ashrdi3
__ashrdi3:
        shrdl   %cl, %edx, %eax
        sarl    %cl, %edx
        testb   $32, %cl
        jz      1f
        movl    %edx, %eax
        sarl    $31, %edx
1:      retl

// Quotients and remainders of n by d (not 0), signed and unsigned, all
// four by one loop, rounded toward zero as C has them: a remainder takes
// the sign of n.
        .section .text.__divdi3, "ax"
        .globl  __udivdi3, __umoddi3, __divdi3, __moddi3
// CL: bit 0, the remainder is wanted; bit 1, n and d are signed.
__udivdi3:
        movb    $0, %cl
        jmp     .Lenter
__umoddi3:
        movb    $1, %cl
        jmp     .Lenter
__divdi3:
        movb    $2, %cl
        jmp     .Lenter
__moddi3:
        movb    $3, %cl
.Lenter:
        pushl   %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        movl    20(%esp), %ebx          // d, in EBP:EBX
        movl    24(%esp), %ebp
        // CH: the result is negative. Signed, n and d become their
        // magnitudes: a remainder is negative with n, a quotient where n
        // and d differ in sign.
        xorb    %ch, %ch
        testb   $2, %cl
        jz      .Lmagnitudes
        testl   %edx, %edx
        jns     1f
        negl    %edx
        negl    %eax
        sbbl    $0, %edx
        notb    %ch
1:      testl   %ebp, %ebp
        jns     .Lmagnitudes
        negl    %ebp
        negl    %ebx
        sbbl    $0, %ebp
        testb   $1, %cl
        jnz     .Lmagnitudes
        notb    %ch
.Lmagnitudes:
        pushw   %cx
        // One bit at a time: n is shifted out of EDX:EAX into the
        // remainder, EDI:ESI, and the quotient's bits shifted in behind
        // it. The remainder stays below 2^63 until the last bit comes in,
        // so that its shift carries nothing out.
        xorl    %esi, %esi
        xorl    %edi, %edi
        movw    $64, %cx
2:      shll    $1, %eax
        rcll    $1, %edx
        rcll    $1, %esi
        rcll    $1, %edi
        cmpl    %ebp, %edi
        jb      4f
        ja      3f
        cmpl    %ebx, %esi
        jb      4f
3:      subl    %ebx, %esi
        sbbl    %ebp, %edi
        incl    %eax
4:      loop    2b
        popw    %cx
        testb   $1, %cl
        jz      5f
        movl    %esi, %eax
        movl    %edi, %edx
5:      testb   %ch, %ch
        jz      6f
        negl    %edx
        negl    %eax
        sbbl    $0, %edx
6:      popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        retl
