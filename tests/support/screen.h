// The picture of the screen that every test reads: video memory as rows of
// hex digits, one per pixel ('0' to 'f', '-' off the screen), rows ending in
// a line feed, so that a failed comparison prints as a picture.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/drivers.h"
#include "machine/graphics.h"
#include "machine.h"
#include "video.h"

namespace test_support {

inline char colour_digit(int colour) { return colour < 0 ? '-' : "0123456789abcdef"[colour & 15]; }

// The pixels of a copy of video memory from (left, top) to (right, bottom)
// inclusive.
inline std::string memory_rows(const video_memory& memory, int left, int top, int right, int bottom) {
    std::string text;
    for (int y = top; y <= bottom; ++y) {
        for (int x = left; x <= right; ++x) {
            const bool on_screen = x >= 0 && y >= 0 && x < memory.width && y < memory.height;
            text += colour_digit(on_screen ? memory.pixels[static_cast<std::size_t>(y * memory.width + x)] : -1);
        }
        text += '\n';
    }
    return text;
}

// The same of the screen as it is now.
inline std::string screen_rows(int left, int top, int right, int bottom) {
    return memory_rows(video(), left, top, right, bottom);
}

// Literal rows joined into the form that screen_rows gives.
inline std::string rows(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + '\n';
    return text;
}

inline std::string repeat(char c, int n) { return std::string(static_cast<std::size_t>(n), c); }

inline void fill_screen(int colour) {
    set_fill_style(FILL_SOLID, colour);
    bar(0, 0, 639, 479);
}

// A background in which neighbouring pixels differ, so that a band put back
// one pixel off shows.
inline void paint_pattern() {
    for (int y = 0; y < video().height; ++y)
        for (int x = 0; x < video().width; ++x) video_plot(x, y, (x * 3 + y * 5) % 16);
}

inline std::vector<int> snapshot() {
    std::vector<int> pixels;
    for (int y = 0; y < video().height; ++y)
        for (int x = 0; x < video().width; ++x) pixels.push_back(video_pixel(x, y));
    return pixels;
}

// GCC 12 at -O3 reports -Wrestrict inside std::string's operator+ here (GCC
// bug 105329, a false positive of the inlined memcpy); the code is sound.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ == 12
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
// Pixels of the rectangle that differ between two snapshots, described.
inline std::string differences(const std::vector<int>& before, const std::vector<int>& after, int left, int top,
                               int right, int bottom) {
    std::string text;
    int count = 0;
    const int width = video().width;
    for (int y = top; y <= bottom; ++y) {
        for (int x = left; x <= right; ++x) {
            const auto i = static_cast<std::size_t>(y * width + x);
            if (before[i] == after[i]) continue;
            if (++count <= 8)
                text += "(" + std::to_string(x) + "," + std::to_string(y) + ") " + std::to_string(before[i]) +
                        "->" + std::to_string(after[i]) + " ";
        }
    }
    if (count > 8) text += "... " + std::to_string(count) + " pixels in all";
    return text;
}
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ == 12
#pragma GCC diagnostic pop
#endif

}  // namespace test_support

// The graphics library alone, with its own defaults, open on the DOS/V
// driver at 640 x 480: for the tests of the library itself.
class open_screen : public ::testing::Test {
protected:
    void SetUp() override {
        machine_reset();
        ASSERT_GE(register_driver(DOSVGA_driver_image), 0);
        int driver = DETECT, mode = 0;
        open_graphics(&driver, &mode, "");
        ASSERT_EQ(graphics_result(), GRAPHICS_OK);
    }
    void TearDown() override { machine_reset(); }
};
