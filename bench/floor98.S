/* FLOOR98.COM: the floor programs of FLOOR.COM for the PC-9801's 640 x 400
   graphics in 16 colours (four planes at A800h, B000h, B800h and E000h, one
   bit of the colour each, written directly), with the same commands:

     FLOOR98 W      the graphics set up, the whole screen in colour 9, then
                    a wait for a key; the benchmark's "ready" mark
     FLOOR98 F N    the set-up, then N fills of the whole screen, each plane
                    with `rep stosw`, colours 1 and 2 in turn; a wait for a key
     FLOOR98 A N    the same with N byte-wide fills of the editor's area,
                    x 300-493 and y 100-378: in each plane the edge bytes of
                    the rows read, merged and written, the 23 bytes between
                    them with `rep stosb`
     FLOOR98 C      the set-up, then the mouse read (INT 33h service 3) in a
                    loop over a black screen; each press of the left button
                    paints the 8 x 9 block at the pointer (the whole byte it is in, four rows
                    up and down) in colours 15 and 14 in turn; a key ends it
     FLOOR98 P      the same with the driver's pointer shown, and hidden
                    while each block is painted, each hide and show preceded
                    by the pointer's shape defined (service 9), as the
                    editor hides and shows its pointer; the block is 32
                    pixels right of the pointer, which would cover it

   The set-up: the 640 x 400 colour area, the 16-colour analog palette with
   the VGA's default colours, page 0 shown and drawn, the text layer hidden,
   the graphics shown; the screen is left as it was (the mark of FLOOR98 W
   before), so that the first frame after it is the program's own work.
   Nothing is drawn after the last fill, so that the
   screen stays still while the benchmark waits for it to settle. */
    .code16
    .text
    .globl _start
_start:
    cld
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
    pushw %dx
    pushw %bx
    call screen_set_up
    popw %bx
    popw %dx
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

screen_set_up:
    movb $0x42, %ah
    movb $0xC0, %ch         /* 640 x 400, colour */
    int $0x18
    movb $1, %al
    outb %al, $0x6A         /* 16 colours from the analog palette */
    xorb %al, %al
    outb %al, $0xA4         /* page 0 shown */
    outb %al, $0xA6         /* page 0 drawn */
    movw $palette, %si
    xorb %bl, %bl
1:  movb %bl, %al
    outb %al, $0xA8
    lodsb
    outb %al, $0xAA         /* green */
    lodsb
    outb %al, $0xAC         /* red */
    lodsb
    outb %al, $0xAE         /* blue */
    incb %bl
    cmpb $16, %bl
    jb 1b
    movb $0x0D, %ah         /* text layer hidden */
    int $0x18
    movb $0x40, %ah         /* graphics shown */
    int $0x18
    ret

/* es = the segment of plane bp (0-3). */
plane_segment:
    pushw %bx
    movw %bp, %bx
    shlw $1, %bx
    movw segments(%bx), %bx
    movw %bx, %es
    popw %bx
    ret

/* ax = 0FFFFh if colour bl has the bit of plane bp, else 0. */
plane_value:
    pushw %cx
    movw %bp, %cx
    movb %bl, %al
    shrb %cl, %al
    andw $1, %ax
    negw %ax
    popw %cx
    ret

/* The whole screen in colour bl. */
screen_in_colour:
    xorw %bp, %bp
1:  call plane_segment
    call plane_value
    xorw %di, %di
    movw $16000, %cx
    rep stosw
    incw %bp
    cmpw $4, %bp
    jb 1b
    ret

/* Waits for a key and ends, leaving the screen as it is. */
wait_key_and_end:
    xorb %ah, %ah
    int $0x18
    movw $0x4C00, %ax
    int $0x21

mark:
    movb $9, %bl
    call screen_in_colour
    jmp wait_key_and_end

fill_screen:
    movb $1, %bl
1:  testw %dx, %dx
    jz wait_key_and_end
    call screen_in_colour
    xorb $3, %bl
    decw %dx
    jmp 1b

fill_area:
    movb $1, %bl
1:  testw %dx, %dx
    jz wait_key_and_end
    pushw %dx
    xorw %bp, %bp
2:  call plane_segment
    call plane_value
    movb %al, %bh
    movb $0x0F, %dl         /* x 300-303: the low four bits of byte 37 */
    movw $100 * 80 + 37, %di
    call edge_column
    movb $0xFC, %dl         /* x 488-493: the high six bits of byte 61 */
    movw $100 * 80 + 61, %di
    call edge_column
    movb %bh, %al
    movw $100 * 80 + 38, %di
    movw $279, %si
3:  movw $23, %cx           /* x 304-487: bytes 38 to 60 */
    rep stosb
    addw $80 - 23, %di
    decw %si
    jnz 3b
    incw %bp
    cmpw $4, %bp
    jb 2b
    popw %dx
    xorb $3, %bl
    decw %dx
    jmp 1b

/* The bits dl of the byte at di in each of the area's 279 rows take bh. */
edge_column:
    movb %dl, %dh
    notb %dh
    movb %bh, %ah
    andb %dl, %ah
    movw $279, %si
1:  movb %es:(%di), %al
    andb %dh, %al
    orb %ah, %al
    movb %al, %es:(%di)
    addw $80, %di
    decw %si
    jnz 1b
    ret

click:
    xorb %bl, %bl
    call screen_in_colour   /* a black screen to click on */
    xorw %ax, %ax
    int $0x33               /* the driver reset; its pointer hidden */
    movw $1, %ax
    call pointer_service    /* FLOOR98 P: shown */
1:  movb $0x01, %ah
    int $0x18               /* bh = 0 while no key waits */
    testb %bh, %bh
    jnz 4f
    movw $3, %ax
    int $0x33
    movb %bl, %al
    andb $1, %al
    movb click_buttons, %ah
    movb %al, click_buttons
    notb %ah
    andb %ah, %al
    jz 1b
    /* A press: the byte at (cx, dx) and the rows four up and down. */
    movw $2, %ax
    call pointer_service    /* FLOOR98 P: hidden, the block clear of it */
    movb click_colour, %bl
    subw $4, %dx
    jns 2f
    xorw %dx, %dx
2:  imulw $80, %dx, %dx
    shrw $3, %cx
    addw %cx, %dx
    xorw %bp, %bp
2:  call plane_segment
    call plane_value
    movw %dx, %di
    movw $9, %cx
3:  cmpw $80 * 400, %di
    jae 3f
    movb %al, %es:(%di)
    addw $80, %di
    loop 3b
3:  incw %bp
    cmpw $4, %bp
    jb 2b
    xorb $1, click_colour
    movw $1, %ax
    call pointer_service    /* FLOOR98 P: shown again */
    jmp 1b
4:  xorb %ah, %ah
    int $0x18
    movw $0x4C00, %ax
    int $0x21

segments:
    .word 0xA800, 0xB000, 0xB800, 0xE000
/* The VGA's 16 default colours in the palette's levels 0-15: green, red, blue. */
palette:
    .byte 0, 0, 0,    0, 0, 10,    10, 0, 0,    10, 0, 10
    .byte 0, 10, 0,   0, 10, 10,   5, 10, 0,    10, 10, 10
    .byte 5, 5, 5,    5, 5, 15,    15, 5, 5,    15, 5, 15
    .byte 5, 15, 5,   5, 15, 15,   15, 15, 5,   15, 15, 15
click_buttons:
    .byte 0                 /* the left button at the last look */
click_colour:
    .byte 15

#include "floor_pointer.inc"

usage_text:
    .ascii "usage: FLOOR98 W | F count | A count | C | P\r\n$"
