// What the two four-plane screens share: 80 bytes a row in each plane,
// video memory reached through FS (loaded by the screen before it calls
// these; the compiler's code never touches FS), and the plane-by-plane
// save and restore of image rows. Each screen brings only its hardware's
// part: how a plane is chosen and how a byte is merged through a mask.
//
// A saved image row is a phase byte and then the four planes one after the
// other, each ceil(width / 8) bytes. With phase p the image's left column is
// bit 7 - p of a plane's first byte: a row is kept as the screen's own bytes
// where they fit (p is then the screen column of the image's column 0,
// modulo 8), else shifted to phase 0. A row put back at the same phase is
// copied byte for byte.
#pragma once

#include <cstdint>

namespace planes {

inline constexpr int ROW_BYTES = 80;
inline constexpr int PLANES = 4;

// The pixels of a byte from column c to its right end, and from its left end to column c.
inline constexpr std::uint8_t FIRST_MASKS[8] = {0xFF, 0x7F, 0x3F, 0x1F, 0x0F, 0x07, 0x03, 0x01};
inline constexpr std::uint8_t LAST_MASKS[8] = {0x80, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC, 0xFE, 0xFF};

inline std::uint8_t read_byte(std::uint32_t offset) {
    std::uint8_t value;
    asm volatile("movb %%fs:(%1), %0" : "=q"(value) : "r"(offset) : "memory");
    return value;
}

inline void write_byte(std::uint32_t offset, std::uint8_t value) {
    asm volatile("movb %1, %%fs:(%0)" : : "r"(offset), "q"(value) : "memory");
}

// count bytes of video memory from offset into to: four bytes a step, then
// the rest one by one.
inline void copy_out(std::uint8_t* to, std::uint32_t offset, unsigned count) {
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
inline void copy_in(std::uint32_t offset, const std::uint8_t* from, unsigned count) {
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

inline std::uint32_t row_offset(int y) { return static_cast<std::uint32_t>(y) * ROW_BYTES; }

inline int plane_bytes(unsigned stride) { return static_cast<int>((stride - 1) / PLANES); }

inline unsigned image_row_bytes(int width) { return static_cast<unsigned>(1 + PLANES * ((width + 7) / 8)); }

// Plane by plane, each row read with string instructions, four bytes a
// step; select(plane) makes the plane the one read through FS.
template <typename Select>
inline void save_rows(int x, int y, int count, int rows, int column, std::uint8_t* image, unsigned stride,
                      Select select) {
    const int bytes = plane_bytes(stride);
    const int origin = x - column;  // the screen column of the image's column 0, maybe off the screen
    const int first_byte = origin >> 3;  // the screen byte holding the image's column 0
    // The screen bytes that hold the saved pixels, and of their first and last only those pixels.
    const int from = x >> 3;
    const int to = (x + count - 1) >> 3;
    const auto held = static_cast<unsigned>(to - from + 1);
    const auto from_mask = FIRST_MASKS[x & 7];
    const auto to_mask = LAST_MASKS[(x + count - 1) & 7];
    // The screen's bytes as they are when they fit the row, else shifted by `shift`.
    const bool as_screen = to - first_byte < bytes;
    const int shift = as_screen ? 0 : origin & 7;
    const int at = from - first_byte;  // where the first screen byte goes among the row's bytes
    std::uint8_t screen[ROW_BYTES + 2];
    const auto phase = static_cast<std::uint8_t>(as_screen ? origin & 7 : 0);
    for (int r = 0; r < rows; ++r) image[static_cast<unsigned>(r) * stride] = phase;
    for (int plane = 0; plane < PLANES; ++plane) {
        select(plane);
        std::uint8_t* p = image + 1 + plane * bytes;
        std::uint32_t offset = row_offset(y) + static_cast<std::uint32_t>(from);
        for (int r = 0; r < rows; ++r, p += stride, offset += ROW_BYTES) {
            std::uint8_t* row = shift == 0 ? p : screen;
            if (shift != 0) clear(screen, static_cast<unsigned>(bytes + 1));
            copy_out(row + at, offset, held);
            row[at] = static_cast<std::uint8_t>(row[at] & from_mask);
            row[at + to - from] = static_cast<std::uint8_t>(row[at + to - from] & to_mask);
            if (shift == 0) continue;
            for (int i = 0; i < bytes; ++i) {
                const unsigned pair = static_cast<unsigned>(screen[i]) << 8 | screen[i + 1];
                p[i] = static_cast<std::uint8_t>(pair >> (8 - shift));
            }
        }
    }
}

// Plane by plane: the screen bytes of a row are the row's own where its
// phase matches the screen's, else shifted together from two; the whole
// bytes between the first and the last go through whole(offset, values,
// count), the first and the last through merge(offset, mask, value).
// select(plane) makes the plane the one written.
template <typename Select, typename Merge, typename Whole>
inline void restore_rows(int x, int y, int count, int rows, int column, const std::uint8_t* image, unsigned stride,
                         Select select, Merge merge, Whole whole_bytes) {
    const int bytes = plane_bytes(stride);
    const int first = x >> 3;
    const int last = (x + count - 1) >> 3;
    auto first_mask = FIRST_MASKS[x & 7];
    const auto last_mask = LAST_MASKS[(x + count - 1) & 7];
    if (first == last) first_mask = static_cast<std::uint8_t>(first_mask & last_mask);
    const int whole = last - first - 1;  // bytes between the first and the last
    std::uint8_t made[ROW_BYTES];
    for (int plane = 0; plane < PLANES; ++plane) {
        select(plane);
        const std::uint8_t* row = image;
        std::uint32_t offset = row_offset(y) + static_cast<std::uint32_t>(first);
        for (int r = 0; r < rows; ++r, row += stride, offset += ROW_BYTES) {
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
            merge(offset, first_mask, values[0]);
            if (first == last) continue;
            if (whole > 0) whole_bytes(offset + 1, values + 1, static_cast<unsigned>(whole));
            merge(offset + static_cast<std::uint32_t>(last - first), last_mask, values[last - first]);
        }
    }
}

}  // namespace planes
