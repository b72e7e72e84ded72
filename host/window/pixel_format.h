// A TrueColor visual's pixels: where each of red, green and blue sits in a
// pixel value, and how many bytes a pixel takes in an image.
#pragma once

#include <cstdint>

struct pixel_format {
    std::uint32_t red_mask = 0;
    std::uint32_t green_mask = 0;
    std::uint32_t blue_mask = 0;
    int bytes_per_pixel = 4;
};

// The pixel value nearest to the colour 0xRRGGBB: each channel rounded to
// the levels its mask holds (a channel of n bits reads back as level *
// 255 / (2^n - 1)), so colours the format can hold come out exact and black
// is always 0.
std::uint32_t pixel_of(const pixel_format& format, std::uint32_t rgb);

// The colour 0xRRGGBB a pixel value reads back as, each channel scaled up
// from its levels.
std::uint32_t colour_of(const pixel_format& format, std::uint32_t pixel);
