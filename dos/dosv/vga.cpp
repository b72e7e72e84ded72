// The screen of the graphics library on the VGA in its 16-colour planar
// mode 12h: 640 x 480, 80 bytes a row in each of four planes at A000:0000.
// Fills and glyph rows are written in write mode 3 (the set/reset colour
// through the byte written as a mask), images plane by plane through the
// map mask and the bit mask; the image row's format is in planes.h.
//
// Video memory is reached through FS, loaded with A000h by each routine
// (the compiler's code never touches FS; a BIOS or driver call might). Every
// routine leaves the graphics controller as the BIOS set it: write mode 0,
// set/reset off, all bits and planes enabled (the set/reset colour itself
// is left as the last routine set it; with set/reset off it writes nothing).
#include "graphics/screen.h"

#include "bios.h"
#include "planes.h"

namespace {

constexpr int VGA_WIDTH = 640;
constexpr int VGA_HEIGHT = 480;
using planes::FIRST_MASKS;
using planes::LAST_MASKS;
using planes::ROW_BYTES;
using planes::row_offset;
constexpr std::uint8_t GRAPHICS_MODE = 0x12;
constexpr std::uint8_t TEXT_MODE = 0x03;

constexpr std::uint16_t SEQUENCER = 0x3C4;
constexpr std::uint16_t GRAPHICS_CONTROLLER = 0x3CE;
constexpr std::uint8_t SEQ_MAP_MASK = 2;
constexpr std::uint8_t GC_SET_RESET = 0;
constexpr std::uint8_t GC_READ_MAP = 4;
constexpr std::uint8_t GC_MODE = 5;
constexpr std::uint8_t GC_BIT_MASK = 8;

constexpr std::uint8_t WRITE_MODE_0 = 0;  // the BIOS's: set/reset per plane, through the bit mask
constexpr std::uint8_t WRITE_MODE_3 = 3;  // set/reset everywhere, the byte written as the bit mask

inline void out_register(std::uint16_t port, std::uint8_t index, std::uint8_t value) {
    const auto word = static_cast<std::uint16_t>(value << 8 | index);
    asm volatile("outw %0, %1" : : "a"(word), "d"(port));
}

inline void select_video_memory() {
    asm volatile("movw %0, %%fs" : : "r"(static_cast<std::uint16_t>(0xA000)));
}

// Loads the latches from the byte and writes it: in write mode 0 the bits
// of the bit mask take the new value, in write mode 3 the bits of the value
// take the set/reset colour; the others keep what the latches hold.
inline void video_merge(std::uint32_t offset, std::uint8_t value) {
    (void)planes::read_byte(offset);
    planes::write_byte(offset, value);
}

void set_mode(std::uint8_t mode) {
    int_regs r;
    r.ax = mode;
    bios_call<0x10>(r);
}

}  // namespace

bool screen_fits(int width, int height) { return width == VGA_WIDTH && height <= VGA_HEIGHT; }

// Setting the mode clears video memory to colour 0; the VGA's own palette
// is the driver's.
void screen_open(int, int, const std::uint8_t*) { set_mode(GRAPHICS_MODE); }

void screen_close() { set_mode(TEXT_MODE); }

