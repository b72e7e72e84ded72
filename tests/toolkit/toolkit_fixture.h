// The toolkit's tests start from graphics opened as the program opens them,
// the pointer hidden in the bottom right corner.
#pragma once

#include "heap_control.h"
#include "tests/support/program_screen.h"
#include "toolkit/control.h"
#include "toolkit/draw.h"
#include "toolkit/window.h"

class ToolkitTest : public program_screen_test {
protected:
    ToolkitTest() : program_screen_test(630, 470) {}
};
