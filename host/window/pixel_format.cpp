/*
 * Converts between 8-bit colour channels and the bit fields of a pixel. Both directions derive a
 * channel's shift and its highest level from the mask alone, so the mask's bits must be
 * contiguous.
 */
#include "pixel_format.h"

namespace {

int shift_of(std::uint32_t mask) {
    int shift = 0;
    while (mask != 0 && (mask & 1u) == 0) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

std::uint32_t channel_pixel(std::uint32_t mask, std::uint32_t value) {
    if (mask == 0) return 0;
    const int shift = shift_of(mask);
    const std::uint64_t levels = mask >> shift;
    // Adding 127 rounds to nearest. For mask 0xF800 and value 128: (128 * 31 + 127) / 255 = 16,
    // shifted left by 11.
    return static_cast<std::uint32_t>((value * levels + 127) / 255) << shift;
}

std::uint32_t channel_value(std::uint32_t mask, std::uint32_t pixel) {
    if (mask == 0) return 0;
    const int shift = shift_of(mask);
    const std::uint64_t levels = mask >> shift;
    const std::uint64_t level = (pixel & mask) >> shift;
    // Level 16 of 31 reads back as (16 * 255 + 15) / 31 = 132.
    return static_cast<std::uint32_t>((level * 255 + levels / 2) / levels);
}

}  // namespace

std::uint32_t pixel_of(const pixel_format& format, std::uint32_t rgb) {
    return channel_pixel(format.red_mask, (rgb >> 16) & 0xFF) | channel_pixel(format.green_mask, (rgb >> 8) & 0xFF) |
           channel_pixel(format.blue_mask, rgb & 0xFF);
}

std::uint32_t colour_of(const pixel_format& format, std::uint32_t pixel) {
    return channel_value(format.red_mask, pixel) << 16 | channel_value(format.green_mask, pixel) << 8 |
           channel_value(format.blue_mask, pixel);
}
