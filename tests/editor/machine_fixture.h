// The headless machine set up as the editor finds it: graphics opened as the
// program opens them, the mouse reset (pointer hidden) and parked outside
// the dialog, the lock clear, the grids transparent.
#pragma once

#include <gtest/gtest.h>

#include "editor/grid.h"
#include "tests/support/pictures.h"
#include "tests/support/program_screen.h"
#include "toolkit/control.h"
#include "toolkit/draw.h"
#include "toolkit/window.h"
#include "video.h"

// The pointer waits here, outside the dialog, whenever a test reads pixels.
constexpr int PARK_X = 10;
constexpr int PARK_Y = 450;

using test_support::ALT_RAISED_0;
using test_support::ALT_RAISED_4;
using test_support::ALT_RAISED_7;
using test_support::cell_on_screen;
using test_support::cell_picture;
using test_support::CLIENT_LEFT;
using test_support::CLIENT_TOP;
using test_support::RAISED_7;
using test_support::RAISED_8;
using test_support::RAISED_F;
using test_support::screen_rows;
using test_support::SUNKEN_7;
using test_support::SUNKEN_8;
using test_support::SUNKEN_F;

class machine_test : public program_screen_test {
protected:
    machine_test() : program_screen_test(PARK_X, PARK_Y) {}

    void SetUp() override
    {
        program_screen_test::SetUp();
        for (auto& column : display_grid)
            for (auto& cell : column)
                cell = CELL_TRANSPARENT;
        for (auto& column : work_grid)
            for (auto& cell : column)
                cell = CELL_TRANSPARENT;
    }
};
