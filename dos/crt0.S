// Start-up of TARVIX.COM. DOS loads a .COM file at offset 100h of one
// segment, after the 256-byte program segment prefix (PSP), with CS, DS,
// ES and SS all naming that segment and SP at its top, and jumps to its
// first byte. Until the processor is known to be a 386, only 8086
// instructions run.

        .code16
        .section .startup, "ax"
        .globl _start
_start:
        cld

        // An 8086 or 80186 keeps FLAGS bits 12 to 15 set; an 80286 in
        // real mode keeps them clear; a 386 lets bits 12 to 14 change.
        pushf
        pop     %ax
        mov     %ax, %cx                // the flags as they were
        and     $0x0fff, %ax
        push    %ax
        popf
        pushf
        pop     %ax
        and     $0xf000, %ax
        cmp     $0xf000, %ax
        jne     1f
        // The refusal lies out of a short jump's reach, and the near form
        // of a conditional jump is the 386's own.
        jmp     .Lno386
1:
        mov     %cx, %ax
        or      $0x7000, %ax
        push    %ax
        popf
        pushf
        pop     %ax
        push    %cx
        popf
        test    $0x7000, %ax
        jnz     .Lcpuok
        // No flag moved: an 80286, unless a 386 memory manager or Windows
        // runs DOS in virtual-8086 mode and keeps the flags to itself; the
        // machine status word then shows protected mode, which no 80286
        // runs DOS programs in.
        smsw    %ax
        test    $1, %ax
        jnz     .Lcpuok
        jmp     .Lno386                 // as above: out of a short jump's reach
.Lcpuok:
__dos_cpuok:                            // named for tests/checkcpu.py

        // DOS 3.3 or later: critical errors that can be failed, create-new,
        // locks and commit.
        mov     $0x3000, %ax
        int     $0x21
        cmp     $3, %al
        jb      .Loldos
        ja      .Ldosok
        cmp     $30, %ah
        jb      .Loldos
.Ldosok:

        // Room for the stack above the static data, inside the memory
        // block that DOS gave the program: the word at PSP:2 names the
        // segment just past it. A block of less than 64 KiB ends below the
        // top of the segment, and not every DOS moves SP down to its end
        // (DOSBox leaves it at FFFEh): the stack then starts at the block's
        // end.
        mov     __psp + 2, %ax
        mov     %cs, %bx
        sub     %bx, %ax                // the block's size in paragraphs
        cmp     $0x1000, %ax
        jae     .Lstackset              // 64 KiB or more: SP is in it
        shl     $4, %ax                 // the block's end, as an offset
        cmp     %ax, %sp
        jbe     .Lstackset
        mov     %ax, %sp
.Lstackset:
        cmp     $__stack_limit, %sp
        jb      .Lnomemory

        // From here on 32-bit registers are in use. The compiled code
        // addresses its stack through ESP and EBP: their upper halves
        // must be zero.
        movzwl  %sp, %esp
        andl    $0xfffffff0, %esp
        xorl    %ebp, %ebp

        mov     $__bss_start, %di
        mov     $__bss_end, %cx
        sub     %di, %cx
        xor     %al, %al
        rep stosb

        mov     $0x2524, %ax            // int 24h: critical errors
        mov     $__dos_int24, %dx
        int     $0x21

        movl    $__init_array_start, %ebx
.Lconstruct:
        cmpl    $__init_array_end, %ebx
        jae     .Lconstructed
        calll   *(%ebx)
        addl    $4, %ebx
        jmp     .Lconstruct
.Lconstructed:

        // Arguments go in EAX, EDX and ECX (-mregparm=3).
        calll   __dos_args              // argc, with the vector in __dos_argv
        movl    $__dos_argv, %edx
        // int main(int, char **): built freestanding, it has a C++ name.
        calll   _Z4mainiPPc
        calll   exit                    // with main's status, in EAX

.Lno386:
        mov     $.Lno386text, %dx
        jmp     .Lrefuse
.Lnomemory:
        // The KiB needed, two digits, into the text.
        mov     $__memory_kib, %ax
        mov     $10, %bl
        div     %bl                     // AL the tens, AH the units
        add     $0x3030, %ax
        mov     %ax, .Lmemoryfigure
        mov     $.Lnomemorytext, %dx
        jmp     .Lrefuse
.Loldos:
        mov     $.Loldostext, %dx
        mov     %al, %bl                // DOS 1 knows no exit status
        mov     $0x09, %ah
        int     $0x21
        cmp     $2, %bl
        jae     .Lexit1
        int     $0x20
.Lrefuse:
        mov     $0x09, %ah
        int     $0x21
.Lexit1:
        mov     $0x4c01, %ax
        int     $0x21

.Lno386text:
        .ascii  "Tarvix needs a 386 or later.\r\n$"
.Loldostext:
        .ascii  "Tarvix needs DOS 3.3 or later.\r\n$"
.Lnomemorytext:
        .ascii  "Tarvix needs "
.Lmemoryfigure:
        .ascii  "00 KB free, as MEM shows it: unload a resident program.\r\n$"

// DOS calls this on a critical error (a disk that is write-protected or
// not ready, a read or write fault) with the error's number in the low
// byte of DI, on a stack of its own and with DS wherever it was. It keeps
// the error as a DOS error code for dos21 and answers "Fail", so that the
// call in progress fails instead of DOS asking the user.
        .globl  __dos_int24
__dos_int24:
        push    %ax
        mov     %di, %ax
        xor     %ah, %ah
        cmp     $0x0c, %al
        ja      1f
        add     $0x13, %al              // 0 to 0Ch are DOS errors 13h to 1Fh
        jmp     3f
1:      cmp     $0x0f, %al
        jne     2f
        mov     $0x22, %al              // invalid disk change
        jmp     3f
2:      mov     $0x1f, %al              // general failure
3:      mov     %ax, %cs:__dos_criterror
        pop     %ax
        mov     $3, %al                 // Fail
        iret

        .data
        .globl  __dos_criterror
        .p2align 1
__dos_criterror:
        .word   0xffff
