// The headless machine set up as the editor finds it: graphics open with a
// registered driver, the mouse reset (pointer hidden), the lock clear, the
// grids transparent; and the screen read back as text rows.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "machine/drivers.h"
#include "machine/graphics.h"
#include "machine/memory.h"
#include "editor/grid.h"
#include "headless.h"
#include "machine.h"
#include "mouse/mouse.h"
#include "mouse_driver.h"
#include "toolkit/control.h"
#include "toolkit/draw.h"
#include "toolkit/window.h"
#include "video.h"

// The pointer waits here, outside the dialog, whenever a test reads pixels.
constexpr int PARK_X = 10;
constexpr int PARK_Y = 450;

class machine_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        machine_reset();
        headless_set_idle_limit(200000);
        colour_scheme = 0;
        ASSERT_GE(register_driver(DOSVGA_driver_image), 0);
        int driver = DETECT;
        int mode = 0;
        open_graphics(&driver, &mode, "");
        set_text_justify(JUSTIFY_LEFT, JUSTIFY_CENTRE);
        set_fill_style(FILL_SOLID, 0);
        mouse_init();
        pointer_lock_clear();
        mouse_driver_set(PARK_X, PARK_Y, 0);
        for (auto& column : display_grid)
            for (auto& cell : column)
                cell = CELL_TRANSPARENT;
        for (auto& column : work_grid)
            for (auto& cell : column)
                cell = CELL_TRANSPARENT;
    }

    void TearDown() override
    {
        free_last_dialog();
        headless_set_idle_limit(0);
        colour_scheme = 0;
        current_window = nullptr;
        machine_reset();
    }

    // A dialog's records live until the program ends; behind a test they are
    // given back so that the leak checker sees none.
    static void free_last_dialog()
    {
        if (last_dialog == nullptr)
            return;
        for (control_rec* control = last_dialog->controls; control != nullptr;) {
            control_rec* next = control->next;
            heap_free(control);
            control = next;
        }
        heap_free(last_dialog);
        last_dialog = nullptr;
        control_tail_slot = nullptr;
    }
};

// The device colours of a screen rectangle, one hex digit a pixel, rows
// separated by line feeds.
inline std::string screen_rows(int left, int top, int width, int height)
{
    std::string rows;
    for (int y = top; y < top + height; ++y) {
        for (int x = left; x < left + width; ++x) {
            int colour = video_pixel(x, y);
            rows += colour < 0 ? '?' : "0123456789ABCDEF"[colour];
        }
        rows += '\n';
    }
    return rows;
}

// An 11 x 11 cell picture from its top row, its nine middle rows (all alike)
// and its bottom row.
inline std::string cell_picture(const char* top, const char* middle, const char* bottom)
{
    std::string rows = std::string(top) + '\n';
    for (int i = 0; i < 9; ++i)
        rows += std::string(middle) + '\n';
    return rows + bottom + '\n';
}

// Screen origin of the editor dialog's client area.
constexpr int CLIENT_LEFT = 304;
constexpr int CLIENT_TOP = 126;

inline std::string cell_on_screen(int column, int row)
{
    return screen_rows(CLIENT_LEFT + 11 * column, CLIENT_TOP + 11 * row, 11, 11);
}

// Device colours under scheme 0: light edges 15, dark 8.
inline const std::string RAISED_7 = cell_picture("FFFFFFFFFFF", "F7777777778", "F8888888888");
inline const std::string RAISED_F = cell_picture("FFFFFFFFFFF", "FFFFFFFFFF8", "F8888888888");
inline const std::string RAISED_8 = cell_picture("FFFFFFFFFFF", "F8888888888", "F8888888888");
inline const std::string SUNKEN_7 = cell_picture("88888888888", "8777777777F", "8FFFFFFFFFF");
inline const std::string SUNKEN_F = cell_picture("88888888888", "8FFFFFFFFFF", "8FFFFFFFFFF");
inline const std::string SUNKEN_8 = cell_picture("88888888888", "88888888888", "8FFFFFFFFFF");
// Under scheme 1: light edges 15, dark edges 7, faces (7) 0, painted mask
// (4) 4, mask after a shift (8) 7.
inline const std::string ALT_RAISED_0 = cell_picture("FFFFFFFFFFF", "F0000000007", "F7777777777");
inline const std::string ALT_RAISED_4 = cell_picture("FFFFFFFFFFF", "F4444444447", "F7777777777");
inline const std::string ALT_RAISED_7 = cell_picture("FFFFFFFFFFF", "F7777777777", "F7777777777");
