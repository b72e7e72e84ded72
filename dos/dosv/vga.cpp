// The screen of the graphics library on the VGA in its 16-colour planar
// mode 12h: 640 x 480, 80 bytes a row in each of four planes at A000:0000,
// written through the graphics controller's set/reset and bit mask. Saved
// image rows are in the planar form of planar.h.
//
// Video memory is reached through FS, loaded with A000h by each routine
// (the compiler's code never touches FS; a BIOS or driver call might). Every
// routine leaves the graphics controller as the BIOS set it: write mode 0,
// set/reset off, all bits and planes enabled.
#include "graphics/screen.h"

#include "bios.h"
#include "planar.h"

namespace {

constexpr int VGA_WIDTH = 640;
constexpr int VGA_HEIGHT = 480;
constexpr int VGA_ROW_BYTES = PLANAR_ROW_BYTES;
constexpr std::uint8_t GRAPHICS_MODE = 0x12;
constexpr std::uint8_t TEXT_MODE = 0x03;

constexpr std::uint16_t SEQUENCER = 0x3C4;
constexpr std::uint16_t GRAPHICS_CONTROLLER = 0x3CE;
constexpr std::uint8_t SEQ_MAP_MASK = 2;
constexpr std::uint8_t GC_SET_RESET = 0;
constexpr std::uint8_t GC_ENABLE_SET_RESET = 1;
constexpr std::uint8_t GC_READ_MAP = 4;
constexpr std::uint8_t GC_BIT_MASK = 8;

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

// Loads the latches from the byte and writes it: the bits of the bit mask
// take the new value, the others keep what the latches hold.
inline void video_merge(std::uint32_t offset, std::uint8_t value) {
    (void)video_read(offset);
    video_write(offset, value);
}

void start_colour(int colour) {
    select_video_memory();
    out_register(GRAPHICS_CONTROLLER, GC_SET_RESET, static_cast<std::uint8_t>(colour & 0x0F));
    out_register(GRAPHICS_CONTROLLER, GC_ENABLE_SET_RESET, 0x0F);
}

void end_drawing() {
    out_register(GRAPHICS_CONTROLLER, GC_ENABLE_SET_RESET, 0x00);
    out_register(GRAPHICS_CONTROLLER, GC_BIT_MASK, 0xFF);
    out_register(SEQUENCER, SEQ_MAP_MASK, 0x0F);
    out_register(GRAPHICS_CONTROLLER, GC_READ_MAP, 0);
}

std::uint32_t row_offset(int y) { return static_cast<std::uint32_t>(y) * VGA_ROW_BYTES; }

// One byte column from top to bottom, through the bit mask.
void fill_column(int top, int bottom, int byte, std::uint8_t mask) {
    out_register(GRAPHICS_CONTROLLER, GC_BIT_MASK, mask);
    std::uint32_t offset = row_offset(top) + static_cast<std::uint32_t>(byte);
    for (int y = top; y <= bottom; ++y, offset += VGA_ROW_BYTES) video_merge(offset, 0xFF);
}

void set_mode(std::uint8_t mode) {
    int_regs r;
    r.ax = mode;
    bios_call<0x10>(r);
}

// One plane of one row, bytes first_byte .. first_byte + count - 1 into out.
void read_plane_row(int y, int plane, int first_byte, int count, std::uint8_t* out) {
    out_register(GRAPHICS_CONTROLLER, GC_READ_MAP, static_cast<std::uint8_t>(plane));
    std::uint32_t offset = row_offset(y) + static_cast<std::uint32_t>(first_byte);
    for (int i = 0; i < count; ++i) out[i] = video_read(offset++);
}

// Writes values into one plane of one row at bytes first_byte ..
// first_byte + count - 1; of the first and last byte only the bits of
// first_mask and last_mask.
void write_plane_row(int y, int plane, int first_byte, int count, const std::uint8_t* values,
                     std::uint8_t first_mask, std::uint8_t last_mask) {
    out_register(SEQUENCER, SEQ_MAP_MASK, static_cast<std::uint8_t>(1 << plane));
    const std::uint32_t row = row_offset(y) + static_cast<std::uint32_t>(first_byte);
    if (count == 1) first_mask = static_cast<std::uint8_t>(first_mask & last_mask);
    out_register(GRAPHICS_CONTROLLER, GC_BIT_MASK, first_mask);
    video_merge(row, values[0]);
    if (count > 1) {
        out_register(GRAPHICS_CONTROLLER, GC_BIT_MASK, 0xFF);
        for (int i = 1; i < count - 1; ++i) video_write(row + static_cast<std::uint32_t>(i), values[i]);
        out_register(GRAPHICS_CONTROLLER, GC_BIT_MASK, last_mask);
        video_merge(row + static_cast<std::uint32_t>(count - 1), values[count - 1]);
    }
}

}  // namespace

