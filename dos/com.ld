/* A DOS .COM program: one 64 KB segment, loaded at offset 100h after the
   program segment prefix. Code, constants and data come from the file; the
   zeroed data, the heap and the stack follow in memory. */
OUTPUT_FORMAT(binary)
ENTRY(_start)

STACK_BYTES = 4096;

SECTIONS
{
    . = 0x100;
    .text : {
        *(.text.start)
        *(.text .text.*)
    }
    .rodata : { *(.rodata .rodata.*) }
    .data : { *(.data .data.*) }
    .bss (NOLOAD) : {
        __bss_start = .;
        *(.bss .bss.* COMMON)
        . = ALIGN(4);
        __bss_end = .;
    }
    __heap_start = .;
    __heap_end = 0x10000 - STACK_BYTES;

    /* Nothing may need running before main: no constructors, no guards. */
    .init_array : { *(.init_array .init_array.* .ctors .ctors.*) }
    ASSERT(SIZEOF(.init_array) == 0, "a static constructor cannot run in this program")

    /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.fini_array*) *(.dtors*) }
}
ASSERT(__heap_start <= __heap_end, "the program does not fit its 64 KB segment")
