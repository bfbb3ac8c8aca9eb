// DOSFAULT.COM: a resident test helper that makes the program run after
// it meet, once, what DOS does on a Ctrl-Break or a critical error, at an
// exact point: the nth write (or read) of a file handle above the standard
// five. The end-to-end tests run it before TARVIX.COM.
//
//   DOSFAULT kind op n
//   DOSFAULT M n
//
// kind: B  Ctrl-Break: int 23h, as DOS calls it, before the call goes on
//       C  Ctrl-C typed: the key (03h) put into the BIOS keyboard buffer,
//          as the keyboard's interrupt puts it, and the call goes on
//       K  Ctrl-Break typed: the BIOS's mark for it (0000h) put into the
//          keyboard buffer and int 1Bh called, as the keyboard's interrupt
//          does, and the call goes on
//       W  the disk is write-protected: int 24h, and the call fails
//       N  the drive is not ready: int 24h, and the call fails
//       F  the disk is full: the call reports that it wrote nothing
//       L  SHARE, with the file locked by another program: locks (int 21h
//          function 5Ch) fail with "lock violation" until the nth, which
//          is granted, as is every unlock; op is L
//       M  little memory: stays resident with all the memory it was given
//          but n KiB, so that the next program gets at most those n KiB
// op:   W  int 21h function 40h (write), R function 3Fh (read)
// n:    1 to 65535 (M: 1 to 500)
//
// A critical error is offered with Fail, Retry and Ignore allowed, as DOS
// offers it on a data write; an answer of Fail makes the call fail with
// error 53h, as DOS does, and any other answer is taken as Ignore: the
// call then reports success without having done anything, which a test
// sees as a damaged file.

        .code16
        .section .startup, "ax"
        .globl  _start
_start:
        jmp     install

old21:  .long   0
count:  .word   0
kind:   .byte   0
function: .byte 0x40
errorflags: .byte 0x3f                  // data area, write, all answers allowed
errorcode: .word 0

hook21:
        cmpb    $'L', %cs:kind
        je      locks
        cmpb    %cs:function, %ah
        jne     chain
        cmp     $5, %bx
        jb      chain
        decw    %cs:count
        jnz     chain
        cmpb    $'F', %cs:kind
        je      full
        cmpb    $'C', %cs:kind
        je      typed
        cmpb    $'K', %cs:kind
        je      typed
        cmpb    $'B', %cs:kind
        jne     critical
        int     $0x23                   // returns when the program goes on
chain:
        ljmp    *%cs:old21

typed:
        push    %ax
        push    %cx
        mov     $0x0500, %ax            // store a key in the keyboard buffer
        mov     $0x2e03, %cx            // Ctrl-C: scan code 2Eh, 03h
        cmpb    $'K', %cs:kind
        jne     1f
        xor     %cx, %cx
1:      int     $0x16
        cmpb    $'K', %cs:kind
        jne     2f
        int     $0x1b
2:      pop     %cx
        pop     %ax
        jmp     chain

critical:
        push    %bp
        push    %si
        push    %di
        push    %ax
        mov     %cs:errorcode, %di
        mov     %cs:errorflags, %ah
        mov     $2, %al                 // drive C:
        xor     %si, %si
        mov     %cs, %bp
        int     $0x24
        cmp     $3, %al
        pop     %ax
        pop     %di
        pop     %si
        pop     %bp
        push    %bp
        mov     %sp, %bp
        jne     ignored
        orw     $1, 6(%bp)              // carry in the caller's flags
        mov     $0x53, %ax              // fail on int 24h
        pop     %bp
        iret
ignored:
        andw    $0xfffe, 6(%bp)
        mov     %cx, %ax                // "all bytes done"
        pop     %bp
        iret

full:
        push    %bp
        mov     %sp, %bp
        andw    $0xfffe, 6(%bp)
        xor     %ax, %ax                // no byte written, and no error
        pop     %bp
        iret

locks:
        cmp     $0x5c, %ah
        jne     chain
        test    %al, %al
        jnz     granted                 // an unlock
        cmpw    $1, %cs:count
        jbe     granted
        decw    %cs:count
        push    %bp
        mov     %sp, %bp
        orw     $1, 6(%bp)
        mov     $0x21, %ax              // lock violation
        pop     %bp
        iret
granted:
        push    %bp
        mov     %sp, %bp
        andw    $0xfffe, 6(%bp)
        pop     %bp
        iret

// What stays resident ends here.
install:
        mov     $0x81, %si
        call    blanks
        lodsb
        mov     %al, kind
        cmp     $'M', %al
        je      memory
        movw    $0, errorcode
        cmp     $'N', %al
        jne     1f
        movw    $2, errorcode
1:      call    blanks
        lodsb
        cmp     $'R', %al
        jne     2f
        movb    $0x3f, function
        movb    $0x3e, errorflags       // a read
2:      call    blanks
        call    number
        mov     %bx, count

        mov     $0x3521, %ax
        int     $0x21
        mov     %bx, old21
        mov     %es, old21 + 2
        push    %ds
        pop     %es
        mov     $0x2521, %ax
        mov     $hook21, %dx
        int     $0x21

        mov     $install + 15, %dx
        shr     $4, %dx
        mov     $0x3100, %ax            // stay resident
        int     $0x21

// Keeps what DOS gave this program but n KiB, the paragraphs from its PSP
// to the segment that the word at PSP:2 names, and hands the rest back.
memory:
        call    blanks
        call    number
        mov     2, %dx
        mov     %cs, %ax
        sub     %ax, %dx                // the paragraphs it was given
        shl     $6, %bx                 // n KiB in paragraphs
        inc     %bx                     // and the free block's header
        sub     %bx, %dx
        mov     $0x3100, %ax
        int     $0x21

blanks:
        cmpb    $' ', (%si)
        jne     5f
        inc     %si
        jmp     blanks
5:      ret

// Reads a decimal number at SI into BX.
number:
        xor     %bx, %bx
3:      lodsb
        sub     $'0', %al
        cmp     $9, %al
        ja      4f
        xor     %ah, %ah
        imul    $10, %bx, %bx
        add     %ax, %bx
        jmp     3b
4:      ret
