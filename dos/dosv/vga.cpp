// The screen of the graphics library on the VGA in its 16-colour planar
// mode 12h: 640 x 480, 80 bytes a row in each of four planes at A000:0000.
// Fills and glyph rows are written in write mode 3 (the set/reset colour
// through the byte written as a mask), images plane by plane through the
// map mask and the bit mask.
//
// A saved image row is a phase byte and then the four planes one after the
// other, each ceil(width / 8) bytes. With phase p the image's left column is
// bit 7 - p of a plane's first byte: a row is kept as the screen's own bytes
// where they fit (p is then the screen column of the image's column 0,
// modulo 8), else shifted to phase 0. A row put back at the same phase is
// copied byte for byte.
//
// Video memory is reached through FS, loaded with A000h by each routine
// (the compiler's code never touches FS; a BIOS or driver call might). Every
// routine leaves the graphics controller as the BIOS set it: write mode 0,
// set/reset off, all bits and planes enabled (the set/reset colour itself
// is left as the last routine set it; with set/reset off it writes nothing).
#include "graphics/screen.h"

#include "bios.h"

namespace {

constexpr int VGA_WIDTH = 640;
constexpr int VGA_HEIGHT = 480;
constexpr int VGA_ROW_BYTES = 80;
constexpr int PLANES = 4;
constexpr std::uint8_t GRAPHICS_MODE = 0x12;
constexpr std::uint8_t TEXT_MODE = 0x03;

constexpr std::uint16_t SEQUENCER = 0x3C4;
constexpr std::uint16_t GRAPHICS_CONTROLLER = 0x3CE;
constexpr std::uint8_t SEQ_MAP_MASK = 2;
constexpr std::uint8_t GC_SET_RESET = 0;
constexpr std::uint8_t GC_READ_MAP = 4;
constexpr std::uint8_t GC_MODE = 5;
constexpr std::uint8_t GC_BIT_MASK = 8;

// The pixels of a byte from column c to its right end, and from its left end to column c.
constexpr std::uint8_t FIRST_MASKS[8] = {0xFF, 0x7F, 0x3F, 0x1F, 0x0F, 0x07, 0x03, 0x01};
constexpr std::uint8_t LAST_MASKS[8] = {0x80, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC, 0xFE, 0xFF};

constexpr std::uint8_t WRITE_MODE_0 = 0;  // the BIOS's: set/reset per plane, through the bit mask
constexpr std::uint8_t WRITE_MODE_3 = 3;  // set/reset everywhere, the byte written as the bit mask

inline void out_register(std::uint16_t port, std::uint8_t index, std::uint8_t value) {
    const auto word = static_cast<std::uint16_t>(value << 8 | index);
    asm volatile("outw %0, %1" : : "a"(word), "d"(port));
}

inline void select_video_memory() {
    asm volatile("movw %0, %%fs" : : "r"(static_cast<std::uint16_t>(0xA000)));
}

inline std::uint8_t video_read(std::uint32_t offset) {
    std::uint8_t value;
    asm volatile("movb %%fs:(%1), %0" : "=q"(value) : "r"(offset) : "memory");
    return value;
}

inline void video_write(std::uint32_t offset, std::uint8_t value) {
    asm volatile("movb %1, %%fs:(%0)" : : "r"(offset), "q"(value) : "memory");
}

// Loads the latches from the byte and writes it: in write mode 0 the bits
// of the bit mask take the new value, in write mode 3 the bits of the value
// take the set/reset colour; the others keep what the latches hold.
inline void video_merge(std::uint32_t offset, std::uint8_t value) {
    (void)video_read(offset);
    video_write(offset, value);
}

// count bytes of video memory from offset into to: four bytes a step, then
// the rest one by one.
inline void video_copy_out(std::uint8_t* to, std::uint32_t offset, unsigned count) {
    unsigned words = count >> 2;
    unsigned rest = count & 3;
    asm volatile("rep movsl %%fs:(%%esi), %%es:(%%edi)\n\t"
                 "movl %[rest], %%ecx\n\t"
                 "rep movsb %%fs:(%%esi), %%es:(%%edi)"
                 : "+D"(to), "+S"(offset), "+c"(words)
                 : [rest] "r"(rest)
                 : "memory");
}

// count bytes from `from` into video memory at offset (ES is the program's
// segment everywhere else, so it is put back).
inline void video_copy_in(std::uint32_t offset, const std::uint8_t* from, unsigned count) {
    unsigned words = count >> 2;
    unsigned rest = count & 3;
    asm volatile("pushw %%es\n\tpushw %%fs\n\tpopw %%es\n\t"
                 "rep movsl %%ds:(%%esi), %%es:(%%edi)\n\t"
                 "movl %[rest], %%ecx\n\t"
                 "rep movsb %%ds:(%%esi), %%es:(%%edi)\n\t"
                 "popw %%es"
                 : "+D"(offset), "+S"(from), "+c"(words)
                 : [rest] "r"(rest)
                 : "memory");
}

inline void clear(std::uint8_t* to, unsigned count) {
    asm volatile("rep stosb %%al, %%es:(%%edi)" : "+D"(to), "+c"(count) : "a"(0) : "memory");
}

std::uint32_t row_offset(int y) { return static_cast<std::uint32_t>(y) * VGA_ROW_BYTES; }

void set_mode(std::uint8_t mode) {
    int_regs r;
    r.ax = mode;
    bios_call<0x10>(r);
}

int plane_bytes(unsigned stride) { return static_cast<int>((stride - 1) / PLANES); }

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
        const std::uint32_t step = VGA_ROW_BYTES - 1 - middle;  // from a row's last byte to the next row's first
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
    for (int r = 0; r < count; ++r, offset += VGA_ROW_BYTES) {
        const std::uint32_t bits = rows[r] << up;
        if (bits == 0) continue;
        if (const auto b = static_cast<std::uint8_t>(bits >> 24)) video_merge(offset, b);
        if (const auto b = static_cast<std::uint8_t>(bits >> 16)) video_merge(offset + 1, b);
        if (const auto b = static_cast<std::uint8_t>(bits >> 8)) video_merge(offset + 2, b);
    }
    out_register(GRAPHICS_CONTROLLER, GC_MODE, WRITE_MODE_0);
}

