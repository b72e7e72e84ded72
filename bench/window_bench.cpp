// A present of the deliverables' window, on the X server that DISPLAY
// names: after the pointer moved (two 16 x 16 areas changed), after a cell
// was repainted, and after the whole screen changed.
#include <benchmark/benchmark.h>

#include "display.h"
#include "machine/drivers.h"
#include "machine/graphics.h"
#include "video.h"

namespace {

bool open_screen() {
    static bool opened = false;
    if (!opened) {
        register_driver(DOSVGA_driver_image);
        int driver = DETECT;
        int mode = 0;
        open_graphics(&driver, &mode, "");
        display_present();
        opened = true;
    }
    return true;
}

// Changes the pixels of [x, x + w) x [y, y + h) to a new colour.
void change(int x, int y, int w, int h, int colour) {
    set_fill_style(FILL_SOLID, colour);
    bar(x, y, x + w - 1, y + h - 1);
}

void BM_present_pointer_move(benchmark::State& state) {
    open_screen();
    int i = 0;
    for (auto _ : state) {
        ++i;
        change(100 + i % 200, 200, 16, 16, i % 16);
        change(300 + i % 200, 300, 16, 16, (i + 7) % 16);
        display_present();
    }
}
BENCHMARK(BM_present_pointer_move);

void BM_present_cell(benchmark::State& state) {
    open_screen();
    int i = 0;
    for (auto _ : state) {
        ++i;
        change(305 + 11 * (i % 16), 127, 9, 9, i % 16);
        display_present();
    }
}
BENCHMARK(BM_present_cell);

void BM_present_whole_screen(benchmark::State& state) {
    open_screen();
    int i = 0;
    for (auto _ : state) {
        change(0, 0, 640, 480, ++i % 16);
        display_present();
    }
}
BENCHMARK(BM_present_whole_screen);

}  // namespace

BENCHMARK_MAIN();
