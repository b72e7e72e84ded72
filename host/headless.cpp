// The display of the tests' headless machine: nothing is shown, nothing is
// collected; a program that only waits for input that never comes is ended.
#include "headless.h"

#include <cstdio>
#include <cstdlib>

#include "display.h"
#include "machine_parts.h"
#include "mouse_driver.h"

namespace {

constexpr long DEFAULT_IDLE_LIMIT = 2000000;

// A setting of the test run, kept across machine resets.
long idle_limit = DEFAULT_IDLE_LIMIT;

}  // namespace

const char* const display_title = "pointsmith-headless";

void display_open() {
    ++headless_counters.open_count;
    headless_counters.is_open = true;
}

void display_close() {
    headless_counters.is_open = false;
    headless_counters.visibility_at_close = mouse_driver_visibility();
}

void display_pump(bool may_wait) {
    if (headless_counters.pump_hook != nullptr) headless_counters.pump_hook();
    if (!may_wait) {
        headless_counters.idle_pumps = 0;
        return;
    }
    if (++headless_counters.idle_pumps > idle_limit) {
        std::fputs("headless machine: the program waits for input that the test never sent\n", stderr);
        std::abort();
    }
}

void headless_set_idle_limit(long pumps) {
    idle_limit = pumps > 0 ? pumps : DEFAULT_IDLE_LIMIT;
}

int headless_open_count() {
    return headless_counters.open_count;
}

bool headless_is_open() {
    return headless_counters.is_open;
}

void headless_set_pump_hook(void (*hook)()) {
    headless_counters.pump_hook = hook;
}

int headless_visibility_at_close() {
    return headless_counters.visibility_at_close;
}