unsigned screen_image_row_bytes(int width) { return static_cast<unsigned>(1 + PLANES * ((width + 7) / 8)); }

// Plane by plane, each row read with string instructions, four bytes a step.
void screen_save(int x, int y, int count, int rows, int column, std::uint8_t* image, unsigned stride) {
    select_video_memory();
    const int bytes = plane_bytes(stride);
    const int origin = x - column;  // the screen column of the image's column 0, maybe off the screen
    const int first_byte = origin >> 3;  // the screen byte holding the image's column 0
    // The screen bytes that hold the saved pixels, and of their first and last only those pixels.
    const int from = x >> 3;
    const int to = (x + count - 1) >> 3;
    const auto held = static_cast<unsigned>(to - from + 1);
    const auto from_mask = static_cast<std::uint8_t>(0xFF >> (x & 7));
    const auto to_mask = static_cast<std::uint8_t>(0xFF << (7 - ((x + count - 1) & 7)));
    // The screen's bytes as they are when they fit the row, else shifted by `shift`.
    const bool as_screen = to - first_byte < bytes;
    const int shift = as_screen ? 0 : origin & 7;
    const int at = from - first_byte;  // where the first screen byte goes among the row's bytes
    std::uint8_t screen[VGA_ROW_BYTES + 2];
    const auto phase = static_cast<std::uint8_t>(as_screen ? origin & 7 : 0);
    for (int r = 0; r < rows; ++r) image[static_cast<unsigned>(r) * stride] = phase;
    for (int plane = 0; plane < PLANES; ++plane) {
        out_register(GRAPHICS_CONTROLLER, GC_READ_MAP, static_cast<std::uint8_t>(plane));
        std::uint8_t* p = image + 1 + plane * bytes;
        std::uint32_t offset = row_offset(y) + static_cast<std::uint32_t>(from);
        for (int r = 0; r < rows; ++r, p += stride, offset += VGA_ROW_BYTES) {
            std::uint8_t* row = shift == 0 ? p : screen;
            if (shift != 0) clear(screen, static_cast<unsigned>(bytes + 1));
            video_copy_out(row + at, offset, held);
            row[at] = static_cast<std::uint8_t>(row[at] & from_mask);
            row[at + to - from] = static_cast<std::uint8_t>(row[at + to - from] & to_mask);
            if (shift == 0) continue;
            for (int i = 0; i < bytes; ++i) {
                const unsigned pair = static_cast<unsigned>(screen[i]) << 8 | screen[i + 1];
                p[i] = static_cast<std::uint8_t>(pair >> (8 - shift));
            }
        }
    }
    out_register(GRAPHICS_CONTROLLER, GC_READ_MAP, 0);
}

