// The screen of the graphics library on the PC-9801: its 640 x 400
// graphics in 16 colours, four planes of 80 bytes a row, one segment each,
// written byte by byte by the processor (no drawing hardware is used).
// Colour bit 0 is the plane at A800h, bit 1 B000h, bit 2 B800h and bit 3
// E000h; the analog palette gives each of the 16 colours its levels. A plane is reached through FS, loaded by each
// primitive (the compiler's code never touches FS; a BIOS or driver call
// might). While graphics are shown the text layer, function-key row
// included, is hidden; closing clears the planes and brings the text back.
// Saved image rows are the four planes one after the other, each
// ceil(width / 8) bytes with the image's left column in bit 7 of the first.
#include "graphics/screen.h"

#include "bios.h"

namespace {

constexpr int WIDTH = 640;
constexpr int HEIGHT = 400;
constexpr int ROW_BYTES = 80;
constexpr int PLANES = 4;
constexpr int COLOURS = 16;
constexpr std::uint32_t PLANE_BYTES = static_cast<std::uint32_t>(HEIGHT) * ROW_BYTES;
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

inline void out_byte(std::uint16_t port, std::uint8_t value) {
    asm volatile("outb %0, %1" : : "a"(value), "Nd"(port));
}

void graphics_bios(std::uint16_t ax, std::uint16_t cx = 0) {
    int_regs r;
    r.ax = ax;
    r.cx = cx;
    bios_call<0x18>(r);
}

inline void select_plane(int plane) {
    asm volatile("movw %0, %%fs" : : "r"(PLANE_SEGMENTS[plane]));
}

inline std::uint8_t plane_read(std::uint32_t offset) {
    std::uint8_t value;
    asm volatile("movb %%fs:(%1), %0" : "=q"(value) : "r"(offset) : "memory");
    return value;
}

inline void plane_write(std::uint32_t offset, std::uint8_t value) {
    asm volatile("movb %1, %%fs:(%0)" : : "r"(offset), "q"(value) : "memory");
}

// The bits of `mask` take `value`, the others stay.
inline void plane_merge(std::uint32_t offset, std::uint8_t mask, std::uint8_t value) {
    plane_write(offset, static_cast<std::uint8_t>((plane_read(offset) & ~mask) | (value & mask)));
}

std::uint32_t row_offset(int y) { return static_cast<std::uint32_t>(y) * ROW_BYTES; }

void clear_planes() {
    for (int plane = 0; plane < PLANES; ++plane) {
        select_plane(plane);
        for (std::uint32_t offset = 0; offset < PLANE_BYTES; ++offset) plane_write(offset, 0);
    }
}

// One byte column from top to bottom in one plane.
void fill_column(int top, int bottom, int byte, std::uint8_t mask, std::uint8_t value) {
    std::uint32_t offset = row_offset(top) + static_cast<std::uint32_t>(byte);
    for (int y = top; y <= bottom; ++y, offset += ROW_BYTES) plane_merge(offset, mask, value);
}

std::uint8_t plane_value(int colour, int plane) { return (colour >> plane & 1) != 0 ? 0xFF : 0x00; }

// The palette's 16 levels (0 to 15) of a colour byte: level v shows as 17 v.
std::uint8_t level_of(std::uint8_t byte) { return static_cast<std::uint8_t>((byte + 8) / 17); }

void read_plane_row(int y, int plane, int first_byte, int count, std::uint8_t* out) {
    select_plane(plane);
    std::uint32_t offset = row_offset(y) + static_cast<std::uint32_t>(first_byte);
    for (int i = 0; i < count; ++i) out[i] = plane_read(offset++);
}

void write_plane_row(int y, int plane, int first_byte, int count, const std::uint8_t* values,
                     std::uint8_t first_mask, std::uint8_t last_mask) {
    select_plane(plane);
    const std::uint32_t row = row_offset(y) + static_cast<std::uint32_t>(first_byte);
    if (count == 1) first_mask = static_cast<std::uint8_t>(first_mask & last_mask);
    plane_merge(row, first_mask, values[0]);
    if (count > 1) {
        for (int i = 1; i < count - 1; ++i) plane_write(row + static_cast<std::uint32_t>(i), values[i]);
        plane_merge(row + static_cast<std::uint32_t>(count - 1), last_mask, values[count - 1]);
    }
}

// The rows of screen_save and screen_restore, one plane of one row at a time.
void save_rows(int x, int y, int count, int rows, int column, std::uint8_t* image, unsigned stride) {
    const int bytes = static_cast<int>(stride / PLANES);
    const int origin = x - column;  // the screen column of the image's column 0, maybe off the screen
    const int shift = origin & 7;
    const int first_byte = origin >> 3;  // the screen byte holding the image's column 0
    // The screen bytes that hold the saved pixels, and of their first and last only those pixels.
    const int from = x >> 3;
    const int to = (x + count - 1) >> 3;
    const auto from_mask = static_cast<std::uint8_t>(0xFF >> (x & 7));
    const auto to_mask = static_cast<std::uint8_t>(0xFF << (7 - ((x + count - 1) & 7)));
    std::uint8_t screen[ROW_BYTES + 2];
    for (int r = 0; r < rows; ++r) {
        std::uint8_t* p = image + static_cast<unsigned>(r) * stride;
        for (int plane = 0; plane < PLANES; ++plane, p += bytes) {
            for (int i = 0; i <= bytes; ++i) screen[i] = 0;
            std::uint8_t* held = screen + (from - first_byte);
            read_plane_row(y + r, plane, from, to - from + 1, held);
            held[0] = static_cast<std::uint8_t>(held[0] & from_mask);
            held[to - from] = static_cast<std::uint8_t>(held[to - from] & to_mask);
            for (int i = 0; i < bytes; ++i) {
                const unsigned pair = static_cast<unsigned>(screen[i]) << 8 | screen[i + 1];
                p[i] = static_cast<std::uint8_t>(pair >> (8 - shift));
            }
        }
    }
}

void restore_rows(int x, int y, int count, int rows, int column, const std::uint8_t* image, unsigned stride) {
    const int bytes = static_cast<int>(stride / PLANES);
    const int origin = x - column;
    const int first = x >> 3;
    const int last = (x + count - 1) >> 3;
    const auto first_mask = static_cast<std::uint8_t>(0xFF >> (x & 7));
    const auto last_mask = static_cast<std::uint8_t>(0xFF << (7 - ((x + count - 1) & 7)));
    // Screen byte b holds image columns 8b - origin .. 8b - origin + 7.
    std::uint8_t row_bytes[ROW_BYTES];
    for (int r = 0; r < rows; ++r) {
        const std::uint8_t* planes = image + static_cast<unsigned>(r) * stride;
        for (int plane = 0; plane < PLANES; ++plane) {
            const std::uint8_t* source = planes + plane * bytes;
            for (int b = first; b <= last; ++b) {
                const int image_column = 8 * b - origin;  // may be negative for the first byte
                const int at = image_column >> 3;
                const int shift = image_column & 7;
                const unsigned high = at >= 0 && at < bytes ? source[at] : 0;
                const unsigned low = at + 1 >= 0 && at + 1 < bytes ? source[at + 1] : 0;
                row_bytes[b - first] = static_cast<std::uint8_t>((high << 8 | low) >> (8 - shift));
            }
            write_plane_row(y + r, plane, first, last - first + 1, row_bytes, first_mask, last_mask);
        }
    }
}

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

void screen_fill(int left, int top, int right, int bottom, int colour) {
    const int first = left >> 3;
    const int last = right >> 3;
    const auto first_mask = static_cast<std::uint8_t>(0xFF >> (left & 7));
    const auto last_mask = static_cast<std::uint8_t>(0xFF << (7 - (right & 7)));
    for (int plane = 0; plane < PLANES; ++plane) {
        select_plane(plane);
        const std::uint8_t value = plane_value(colour, plane);
        if (first == last) {
            fill_column(top, bottom, first, static_cast<std::uint8_t>(first_mask & last_mask), value);
            continue;
        }
        fill_column(top, bottom, first, first_mask, value);
        fill_column(top, bottom, last, last_mask, value);
        for (int y = top; y <= bottom; ++y) {
            const std::uint32_t row = row_offset(y);
            for (int b = first + 1; b < last; ++b) plane_write(row + static_cast<std::uint32_t>(b), value);
        }
    }
}

void screen_bits(int x, int y, const std::uint32_t* rows, int count, int width, int colour) {
    const int shift = x & 7;
    for (int plane = 0; plane < PLANES; ++plane) {
        select_plane(plane);
        const std::uint8_t value = plane_value(colour, plane);
        std::uint32_t offset = row_offset(y) + static_cast<std::uint32_t>(x >> 3);
        for (int r = 0; r < count; ++r, offset += ROW_BYTES) {
            // Bit 31 is the pixel at x; byte by byte from the one holding it.
            std::uint32_t bits = rows[r] << (32 - width);
            auto mask = static_cast<std::uint8_t>(bits >> (24 + shift));
            bits <<= 8 - shift;
            for (std::uint32_t at = offset;; ++at) {
                if (mask != 0) plane_merge(at, mask, value);
                if (bits == 0) break;
                mask = static_cast<std::uint8_t>(bits >> 24);
                bits <<= 8;
            }
        }
    }
}

unsigned screen_image_row_bytes(int width) { return static_cast<unsigned>(PLANES * ((width + 7) / 8)); }

void screen_save(int x, int y, int count, int rows, int column, std::uint8_t* image, unsigned stride) {
    save_rows(x, y, count, rows, column, image, stride);
}

void screen_restore(int x, int y, int count, int rows, int column, const std::uint8_t* image, unsigned stride) {
    restore_rows(x, y, count, rows, column, image, stride);
}
