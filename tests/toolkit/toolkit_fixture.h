// A fresh machine with graphics open as the program opens them, the mouse
// reset, the pointer hidden and the toolkit's globals at their start values.
#pragma once

#include <gtest/gtest.h>

#include "machine/drivers.h"
#include "machine/graphics.h"
#include "machine.h"
#include "mouse/mouse.h"
#include "mouse_driver.h"
#include "tests/toolkit/test_support.h"
#include "toolkit/control.h"
#include "toolkit/draw.h"
#include "toolkit/window.h"

class ToolkitTest : public ::testing::Test {
protected:
    void SetUp() override {
        machine_reset();
        colour_scheme = 0;
        test_support::free_toolkit_records();
        pointer_lock = 1;
        ASSERT_GE(register_driver(DOSVGA_driver_image), 0);
        int driver = DETECT;
        int mode = 0;
        open_graphics(&driver, &mode, "");
        ASSERT_EQ(graphics_result(), GRAPHICS_OK);
        set_text_justify(JUSTIFY_LEFT, JUSTIFY_CENTRE);
        mouse_init();
        pointer_lock_clear();
        mouse_driver_set(630, 470, 0);
        mouse_driver_log_clear();
    }
    void TearDown() override {
        test_support::free_toolkit_records();
        colour_scheme = 0;
    }

    // Makes the pointer visible at (x, y) with the button up.
    static void show_pointer_at(int x, int y) {
        mouse_driver_set(x, y, 0);
        pointer_show(1);
        ASSERT_EQ(mouse_driver_visibility(), 0);
        mouse_driver_log_clear();
    }
};
