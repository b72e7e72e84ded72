// Graphics opened as the program opens them: the DOS/V driver registered,
// automatic detection, text justified left and centred vertically, a solid
// fill in logical colour 0; the mouse reset (pointer hidden), the lock
// clear, the pointer parked, the toolkit's globals at their start.
#pragma once

#include <gtest/gtest.h>

#include "machine/drivers.h"
#include "machine/graphics.h"
#include "headless.h"
#include "machine.h"
#include "mouse/mouse.h"
#include "mouse_driver.h"
#include "tests/support/records.h"
#include "tests/support/screen.h"
#include "toolkit/draw.h"

class program_screen_test : public ::testing::Test {
protected:
    // Where the pointer waits, hidden, when a test begins.
    explicit program_screen_test(int park_x = 10, int park_y = 450) : park_x_(park_x), park_y_(park_y) {}

    void SetUp() override {
        machine_reset();
        headless_set_idle_limit(200000);
        colour_scheme = 0;
        test_support::free_toolkit_records();
        ASSERT_GE(register_driver(DOSVGA_driver_image), 0);
        int driver = DETECT;
        int mode = 0;
        open_graphics(&driver, &mode, "");
        ASSERT_EQ(graphics_result(), GRAPHICS_OK);
        set_text_justify(JUSTIFY_LEFT, JUSTIFY_CENTRE);
        set_fill_style(FILL_SOLID, map_colour(0));
        mouse_init();
        pointer_lock_clear();
        mouse_driver_set(park_x_, park_y_, 0);
        mouse_driver_log_clear();
    }

    void TearDown() override {
        test_support::free_toolkit_records();
        headless_set_idle_limit(0);
        colour_scheme = 0;
        machine_reset();
    }

    // Makes the pointer visible at (x, y) with the button up.
    static void show_pointer_at(int x, int y) {
        mouse_driver_set(x, y, 0);
        pointer_show(1);
        ASSERT_EQ(mouse_driver_visibility(), 0);
        mouse_driver_log_clear();
    }

private:
    int park_x_;
    int park_y_;
};
