// The screen of the graphics library on the PC-9801: its 640 x 400
// graphics in 16 colours, four planes of 80 bytes a row, one segment each.
// Colour bit 0 is the plane at A800h, bit 1 B000h, bit 2 B800h and bit 3
// E000h; the analog palette gives each of the 16 colours its levels. While
// graphics are shown the text layer, function-key row included, is hidden;
// closing clears the planes and brings the text back.
//
// Fills and glyph rows go through the graphic charger in its
// read-modify-write mode: one write reaches all four planes, the byte
// written is the mask of the pixels that take the colour held in its tile
// registers (the 16-colour machines, VX and later, have one for all four
// planes). It is on only inside those routines, with interrupts held off,
// so that no interrupt handler writes the planes through it.
//
// Images go plane by plane: runs of whole bytes are copied with string
// instructions, four bytes a step; the bytes at a run's ends are merged in
// place (and, or). A plane is reached through FS, loaded by each routine
// (the compiler's code never touches FS; a BIOS or driver call might), and
// for string writes through ES, which each such routine puts back. The
// image row's format is in planes.h.
#include "graphics/screen.h"

#include <array>

#include "bios.h"
#include "planes.h"

namespace {

constexpr int WIDTH = 640;
constexpr int HEIGHT = 400;
using planes::FIRST_MASKS;
using planes::LAST_MASKS;
using planes::PLANES;
using planes::ROW_BYTES;
using planes::row_offset;
constexpr int COLOURS = 16;
constexpr std::uint32_t PLANE_WORDS = static_cast<std::uint32_t>(HEIGHT) * ROW_BYTES / 4;
constexpr std::uint16_t PLANE_SEGMENTS[PLANES] = {0xA800, 0xB000, 0xB800, 0xE000};

// Graphics BIOS services (INT 18h, in AH).
constexpr std::uint16_t TEXT_ON = 0x0C00;
constexpr std::uint16_t TEXT_OFF = 0x0D00;
constexpr std::uint16_t GRAPHICS_ON = 0x4000;
constexpr std::uint16_t GRAPHICS_OFF = 0x4100;
constexpr std::uint16_t GRAPHICS_AREA = 0x4200;
constexpr std::uint16_t AREA_640_400_COLOUR = 0xC000;  // in CH

// I/O ports.
constexpr std::uint8_t MODE_PORT = 0x6A;  // 1: 16 colours from the analog palette, 0: 8 digital colours
constexpr std::uint8_t SHOWN_PAGE = 0xA4;
constexpr std::uint8_t DRAWN_PAGE = 0xA6;
constexpr std::uint8_t PALETTE_INDEX = 0xA8;
constexpr std::uint8_t PALETTE_GREEN = 0xAA;
constexpr std::uint8_t PALETTE_RED = 0xAC;
constexpr std::uint8_t PALETTE_BLUE = 0xAE;
constexpr std::uint8_t CHARGER_MODE = 0x7C;  // bit 7 on, bit 6 read-modify-write, bits 3-0 planes left out
constexpr std::uint8_t CHARGER_TILE = 0x7E;  // the tile bytes, written plane 0 to plane 3 after the mode
constexpr std::uint8_t CHARGER_OFF = 0x00;
constexpr std::uint8_t CHARGER_MASKED_WRITES = 0xC0;  // all four planes
constexpr std::uint8_t CHARGER_TILE_WRITES = 0x80;  // all four planes, the byte written ignored

inline void out_byte(std::uint16_t port, std::uint8_t value) {
    asm volatile("outb %0, %1" : : "a"(value), "Nd"(port));
}

void graphics_bios(std::uint16_t ax, std::uint16_t cx = 0) {
    int_regs r;
    r.ax = ax;
    r.cx = cx;
    bios_call<0x18>(r);
}

// The charger on in read-modify-write mode with colour in its tiles,
// interrupts held off; gives back the flags to restore.
// The four tile bytes of each colour, plane 0 in the low byte.
constexpr auto TILES = [] {
    std::array<std::uint32_t, COLOURS> tiles{};
    for (int colour = 0; colour < COLOURS; ++colour)
        for (int plane = 0; plane < PLANES; ++plane)
            if ((colour >> plane & 1) != 0) tiles[colour] |= 0xFFu << (8 * plane);
    return tiles;
}();

[[gnu::always_inline]] inline std::uint16_t charger_on(int colour, std::uint8_t mode = CHARGER_MASKED_WRITES) {
    std::uint16_t flags;
    asm volatile("pushfw\n\tpopw %0\n\tcli" : "=r"(flags) : : "memory");
    out_byte(CHARGER_MODE, mode);
    std::uint32_t tiles = TILES[colour];
    asm volatile("outb %%al, %1\n\t"
                 "shrl $8, %%eax\n\t"
                 "outb %%al, %1\n\t"
                 "shrl $8, %%eax\n\t"
                 "outb %%al, %1\n\t"
                 "shrl $8, %%eax\n\t"
                 "outb %%al, %1"
                 : "+a"(tiles)
                 : "Nd"(static_cast<std::uint16_t>(CHARGER_TILE))
                 : "cc");
    asm volatile("movw %0, %%fs" : : "r"(PLANE_SEGMENTS[0]));
    return flags;
}

[[gnu::always_inline]] inline void charger_off(std::uint16_t flags) {
    out_byte(CHARGER_MODE, CHARGER_OFF);
    asm volatile("pushw %0\n\tpopfw" : : "r"(flags) : "memory", "cc");
}

inline void select_plane(int plane) {
    asm volatile("movw %0, %%fs" : : "r"(PLANE_SEGMENTS[plane]));
}

// The bits of `mask` take `value`, the others stay: one and, one or.
inline void plane_merge(std::uint32_t offset, std::uint8_t mask, std::uint8_t value) {
    asm volatile("andb %1, %%fs:(%0)\n\t"
                 "orb %2, %%fs:(%0)"
                 :
                 : "r"(offset), "q"(static_cast<std::uint8_t>(~mask)), "q"(static_cast<std::uint8_t>(value & mask))
                 : "memory", "cc");
}

inline void plane_or_byte(std::uint32_t offset, std::uint8_t bits) {
    asm volatile("orb %1, %%fs:(%0)" : : "r"(offset), "q"(bits) : "memory", "cc");
}

inline void plane_and_byte(std::uint32_t offset, std::uint8_t bits) {
    asm volatile("andb %1, %%fs:(%0)" : : "r"(offset), "q"(bits) : "memory", "cc");
}

inline void plane_or_word(std::uint32_t offset, std::uint16_t bits) {
    asm volatile("orw %1, %%fs:(%0)" : : "r"(offset), "r"(bits) : "memory", "cc");
}

inline void plane_and_word(std::uint32_t offset, std::uint16_t bits) {
    asm volatile("andw %1, %%fs:(%0)" : : "r"(offset), "r"(bits) : "memory", "cc");
}

// All four planes at once: the charger writes its tiles (colour 0) whatever
// is written.
void clear_planes() {
    const std::uint16_t flags = charger_on(0, CHARGER_TILE_WRITES);
    std::uint32_t offset = 0;
    std::uint32_t words = PLANE_WORDS;
    asm volatile("pushw %%es\n\tpushw %%fs\n\tpopw %%es\n\t"
                 "rep stosl %%eax, %%es:(%%edi)\n\t"
                 "popw %%es"
                 : "+D"(offset), "+c"(words)
                 : "a"(0)
                 : "memory");
    charger_off(flags);
}


// The palette's 16 levels (0 to 15) of a colour byte: level v shows as 17 v.
std::uint8_t level_of(std::uint8_t byte) { return static_cast<std::uint8_t>((byte + 8) / 17); }

}  // namespace

