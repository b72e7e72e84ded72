// A test program for the window tests: opens graphics with the driver named by
// its argument ("pc98" or "dosvga"), resets the mouse and shows the pointer,
// then reports on stdout, one line each, every change of the mouse reading
// ("mouse <buttons> <x> <y>") and every character typed ("key <code>"),
// until Esc. It first prints "screen <width> <height>". With "bars" as a
// second argument it also fills a bar in each of the 16 device colours, bar
// i from x = 40 i to 40 i + 39 and from y = 16 to y = 63. With "draw" it
// draws on every pass of its loop instead: a line at x 16 + (pass mod 256),
// from y 20 to 40, in a colour that changes every 256 passes, and the pass
// count in binary below it, bit i a line at x 16 + 8 i from y 44 to 48, in
// colour 15 where the bit is set and 1 where it is not.
#include <cstdio>
#include <cstring>

#include "machine/console.h"
#include "machine/drivers.h"
#include "machine/graphics.h"
#include "machine/interrupt.h"

namespace {

dos_regs mouse_call(int service) {
    dos_regs regs;
    regs.ax = static_cast<std::uint16_t>(service);
    dos_interrupt(0x33, regs);
    return regs;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const bool pc98 = argc > 1 && std::strcmp(argv[1], "pc98") == 0;
    if (register_driver(pc98 ? PC98_driver_image : DOSVGA_driver_image) < 0) return 1;
    int driver = DETECT;
    int mode = 0;
    open_graphics(&driver, &mode, "");
    std::printf("screen %d %d\n", max_x() + 1, max_y() + 1);
    // A frame around the screen and a mark every 64 pixels, to see the scale.
    set_colour(15);
    line(0, 0, max_x(), 0);
    line(0, max_y(), max_x(), max_y());
    line(0, 0, 0, max_y());
    line(max_x(), 0, max_x(), max_y());
    for (int x = 64; x < max_x(); x += 64) line(x, 0, x, 8);
    if (argc > 2 && std::strcmp(argv[2], "bars") == 0) {
        for (int colour = 0; colour < 16; ++colour) {
            set_fill_style(FILL_SOLID, colour);
            bar(40 * colour, 16, 40 * colour + 39, 63);
        }
    }

    mouse_call(0);
    mouse_call(1);
    const bool draw = argc > 2 && std::strcmp(argv[2], "draw") == 0;
    long pass = 0;
    int buttons = -1;
    int x = -1;
    int y = -1;
    for (;;) {
        if (draw) {
            set_colour(static_cast<int>(1 + (pass / 256) % 15));
            const int at = 16 + static_cast<int>(pass % 256);
            line(at, 20, at, 40);
            for (int bit = 0; bit < 32; ++bit) {
                set_colour((static_cast<unsigned long>(pass) >> bit) & 1u ? 15 : 1);
                line(16 + 8 * bit, 44, 16 + 8 * bit, 48);
            }
            ++pass;
        }
        if (key_waiting() != 0) {
            const int c = read_key();
            std::printf("key %d\n", c);
            if (c == 27) break;
        }
        const dos_regs r = mouse_call(3);
        if (r.bx != buttons || r.cx != x || r.dx != y) {
            buttons = r.bx;
            x = r.cx;
            y = r.dx;
            std::printf("mouse %d %d %d\n", buttons, x, y);
        }
    }
    mouse_call(2);
    close_graphics();
    return 0;
}
