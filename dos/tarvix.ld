/* TARVIX.COM: one segment that DOS loads at offset 100h, behind the PSP.
   Code, data and static buffers must fit in 54 KiB; the stack takes the
   rest of the segment, from its top down. */
ENTRY(_start)

/* Each section's pieces go by their alignment, the largest first, so
   that few bytes are left between them to align the next. */

/* The program segment prefix that DOS puts in front of the program. */
__psp = 0;

SECTIONS
{
  . = 0x100;
  .text : {
    KEEP(*(.startup))
    *(.text .text.*)
  }
  .rodata : { *(SORT_BY_ALIGNMENT(.rodata .rodata.*)) }
  .init_array : {
    __init_array_start = .;
    KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*) .init_array))
    KEEP(*(.ctors .ctors.*))
    __init_array_end = .;
  }
  .data : { *(SORT_BY_ALIGNMENT(.data .data.*)) }
  .bss (NOLOAD) : {
    __bss_start = .;
    *(SORT_BY_ALIGNMENT(.bss .bss.*) COMMON)
    . = ALIGN(2);
    __bss_end = .;
  }
  /* Nothing runs at the end but exit's flush of the streams. */
  .fini_array : { KEEP(*(.fini_array .fini_array.* .dtors .dtors.*)) }
  /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame*) }
}

/* The stack needs this much room above the static data. */
__stack_need = __bss_end + 8192;

/* The free memory that the program needs, in KiB, as MEM shows it, and as
   cmake/dosmemory.cmake reckons it from the map for the DOS package's
   README.TXT; the start-up names it where DOS gives the program less
   (dos/crt0.S). DOS takes the copy of the environment that it makes for
   the program, and the header of its block, from that memory first: 1 KiB
   is kept for them, and the stack has the rest above its need, so that
   the program runs in exactly that many KiB free, and not in one less. */
__memory_kib = (__stack_need + 1024 + 1023) / 1024;
__stack_limit = __memory_kib * 1024 - 1024;
ASSERT(__memory_kib < 100, "the start-up says the memory needed in two digits")

ASSERT(__bss_end - 0x100 <= 55296,
       "TARVIX.COM's code, data and static buffers pass 54 KiB")
ASSERT(SIZEOF(.fini_array) == 0, "static destructors would never run")
ASSERT(__stack_limit <= 0xfffe, "no room for the stack")
