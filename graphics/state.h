// What the graphics library keeps between calls, shared by its files. A
// machine's power-on reset (the tests' machine) may set it back to
// graphics_state{}; nothing else outside the library touches it.
#pragma once

#include "machine/graphics.h"

constexpr int GRAPHICS_MAX_DRIVERS = 10;

struct graphics_state {
    const unsigned char* drivers[GRAPHICS_MAX_DRIVERS] = {};  // registered images, checked
    int driver_count = 0;
    bool open = false;
    int width = 0;  // of the open mode; 0 while closed
    int height = 0;
    int result = GRAPHICS_OK;
    int horizontal = JUSTIFY_LEFT;
    int vertical = JUSTIFY_TOP;
    int fill_pattern = FILL_SOLID;
    int fill_colour = 15;
    int colour = 15;
};

extern graphics_state graphics;

// text.cpp: out_text_xy with graphics open and text not null.
void graphics_draw_text(int x, int y, const char* text);
