// The editor's hot paths on the deliverables' machine without a window, each timed as the editor
// runs them: one pass of its loop (the key test and one poll of the dialog's
// 264 controls) with nothing changing; a click on a cell (the pass that
// toggles and repaints it and the pass that redraws it raised); a click on
// "→" (the shift with its repaint); and one export of the picture.
//
// The editor runs for real inside each benchmark; every pass of its loop
// starts with its key test, which reaches the wrapped key_waiting below, and
// there the benchmark's clock is read and the next input is pushed.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "editor/editor.h"
#include "editor/export.h"
#include "editor/grid.h"
#include "input.h"
#include "machine/console.h"
#include "machine/drivers.h"
#include "machine/graphics.h"
#include "machine/memory.h"
#include "mouse/mouse.h"
#include "heap_control.h"
#include "input_script.h"
#include "mouse_driver.h"
#include "toolkit/control.h"
#include "toolkit/draw.h"
#include "toolkit/window.h"
#include "video.h"

// key_waiting's linker name; the link wraps it (see CMakeLists.txt).
extern "C" int __real__Z11key_waitingv();

// The machine's clock moves a step (bench_machine.cpp).
void bench_clock_step();

namespace {

// Called at the top of every pass of the editor's loop.
void (*pass_hook)() = nullptr;

constexpr int KEY_ESC = 27;
// Screen points of the dialog's controls.
constexpr int CELL_X = 304 + 11 * 7 + 5;  // cell (7, 7)
constexpr int CELL_Y = 126 + 11 * 7 + 5;
constexpr int RIGHT_X = 304 + 44 + 21;  // "→"
constexpr int RIGHT_Y = 126 + 197 + 10;
constexpr int REST_X = 304 + 11 * 3 + 5;  // over cell (3, 3), no button
constexpr int REST_Y = 126 + 11 * 3 + 5;

void reset_machine() {
    graphics_reset();
    mouse_driver_reset();
    input_reset();
    keyboard_reset();
}

// The machine as the shell leaves it for the editor: graphics open, the
// pointer shown over the grid, the lock clear.
void start_machine() {
    reset_machine();
    colour_scheme = 0;
    register_driver(DOSVGA_driver_image);
    int driver = DETECT;
    int mode = 0;
    open_graphics(&driver, &mode, "");
    set_text_justify(JUSTIFY_LEFT, JUSTIFY_CENTRE);
    set_fill_style(FILL_SOLID, 0);
    mouse_init();
    pointer_lock_clear();
    mouse_driver_set(REST_X, REST_Y, 0);
    pointer_show(1);
}

// The dialog's records live until a program ends; between benchmarks they
// are given back.
void stop_machine() {
    pass_hook = nullptr;
    close_graphics();
    heap_give_back_everything();
    control_tail_slot = nullptr;
    current_window = nullptr;
    reset_machine();
}

benchmark::State* running = nullptr;
int passes = 0;
int passes_per_iteration = 1;
void (*push_iteration)() = nullptr;

// Every passes_per_iteration passes one iteration ends and the next one's
// input is pushed; at the end, Esc.
void timed_pass() {
    if (passes++ % passes_per_iteration != 0) return;
    if (running->KeepRunning()) {
        if (push_iteration != nullptr) push_iteration();
    } else {
        pass_hook = nullptr;
        input_push_key(KEY_ESC);
    }
}

void run_editor(benchmark::State& state, int passes_each, void (*push)()) {
    start_machine();
    running = &state;
    passes = 0;
    passes_per_iteration = passes_each;
    push_iteration = push;
    pass_hook = timed_pass;
    open_editor_dialog();
    stop_machine();
}

void click_at(int x, int y) {
    input_push_buttons(1, x, y);
    input_push_buttons(0, x, y);
}

void BM_pass_nothing_changing(benchmark::State& state) {
    run_editor(state, 1, nullptr);
}
BENCHMARK(BM_pass_nothing_changing);

void BM_click_toggling_a_cell(benchmark::State& state) {
    run_editor(state, 2, [] { click_at(CELL_X, CELL_Y); });
}
BENCHMARK(BM_click_toggling_a_cell);

void BM_click_shifting_right(benchmark::State& state) {
    // A checkerboard: every cell changes at every shift and is repainted.
    for (int x = 0; x < GRID_SIZE; ++x)
        for (int y = 0; y < GRID_SIZE; ++y) display_grid[x][y] = (x + y) % 2 == 0 ? CELL_CURSOR : CELL_MASK;
    run_editor(state, 2, [] { click_at(RIGHT_X, RIGHT_Y); });
    for (auto& column : display_grid)
        for (auto& cell : column) cell = CELL_TRANSPARENT;
}
BENCHMARK(BM_click_shifting_right);

void BM_export(benchmark::State& state) {
    const char* dir = std::getenv("TMPDIR");
    std::string work = std::string(dir != nullptr ? dir : "/tmp") + "/pointsmith_bench_XXXXXX";
    if (::mkdtemp(work.data()) == nullptr || ::chdir(work.c_str()) != 0) {
        state.SkipWithError("no working directory");
        return;
    }
    for (int x = 0; x < GRID_SIZE; ++x)
        for (int y = 0; y < GRID_SIZE; ++y) display_grid[x][y] = static_cast<cell_state>((x * 7 + y * 3) % 3);
    for (auto _ : state) save_as_c_source();
    ::unlink("ptr_shp.c");
    ::chdir("/");
    ::rmdir(work.c_str());
    for (auto& column : display_grid)
        for (auto& cell : column) cell = CELL_TRANSPARENT;
}
BENCHMARK(BM_export);

}  // namespace

extern "C" int __wrap__Z11key_waitingv() {
    bench_clock_step();
    if (pass_hook != nullptr) pass_hook();
    return __real__Z11key_waitingv();
}

BENCHMARK_MAIN();
