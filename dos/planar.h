// Saved image rows of a 640-dot planar screen in 16 colours (the VGA's, the
// PC-9801's), stated once for both: a row is the four planes one after the
// other, each ceil(width / 8) bytes with the image's left column in bit 7
// of the first. The screens differ only in how they read and write one
// plane of one screen row, which they pass in. Seen only by the DOS machine.
#pragma once

#include <cstdint>

constexpr int PLANAR_PLANES = 4;
constexpr int PLANAR_ROW_BYTES = 80;

inline unsigned planar_image_row_bytes(int width) {
    return static_cast<unsigned>(PLANAR_PLANES * ((width + 7) / 8));
}

// screen_save of graphics/screen.h. read_row(y, plane, first_byte, count,
// out) reads bytes first_byte .. first_byte + count - 1 of one plane of
// screen row y.
template <typename ReadRow>
void planar_save(int x, int y, int count, int rows, int column, std::uint8_t* image, unsigned stride,
                 ReadRow read_row) {
    const int bytes = static_cast<int>(stride / PLANAR_PLANES);
    const int origin = x - column;  // the screen column of the image's column 0, maybe off the screen
    const int shift = origin & 7;
    const int first_byte = origin >> 3;  // the screen byte holding the image's column 0
    // The screen bytes that hold the saved pixels, and of their first and last only those pixels.
    const int from = x >> 3;
    const int to = (x + count - 1) >> 3;
    const auto from_mask = static_cast<std::uint8_t>(0xFF >> (x & 7));
    const auto to_mask = static_cast<std::uint8_t>(0xFF << (7 - ((x + count - 1) & 7)));
    std::uint8_t screen[PLANAR_ROW_BYTES + 2];
    for (int r = 0; r < rows; ++r) {
        std::uint8_t* p = image + static_cast<unsigned>(r) * stride;
        for (int plane = 0; plane < PLANAR_PLANES; ++plane, p += bytes) {
            for (int i = 0; i <= bytes; ++i) screen[i] = 0;
            std::uint8_t* held = screen + (from - first_byte);
            read_row(y + r, plane, from, to - from + 1, held);
            held[0] = static_cast<std::uint8_t>(held[0] & from_mask);
            held[to - from] = static_cast<std::uint8_t>(held[to - from] & to_mask);
            for (int i = 0; i < bytes; ++i) {
                const unsigned pair = static_cast<unsigned>(screen[i]) << 8 | screen[i + 1];
                p[i] = static_cast<std::uint8_t>(pair >> (8 - shift));
            }
        }
    }
}

// screen_restore of graphics/screen.h. write_row(y, plane, first_byte,
// count, values, first_mask, last_mask) writes bytes first_byte ..
// first_byte + count - 1 of one plane of screen row y, of the first and
// last byte only the bits of first_mask and last_mask.
template <typename WriteRow>
void planar_restore(int x, int y, int count, int rows, int column, const std::uint8_t* image, unsigned stride,
                    WriteRow write_row) {
    const int bytes = static_cast<int>(stride / PLANAR_PLANES);
    const int origin = x - column;
    const int first = x >> 3;
    const int last = (x + count - 1) >> 3;
    const auto first_mask = static_cast<std::uint8_t>(0xFF >> (x & 7));
    const auto last_mask = static_cast<std::uint8_t>(0xFF << (7 - ((x + count - 1) & 7)));
    // Screen byte b holds image columns 8b - origin .. 8b - origin + 7.
    std::uint8_t row_bytes[PLANAR_ROW_BYTES];
    for (int r = 0; r < rows; ++r) {
        const std::uint8_t* planes = image + static_cast<unsigned>(r) * stride;
        for (int plane = 0; plane < PLANAR_PLANES; ++plane) {
            const std::uint8_t* source = planes + plane * bytes;
            for (int b = first; b <= last; ++b) {
                const int image_column = 8 * b - origin;  // may be negative for the first byte
                const int at = image_column >> 3;
                const int shift = image_column & 7;
                const unsigned high = at >= 0 && at < bytes ? source[at] : 0;
                const unsigned low = at + 1 >= 0 && at + 1 < bytes ? source[at + 1] : 0;
                row_bytes[b - first] = static_cast<std::uint8_t>((high << 8 | low) >> (8 - shift));
            }
            write_row(y + r, plane, first, last - first + 1, row_bytes, first_mask, last_mask);
        }
    }
}
