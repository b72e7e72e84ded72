/* FLOOR.COM: the least work a DOS program can do for what the editor does
   on the screen, measured beside it by bench/dos_bench.py. All in 640 x 480
   16-colour graphics (mode 12h), writing through the VGA's set/reset so that
   every byte written puts one colour in all four planes.

     FLOOR W      the mode set, the whole screen in colour 9, then a wait for
                  a key; the benchmark's "ready" mark before a program starts
     FLOOR F N    the mode set, then N fills of the whole screen with
                  `rep stosw`, colours 1 and 2 in turn; then a wait for a key
     FLOOR A N    the same with N byte-wide fills of the editor's area,
                  x 300-493 and y 100-378: the edge bytes of the rows
                  through the bit mask, the 23 bytes between them with
                  `rep stosb`
     FLOOR C      the mode set, then the mouse read in a loop; each press of
                  the left button paints the 8 x 9 block at the pointer (the
                  whole byte it is in, four rows up and down), in colours 15
                  and 14 in turn; a key ends it
     FLOOR P      the same with the driver's pointer shown, and hidden while
                  each block is painted, each hide and show preceded by the
                  pointer's shape defined (service 9), as the editor hides
                  and shows its pointer; the block is 32 pixels right of the
                  pointer, which would cover it

   Nothing is drawn after the last fill, so that the screen stays still while
   the benchmark waits for it to settle. */
    .code16
    .text
    .globl _start
_start:
    cld
    movw $0x12, %ax
    int $0x10
    movw $0xA000, %ax
    movw %ax, %es
    /* The command tail: its length at 80h, the text from 81h. */
    movw $0x81, %si
    movzbw 0x80, %cx
    addw %si, %cx
    call skip_blanks
    cmpw %cx, %si
    jae usage
    lodsb
    orb $0x20, %al
    movb %al, %bl
    call skip_blanks
    call read_number
    cmpb $'w', %bl
    je mark
    cmpb $'f', %bl
    je fill_screen
    cmpb $'a', %bl
    je fill_area
    cmpb $'c', %bl
    je click
    cmpb $'p', %bl
    jne usage
    movb $1, click_pointer
    jmp click
usage:
    movw $0x0003, %ax
    int $0x10
    movw $usage_text, %dx
    movb $0x09, %ah
    int $0x21
    movw $0x4C02, %ax
    int $0x21

/* si -> the first byte at or after si that is not a blank, up to cx. */
skip_blanks:
    cmpw %cx, %si
    jae 1f
    cmpb $' ', (%si)
    je 2f
    cmpb $'\t', (%si)
    jne 1f
2:  incw %si
    jmp skip_blanks
1:  ret

/* dx = the decimal number at si (0 if none). */
read_number:
    xorw %dx, %dx
1:  cmpw %cx, %si
    jae 2f
    movb (%si), %al
    subb $'0', %al
    cmpb $9, %al
    ja 2f
    incw %si
    movzbw %al, %ax
    imulw $10, %dx
    addw %ax, %dx
    jmp 1b
2:  ret

/* The colour al through set/reset into every plane, all bits of each byte. */
set_colour:
    pushw %dx
    movb %al, %ah
    xorb %al, %al
    movw $0x3CE, %dx
    outw %ax, %dx           /* set/reset = colour */
    movw $0x0F01, %ax
    outw %ax, %dx           /* set/reset in all four planes */
    movw $0xFF08, %ax
    outw %ax, %dx           /* bit mask: every bit */
    movw $0x3C4, %dx
    movw $0x0F02, %ax
    outw %ax, %dx           /* map mask: every plane */
    popw %dx
    ret

/* Waits for a key and ends, leaving the screen as it is. */
wait_key_and_end:
    xorb %ah, %ah
    int $0x16
    movw $0x4C00, %ax
    int $0x21

mark:
    movb $9, %al
    call set_colour
    xorw %di, %di
    movw $19200, %cx
    rep stosw
    jmp wait_key_and_end

fill_screen:
    movb $1, %bl
1:  testw %dx, %dx
    jz wait_key_and_end
    movb %bl, %al
    call set_colour
    xorw %di, %di
    movw $19200, %cx
    rep stosw
    xorb $3, %bl
    decw %dx
    jmp 1b

fill_area:
    movb $1, %bl
1:  testw %dx, %dx
    jz wait_key_and_end
    movb %bl, %al
    call set_colour
    pushw %dx
    movw $0x3CE, %dx
    /* Each part of the rows under its own bit mask, so that the bit mask is
       set three times per fill, not three times per row: a port write costs
       the emulator's fixed I/O delay. */
    movw $0x0F08, %ax       /* x 300-303: the low four bits of byte 37 */
    outw %ax, %dx
    movw $100 * 80 + 37, %di
    call edge_column
    movw $0xFC08, %ax       /* x 488-493: the high six bits of byte 61 */
    outw %ax, %dx
    movw $100 * 80 + 61, %di
    call edge_column
    movw $0xFF08, %ax
    outw %ax, %dx
    movw $100 * 80 + 38, %di
    movw $279, %bp
2:  movw $23, %cx           /* x 304-487: bytes 38 to 60 */
    rep stosb
    addw $80 - 23, %di
    decw %bp
    jnz 2b
    popw %dx
    xorb $3, %bl
    decw %dx
    jmp 1b

/* The byte at di in each of the area's 279 rows, through the bit mask: a
   read loads the latches with the bits that stay. */
edge_column:
    movw $279, %bp
1:  movb %es:(%di), %al
    movb %al, %es:(%di)
    addw $80, %di
    decw %bp
    jnz 1b
    ret

click:
    xorw %ax, %ax
    int $0x33               /* the driver reset; its pointer hidden */
    movw $1, %ax
    call pointer_service    /* FLOOR P: shown */
    movb $15, %bl
    xorb %bh, %bh           /* the buttons at the last look */
1:  movb $0x01, %ah
    int $0x16
    jnz 3f
    pushw %bx
    movw $3, %ax
    int $0x33
    movw %bx, %ax
    popw %bx
    andb $1, %al
    movb %bh, %ah
    movb %al, %bh
    notb %ah
    andb %ah, %al
    jz 1b
    /* A press: the byte at (cx, dx) and the rows four up and down. */
    movw $2, %ax
    call pointer_service    /* FLOOR P: hidden, the block clear of it */
    movb %bl, %al
    call set_colour
    subw $4, %dx
    jns 2f
    xorw %dx, %dx
2:  imulw $80, %dx, %di
    shrw $3, %cx
    addw %cx, %di
    movw $9, %cx
2:  cmpw $80 * 480, %di
    jae 2f
    movb $0xFF, %es:(%di)
    addw $80, %di
    loop 2b
2:  xorb $1, %bl
    movw $1, %ax
    call pointer_service    /* FLOOR P: shown again */
    jmp 1b
3:  xorb %ah, %ah
    int $0x16
    movw $0x4C00, %ax
    int $0x21

#include "floor_pointer.inc"

usage_text:
    .ascii "usage: FLOOR W | F count | A count | C | P\r\n$"