bool screen_fits(int width, int height) { return width == WIDTH && height == HEIGHT; }

void screen_open(int, int, const std::uint8_t* palette) {
    graphics_bios(GRAPHICS_AREA, AREA_640_400_COLOUR);
    out_byte(MODE_PORT, 1);
    out_byte(SHOWN_PAGE, 0);
    out_byte(DRAWN_PAGE, 0);
    for (int colour = 0; colour < COLOURS; ++colour) {
        const std::uint8_t* rgb = palette + 3 * colour;
        out_byte(PALETTE_INDEX, static_cast<std::uint8_t>(colour));
        out_byte(PALETTE_GREEN, level_of(rgb[1]));
        out_byte(PALETTE_RED, level_of(rgb[0]));
        out_byte(PALETTE_BLUE, level_of(rgb[2]));
    }
    clear_planes();
    graphics_bios(TEXT_OFF);
    graphics_bios(GRAPHICS_ON);
}

// Back to the machine's state at start-up: graphics off and in 8 colours,
// the text layer shown.
void screen_close() {
    clear_planes();
    graphics_bios(GRAPHICS_OFF);
    out_byte(MODE_PORT, 0);
    graphics_bios(TEXT_ON);
}

// Through the charger, row by row: the first and the last byte written
// with their masks, the whole bytes between them with string instructions,
// four bytes a step. A row of two or three bytes (a grid cell's) is one
// word, or a word and a byte, without a string instruction.
void screen_fill(int left, int top, int right, int bottom, int colour) {
    const int first = left >> 3;
    const int last = right >> 3;
    const unsigned first_mask = FIRST_MASKS[left & 7];
    const unsigned last_mask = LAST_MASKS[right & 7];
    std::uint32_t offset = row_offset(top) + static_cast<std::uint32_t>(first);
    auto rows = static_cast<std::uint32_t>(bottom - top + 1);
    const std::uint16_t flags = charger_on(colour);
    if (first == last) {
        const unsigned mask = first_mask & last_mask;
        asm volatile("1:\n\t"
                     "movb %%bl, %%fs:(%%edi)\n\t"
                     "addl $80, %%edi\n\t"
                     "decl %%ecx\n\t"
                     "jnz 1b"
                     : "+D"(offset), "+c"(rows)
                     : "b"(mask)
                     : "memory", "cc");
    } else if (last == first + 1) {
        // The two bytes as one word, as they lie in memory.
        asm volatile("1:\n\t"
                     "movw %%bx, %%fs:(%%edi)\n\t"
                     "addl $80, %%edi\n\t"
                     "decl %%ecx\n\t"
                     "jnz 1b"
                     : "+D"(offset), "+c"(rows)
                     : "b"(first_mask | last_mask << 8)
                     : "memory", "cc");
    } else if (last == first + 2) {
        // Three bytes: the first two as one word, then the last.
        asm volatile("1:\n\t"
                     "movw %%bx, %%fs:(%%edi)\n\t"
                     "movb %%dl, %%fs:2(%%edi)\n\t"
                     "addl $80, %%edi\n\t"
                     "decl %%ecx\n\t"
                     "jnz 1b"
                     : "+D"(offset), "+c"(rows)
                     : "b"(first_mask | 0xFF00u), "d"(last_mask)
                     : "memory", "cc");
    } else {
        const auto middle = static_cast<std::uint32_t>(last - first - 1);
        const std::uint32_t step = ROW_BYTES - 1 - middle;  // from a row's last byte to the next row's first
        asm volatile("pushw %%es\n\t"
                     "pushw %%fs\n\t"
                     "popw %%es\n"
                     "1:\n\t"
                     "movb %%bl, %%es:(%%edi)\n\t"
                     "incl %%edi\n\t"
                     "movl %%edx, %%ecx\n\t"
                     "shrl $2, %%ecx\n\t"
                     "movl $-1, %%eax\n\t"
                     "rep stosl %%eax, %%es:(%%edi)\n\t"
                     "movl %%edx, %%ecx\n\t"
                     "andl $3, %%ecx\n\t"
                     "rep stosb %%al, %%es:(%%edi)\n\t"
                     "movb %%bh, %%es:(%%edi)\n\t"
                     "addl %%esi, %%edi\n\t"
                     "subl $0x10000, %%ebx\n\t"  // the rows left, less one, in the high half
                     "jnc 1b\n\t"
                     "popw %%es"
                     : "+D"(offset)
                     : "b"(first_mask | last_mask << 8 | (rows - 1) << 16), "d"(middle), "S"(step)
                     : "eax", "ecx", "memory", "cc");
    }
    charger_off(flags);
}

