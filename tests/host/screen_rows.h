// Reading video memory back as text rows for the graphics and text tests:
// one character per pixel, the colour in hex ('0' to 'f'), so a failed
// comparison prints as a picture.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "machine/drivers.h"
#include "machine/graphics.h"
#include "machine.h"
#include "video.h"

// Rows y0..y1 of columns x0..x1, each row ending in '\n'; '.' off screen.
inline std::string screen_rows(int x0, int y0, int x1, int y1) {
    std::string out;
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            int c = video_pixel(x, y);
            out += c < 0 ? '.' : "0123456789abcdef"[c];
        }
        out += '\n';
    }
    return out;
}

// Joins literal rows into the form screen_rows gives.
inline std::string rows(std::initializer_list<const char*> lines) {
    std::string out;
    for (const char* line : lines) out += std::string(line) + '\n';
    return out;
}

// A machine with graphics open on the DOS/V driver, 640 x 480.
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