bool screen_fits(int width, int height) { return width == VGA_WIDTH && height <= VGA_HEIGHT; }

// Setting the mode clears video memory to colour 0; the VGA's own palette
// is the driver's.
void screen_open(int, int, const std::uint8_t*) { set_mode(GRAPHICS_MODE); }

void screen_close() { set_mode(TEXT_MODE); }

void screen_fill(int left, int top, int right, int bottom, int colour) {
    start_colour(colour);
    const int first = left >> 3;
    const int last = right >> 3;
    const auto first_mask = static_cast<std::uint8_t>(0xFF >> (left & 7));
    const auto last_mask = static_cast<std::uint8_t>(0xFF << (7 - (right & 7)));
    if (first == last) {
        fill_column(top, bottom, first, static_cast<std::uint8_t>(first_mask & last_mask));
    } else {
        fill_column(top, bottom, first, first_mask);
        fill_column(top, bottom, last, last_mask);
        if (last > first + 1) {
            out_register(GRAPHICS_CONTROLLER, GC_BIT_MASK, 0xFF);
            for (int y = top; y <= bottom; ++y) {
                const std::uint32_t row = row_offset(y);
                for (int b = first + 1; b < last; ++b) video_write(row + static_cast<std::uint32_t>(b), 0xFF);
            }
        }
    }
    end_drawing();
}

void screen_bits(int x, int y, const std::uint32_t* rows, int count, int width, int colour) {
    start_colour(colour);
    const int shift = x & 7;
    std::uint32_t offset = row_offset(y) + static_cast<std::uint32_t>(x >> 3);
    for (int r = 0; r < count; ++r, offset += VGA_ROW_BYTES) {
        // Bit 31 is the pixel at x; byte by byte from the one holding it.
        std::uint32_t bits = rows[r] << (32 - width);
        auto mask = static_cast<std::uint8_t>(bits >> (24 + shift));
        bits <<= 8 - shift;
        for (std::uint32_t at = offset;; ++at) {
            if (mask != 0) {
                out_register(GRAPHICS_CONTROLLER, GC_BIT_MASK, mask);
                video_merge(at, 0xFF);
            }
            if (bits == 0) break;
            mask = static_cast<std::uint8_t>(bits >> 24);
            bits <<= 8;
        }
    }
    end_drawing();
}

unsigned screen_image_row_bytes(int width) { return planar_image_row_bytes(width); }

void screen_save(int x, int y, int count, int rows, int column, std::uint8_t* image, unsigned stride) {
    select_video_memory();
    planar_save(x, y, count, rows, column, image, stride, read_plane_row);
    out_register(GRAPHICS_CONTROLLER, GC_READ_MAP, 0);
}

void screen_restore(int x, int y, int count, int rows, int column, const std::uint8_t* image, unsigned stride) {
    select_video_memory();
    planar_restore(x, y, count, rows, column, image, stride, write_plane_row);
    end_drawing();
}