// Through the charger each byte written is the mask of the pixels that take
// the colour. A row lies in three bytes at most: the first two are written
// as one word, as they lie in memory, where the row reaches the second.
void screen_bits(int x, int y, const std::uint32_t* rows, int count, int width, int colour) {
    const int shift = x & 7;
    const int up = 32 - width - shift;  // bit 31 - shift is then the pixel at x
    const bool third = shift + width > 16;
    const bool second = shift + width > 8;
    std::uint32_t offset = row_offset(y) + static_cast<std::uint32_t>(x >> 3);
    const std::uint16_t flags = charger_on(colour);
    for (int r = 0; r < count; ++r, offset += ROW_BYTES) {
        const std::uint32_t bits = rows[r] << up;
        if (bits == 0) continue;
        if (second) {
            const auto pair = static_cast<std::uint16_t>((bits >> 24) | ((bits >> 8) & 0xFF00));
            asm volatile("movw %1, %%fs:(%0)" : : "r"(offset), "r"(pair) : "memory");
            if (third)
                asm volatile("movb %1, %%fs:2(%0)" : : "r"(offset), "q"(static_cast<std::uint8_t>(bits >> 8)) : "memory");
        } else {
            asm volatile("movb %1, %%fs:(%0)" : : "r"(offset), "q"(static_cast<std::uint8_t>(bits >> 24)) : "memory");
        }
    }
    charger_off(flags);
}

unsigned screen_image_row_bytes(int width) { return planes::image_row_bytes(width); }

// Each plane is its own segment, read through FS.
void screen_save(int x, int y, int count, int rows, int column, std::uint8_t* image, unsigned stride) {
    planes::save_rows(x, y, count, rows, column, image, stride, [](int plane) { select_plane(plane); });
}

// The whole bytes are copied with string instructions, the first and the
// last merged through their masks.
void screen_restore(int x, int y, int count, int rows, int column, const std::uint8_t* image, unsigned stride) {
    planes::restore_rows(
        x, y, count, rows, column, image, stride, [](int plane) { select_plane(plane); },
        [](std::uint32_t offset, std::uint8_t mask, std::uint8_t value) { plane_merge(offset, mask, value); },
        [](std::uint32_t offset, const std::uint8_t* values, unsigned count_bytes) {
            planes::copy_in(offset, values, count_bytes);
        });
}