// In write mode 3, row by row: the first and the last byte through their
// masks (each read first, for the latches), the bytes between them with
// string instructions, four bytes a step. No register changes from row to
// row.
void screen_fill(int left, int top, int right, int bottom, int colour) {
    select_video_memory();
    out_register(GRAPHICS_CONTROLLER, GC_SET_RESET, static_cast<std::uint8_t>(colour));
    out_register(GRAPHICS_CONTROLLER, GC_MODE, WRITE_MODE_3);
    const int first = left >> 3;
    const int last = right >> 3;
    const unsigned first_mask = FIRST_MASKS[left & 7];
    const unsigned last_mask = LAST_MASKS[right & 7];
    std::uint32_t offset = row_offset(top) + static_cast<std::uint32_t>(first);
    auto rows = static_cast<std::uint32_t>(bottom - top + 1);
    if (first == last) {
        const unsigned mask = first_mask & last_mask;
        asm volatile("1:\n\t"
                     "movb %%fs:(%%edi), %%al\n\t"
                     "movb %%bl, %%fs:(%%edi)\n\t"
                     "addl $80, %%edi\n\t"
                     "decl %%ecx\n\t"
                     "jnz 1b"
                     : "+D"(offset), "+c"(rows)
                     : "b"(mask)
                     : "eax", "memory", "cc");
    } else if (last == first + 1) {
        // Two rows a turn, the odd one first.
        asm volatile("testb $1, %%cl\n\t"
                     "jz 2f\n\t"
                     "movb %%fs:(%%edi), %%al\n\t"
                     "movb %%bl, %%fs:(%%edi)\n\t"
                     "movb %%fs:1(%%edi), %%al\n\t"
                     "movb %%bh, %%fs:1(%%edi)\n\t"
                     "addl $80, %%edi\n\t"
                     "decl %%ecx\n"
                     "2:\n\t"
                     "shrl $1, %%ecx\n\t"
                     "jz 3f\n"
                     "1:\n\t"
                     "movb %%fs:(%%edi), %%al\n\t"
                     "movb %%bl, %%fs:(%%edi)\n\t"
                     "movb %%fs:1(%%edi), %%al\n\t"
                     "movb %%bh, %%fs:1(%%edi)\n\t"
                     "movb %%fs:80(%%edi), %%al\n\t"
                     "movb %%bl, %%fs:80(%%edi)\n\t"
                     "movb %%fs:81(%%edi), %%al\n\t"
                     "movb %%bh, %%fs:81(%%edi)\n\t"
                     "addl $160, %%edi\n\t"
                     "decl %%ecx\n\t"
                     "jnz 1b\n"
                     "3:"
                     : "+D"(offset), "+c"(rows)
                     : "b"(first_mask | last_mask << 8)
                     : "eax", "memory", "cc");
    } else if (last == first + 2) {
        asm volatile("1:\n\t"
                     "movb %%fs:(%%edi), %%al\n\t"
                     "movb %%bl, %%fs:(%%edi)\n\t"
                     "movb $0xFF, %%fs:1(%%edi)\n\t"
                     "movb %%fs:2(%%edi), %%al\n\t"
                     "movb %%bh, %%fs:2(%%edi)\n\t"
                     "addl $80, %%edi\n\t"
                     "decl %%ecx\n\t"
                     "jnz 1b"
                     : "+D"(offset), "+c"(rows)
                     : "b"(first_mask | last_mask << 8)
                     : "eax", "memory", "cc");
    } else {
        const auto middle = static_cast<std::uint32_t>(last - first - 1);
        const std::uint32_t step = ROW_BYTES - 1 - middle;  // from a row's last byte to the next row's first
        // ES is video memory for the loop and the program's segment (DS)
        // again after it; nothing stays pushed while rows is read, since the
        // compiler may address it from ESP.
        asm volatile("pushw %%fs\n\t"
                     "popw %%es\n"
                     "1:\n\t"
                     "movb %%es:(%%edi), %%al\n\t"
                     "movb %%bl, %%es:(%%edi)\n\t"
                     "incl %%edi\n\t"
                     "movl %%edx, %%ecx\n\t"
                     "shrl $2, %%ecx\n\t"
                     "movl $-1, %%eax\n\t"
                     "rep stosl %%eax, %%es:(%%edi)\n\t"
                     "movl %%edx, %%ecx\n\t"
                     "andl $3, %%ecx\n\t"
                     "rep stosb %%al, %%es:(%%edi)\n\t"
                     "movb %%es:(%%edi), %%al\n\t"
                     "movb %%bh, %%es:(%%edi)\n\t"
                     "addl %%esi, %%edi\n\t"
                     "decl %[rows]\n\t"
                     "jnz 1b\n\t"
                     "pushw %%ds\n\t"
                     "popw %%es"
                     : "+D"(offset), [rows] "+m"(rows)
                     : "b"(first_mask | last_mask << 8), "d"(middle), "S"(step)
                     : "eax", "ecx", "memory", "cc");
    }
    out_register(GRAPHICS_CONTROLLER, GC_MODE, WRITE_MODE_0);
}

// In write mode 3 each byte written is the mask of the pixels that take the
// colour: no register changes from byte to byte.
void screen_bits(int x, int y, const std::uint32_t* rows, int count, int width, int colour) {
    select_video_memory();
    out_register(GRAPHICS_CONTROLLER, GC_SET_RESET, static_cast<std::uint8_t>(colour));
    out_register(GRAPHICS_CONTROLLER, GC_MODE, WRITE_MODE_3);
    const int shift = x & 7;
    std::uint32_t offset = row_offset(y) + static_cast<std::uint32_t>(x >> 3);
    // A row lies in three bytes at most: bit 31 - shift is the pixel at x.
    const int up = 32 - width - shift;
    for (int r = 0; r < count; ++r, offset += ROW_BYTES) {
        const std::uint32_t bits = rows[r] << up;
        if (bits == 0) continue;
        if (const auto b = static_cast<std::uint8_t>(bits >> 24)) video_merge(offset, b);
        if (const auto b = static_cast<std::uint8_t>(bits >> 16)) video_merge(offset + 1, b);
        if (const auto b = static_cast<std::uint8_t>(bits >> 8)) video_merge(offset + 2, b);
    }
    out_register(GRAPHICS_CONTROLLER, GC_MODE, WRITE_MODE_0);
}

unsigned screen_image_row_bytes(int width) { return planes::image_row_bytes(width); }

// The plane read is chosen by the read map select.
void screen_save(int x, int y, int count, int rows, int column, std::uint8_t* image, unsigned stride) {
    select_video_memory();
    planes::save_rows(x, y, count, rows, column, image, stride, [](int plane) {
        out_register(GRAPHICS_CONTROLLER, GC_READ_MAP, static_cast<std::uint8_t>(plane));
    });
    out_register(GRAPHICS_CONTROLLER, GC_READ_MAP, 0);
}

// The plane written is chosen by the map mask; the whole bytes are written
// with string instructions, the first and the last through the bit mask.
void screen_restore(int x, int y, int count, int rows, int column, const std::uint8_t* image, unsigned stride) {
    select_video_memory();
    planes::restore_rows(
        x, y, count, rows, column, image, stride,
        [](int plane) { out_register(SEQUENCER, SEQ_MAP_MASK, static_cast<std::uint8_t>(1 << plane)); },
        [](std::uint32_t offset, std::uint8_t mask, std::uint8_t value) {
            out_register(GRAPHICS_CONTROLLER, GC_BIT_MASK, mask);
            video_merge(offset, value);
        },
        [](std::uint32_t offset, const std::uint8_t* values, unsigned count_bytes) {
            out_register(GRAPHICS_CONTROLLER, GC_BIT_MASK, 0xFF);
            planes::copy_in(offset, values, count_bytes);
        });
    out_register(GRAPHICS_CONTROLLER, GC_BIT_MASK, 0xFF);
    out_register(SEQUENCER, SEQ_MAP_MASK, 0x0F);
}