// Plane by plane: the screen bytes of a row are the row's own where its
// phase matches the screen's, else shifted together from two; the whole
// bytes are written with string instructions, the first and the last
// through the bit mask.
void screen_restore(int x, int y, int count, int rows, int column, const std::uint8_t* image, unsigned stride) {
    select_video_memory();
    const int bytes = plane_bytes(stride);
    const int first = x >> 3;
    const int last = (x + count - 1) >> 3;
    auto first_mask = static_cast<std::uint8_t>(0xFF >> (x & 7));
    const auto last_mask = static_cast<std::uint8_t>(0xFF << (7 - ((x + count - 1) & 7)));
    if (first == last) first_mask = static_cast<std::uint8_t>(first_mask & last_mask);
    const int whole = last - first - 1;  // bytes between the first and the last
    std::uint8_t made[VGA_ROW_BYTES];
    for (int plane = 0; plane < PLANES; ++plane) {
        out_register(SEQUENCER, SEQ_MAP_MASK, static_cast<std::uint8_t>(1 << plane));
        const std::uint8_t* row = image;
        std::uint32_t offset = row_offset(y) + static_cast<std::uint32_t>(first);
        for (int r = 0; r < rows; ++r, row += stride, offset += VGA_ROW_BYTES) {
            const std::uint8_t* source = row + 1 + plane * bytes;
            // Where the row's bit 0 (bit 7 of its first byte) falls on the screen.
            const int origin = x - column - row[0];
            const int shift = origin & 7;
            const int at = first - (origin >> 3);  // the row byte that screen byte `first` starts from
            const std::uint8_t* values = source + at;
            if (shift != 0) {
                // Screen byte first + i holds row bits from byte at + i - 1 (its low
                // `shift` bits) and byte at + i; those off the row count as 0.
                for (int i = 0; i <= last - first; ++i) {
                    const int b = at + i;
                    const unsigned high = b - 1 >= 0 && b - 1 < bytes ? source[b - 1] : 0;
                    const unsigned low = b >= 0 && b < bytes ? source[b] : 0;
                    made[i] = static_cast<std::uint8_t>((high << 8 | low) >> shift);
                }
                values = made;
            }
            out_register(GRAPHICS_CONTROLLER, GC_BIT_MASK, first_mask);
            video_merge(offset, values[0]);
            if (first == last) continue;
            if (whole > 0) {
                out_register(GRAPHICS_CONTROLLER, GC_BIT_MASK, 0xFF);
                video_copy_in(offset + 1, values + 1, static_cast<unsigned>(whole));
            }
            out_register(GRAPHICS_CONTROLLER, GC_BIT_MASK, last_mask);
            video_merge(offset + static_cast<std::uint32_t>(last - first), values[last - first]);
        }
    }
    out_register(GRAPHICS_CONTROLLER, GC_BIT_MASK, 0xFF);
    out_register(SEQUENCER, SEQ_MAP_MASK, 0x0F);
}
