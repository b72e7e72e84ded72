// Installs the pointer saved by the program with the mouse driver's own
// service 9 and shows it over a known background, for the test to read:
// the arrays of PTR_SHP.C are built in (the file on the include path), the
// pointer's top left at (SHAPE_X, SHAPE_Y) with hot spot (0, 0).
//
// The background inside the box from (64, 64) to (191, 191) is the pattern
// 1 + (x + 2y) mod 14 (never 0 or 15, so black, white and the background
// are told apart at every pixel); around it colour 3.
#include <cstdint>

#include "hold.h"
#include "machine/graphics.h"
#include "machine/interrupt.h"
#include "machine/textfile.h"
#include "platform/driver.h"

namespace saved {
// The export as it stands. Its words are `unsigned int`, which is 32 bits
// here and 16 under a 16-bit DOS compiler: they are taken as 16-bit below.
#include "PTR_SHP.C"
}  // namespace saved

namespace {

constexpr int SHAPE_X = 100;
constexpr int SHAPE_Y = 100;
std::uint16_t shape[32];

void mouse(std::uint16_t service, std::uint16_t cx, std::uint16_t dx, const void* buffer = nullptr) {
    dos_regs regs;
    regs.ax = service;
    regs.cx = cx;
    regs.dx = dx;
    regs.far_address = buffer;
    dos_interrupt(0x33, regs);
}

}  // namespace

int main(int, char**) {
    static_assert(sizeof saved::mouse_mask / sizeof saved::mouse_mask[0] == 16);
    static_assert(sizeof saved::mouse_cursor / sizeof saved::mouse_cursor[0] == 16);
    for (int i = 0; i < 16; ++i) {
        shape[i] = static_cast<std::uint16_t>(saved::mouse_mask[i]);
        shape[16 + i] = static_cast<std::uint16_t>(saved::mouse_cursor[i]);
    }
    register_driver(linked_graphics_driver());
    int driver = DETECT, mode = 0;
    open_graphics(&driver, &mode, "");
    set_fill_style(FILL_SOLID, 3);
    bar(0, 0, max_x(), max_y());
    for (int y = 64; y < 192; ++y) {
        for (int x = 64; x < 192; ++x) {
            set_fill_style(FILL_SOLID, 1 + (x + 2 * y) % 14);
            bar(x, y, x, y);
        }
    }
    mouse(0, 0, 0);
    mouse(9, 0, 0, shape);  // BX = 0: hot spot (0, 0)
    mouse(4, SHAPE_X, SHAPE_Y);
    mouse(1, 0, 0);
    text_file* done = text_file_create("SHOWN.TXT");
    text_file_printf(done, "shown\n");
    text_file_commit(done);
    hold_screen(30);
    close_graphics();
    return 0;
}
