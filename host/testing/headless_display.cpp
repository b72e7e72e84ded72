// The tests' display: no window. It follows the window's frame policy on the
// tests' clock, so that tests can see when frames would go out, and it gives
// up on a program that waits for input the test never sends.
#include "headless.h"

#include <cstdio>
#include <cstdlib>

#include "display.h"
#include "headless_clock.h"
#include "input.h"
#include "mouse_driver.h"
#include "video.h"
#include "window/frame_policy.h"

namespace {

constexpr long DEFAULT_IDLE_LIMIT = 2000000;

// A setting of the test run, kept across machine resets.
long idle_limit = DEFAULT_IDLE_LIMIT;

struct headless_state {
    int open_count = 0;
    bool is_open = false;
    long idle_pumps = 0;
    long frames = 0;
    bool shown = false;
    std::uint32_t shown_generation = 0;
    std::uint64_t frame_us = 0;
    std::uint64_t drawn_frame_us = 0;
    int visibility_at_close = 1;
    void (*pump_hook)() = nullptr;
    bool key_test = false;
};

headless_state state;

void show(std::uint64_t now) {
    ++state.frames;
    state.shown = true;
    state.shown_generation = video().generation;
    state.frame_us = now;
}

}  // namespace

const char* const display_title = "pointsmith-headless";

void display_open() {
    ++state.open_count;
    state.is_open = true;
}

void display_close() {
    state.is_open = false;
    state.shown = false;
    state.visibility_at_close = mouse_driver_visibility();
}

bool display_pump(const pump_facts& given) {
    pump_facts pump = given;
    state.key_test = given.key_test;
    if (state.pump_hook != nullptr) {
        // What the script pushes here is what the user did while the
        // display looked: the program is no longer idle.
        state.pump_hook();
        if (input_pending()) pump.idle = false;
    }
    bool shown = false;
    if (state.is_open) {
        const std::uint64_t now = headless_clock_us();
        frame_facts facts = frame_facts_of(pump);
        facts.stale = !state.shown || video().generation != state.shown_generation;
        facts.first = !state.shown;
        facts.overdue = !state.shown;
        facts.ms_since_frame = (now - state.frame_us) / 1000;
        facts.ms_since_drawn_frame = (now - state.drawn_frame_us) / 1000;
        const frame_step step = frame_policy_step(facts);
        if (step.show_now) {
            show(now);
            if (step.drawn_frame) state.drawn_frame_us = now;
            shown = true;
        }
        if (step.show_after_wait) {
            // Nobody acts during the wait: the frame becomes due.
            headless_clock_wait(static_cast<std::uint64_t>(step.wait_ms) * 1000);
            show(headless_clock_us());
            shown = true;
        }
    }
    // Reads between the key tests say nothing of idleness.
    if (!pump.key_test) return shown;
    if (!pump.idle) {
        state.idle_pumps = 0;
        return shown;
    }
    headless_clock_wait(HEADLESS_READ_US);
    if (++state.idle_pumps > idle_limit) {
        std::fputs("headless machine: the program waits for input that the test never sent\n", stderr);
        std::abort();
    }
    return shown;
}

void display_present() {
    if (state.is_open) show(headless_clock_us());
}

void headless_set_idle_limit(long pumps) {
    idle_limit = pumps > 0 ? pumps : DEFAULT_IDLE_LIMIT;
}

int headless_open_count() {
    return state.open_count;
}

bool headless_is_open() {
    return state.is_open;
}

long headless_frames() {
    return state.frames;
}

void headless_display_reset() {
    state = headless_state{};
}

void headless_set_pump_hook(void (*hook)()) {
    state.pump_hook = hook;
}

int headless_visibility_at_close() {
    return state.visibility_at_close;
}

bool headless_pump_is_key_test() {
    return state.key_test;
}
