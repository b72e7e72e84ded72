// The tests' machine: no window; the screen is read from video memory and
// input comes from a script pushed into the input queue. It also holds the
// test port: the record of driver calls and the planned heap failures.
#include "headless.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "display.h"
#include "heap_control.h"
#include "machine/interrupt.h"
#include "machine_parts.h"
#include "mouse_driver.h"

namespace {

constexpr long DEFAULT_IDLE_LIMIT = 2000000;

// A setting of the test run, kept across machine resets.
long idle_limit = DEFAULT_IDLE_LIMIT;

struct headless_state {
    int open_count = 0;
    bool is_open = false;
    long idle_pumps = 0;
    long show_pumps = 0;
    int visibility_at_close = 1;
    void (*pump_hook)() = nullptr;
    std::vector<mouse_driver_call> log;
    int successes_left = -1;  // -1: no failure planned
    int allocation_count = 0;
};

headless_state state;

}  // namespace

const char* const display_title = "pointsmith-headless";

void display_open() {
    ++state.open_count;
    state.is_open = true;
}

void display_close() {
    state.is_open = false;
    state.visibility_at_close = mouse_driver_visibility();
}

void display_pump(bool may_show, bool may_wait) {
    if (state.pump_hook != nullptr) state.pump_hook();
    if (may_show) ++state.show_pumps;
    if (!may_wait) {
        state.idle_pumps = 0;
        return;
    }
    if (++state.idle_pumps > idle_limit) {
        std::fputs("headless machine: the program waits for input that the test never sent\n", stderr);
        std::abort();
    }
}

void display_present() {}

void headless_set_idle_limit(long pumps) {
    idle_limit = pumps > 0 ? pumps : DEFAULT_IDLE_LIMIT;
}

int headless_open_count() {
    return state.open_count;
}

bool headless_is_open() {
    return state.is_open;
}

long headless_show_pumps() {
    return state.show_pumps;
}

void headless_reset() {
    state = headless_state{};
}

void test_port_driver_call(const dos_regs& regs) {
    state.log.push_back({regs.ax, regs.bx, regs.cx, regs.dx});
}

bool test_port_may_allocate() {
    if (state.successes_left == 0) return false;
    if (state.successes_left > 0) --state.successes_left;
    return true;
}

void test_port_allocated() {
    ++state.allocation_count;
}

const std::vector<mouse_driver_call>& mouse_driver_log() {
    return state.log;
}

void mouse_driver_log_clear() {
    state.log.clear();
}

std::vector<int> mouse_driver_services() {
    std::vector<int> services;
    services.reserve(state.log.size());
    for (const mouse_driver_call& call : state.log) services.push_back(call.service);
    return services;
}

void heap_fail_after(int successes) {
    state.successes_left = successes < 0 ? -1 : successes;
}

int heap_allocation_count() {
    return state.allocation_count;
}

void headless_set_pump_hook(void (*hook)()) {
    state.pump_hook = hook;
}

int headless_visibility_at_close() {
    return state.visibility_at_close;
}
