// When a frame may go out and how long the display may wait for the user.
// A frame goes out when the program tests for a key (the end of a pass of
// its loop: the screen is whole there), and in any case no later than one
// frame period after video memory changed, so that a long action shows what
// it drew before it and no program can starve the window. At most one frame
// a frame period while only the pointer moves; a frame that answers a button
// change, or the program's own drawing, goes out at once. Used by every
// display, so the tests' machine shows frames by the same rule.
#pragma once

#include <cstdint>

#include "display.h"

// The frame period.
constexpr std::uint64_t FRAME_PERIOD_MS = 16;

// How often a busy program's X connection is looked at.
constexpr std::uint64_t FRAME_POLICY_LOOK_INTERVAL_US = 1000;

// True when a pump that may not wait should look at the X connection, the
// last look being us_since_look microseconds ago.
bool frame_policy_look_due(std::uint64_t us_since_look);

// How the program and the screen stand at a pump.
struct frame_facts {
    bool pass_end = false;        // the program tests for a key
    bool button_changed = false;  // a button change was applied since the last frame
    bool program_drew = false;    // the program drew since the last frame, not only the pointer moved
    bool idle = false;            // nothing left to apply and the last pass changed nothing
    bool stale = false;           // the window does not show video memory
    bool first = false;           // nothing shown yet: the first frame goes out whole, at a pass end
    bool overdue = false;         // a frame must go out whatever the period (first frame, damage)
    std::uint64_t us_since_change = 0;       // since video memory first changed after the last frame
    std::uint64_t ms_since_frame = 0;        // since the last frame
    std::uint64_t ms_since_drawn_frame = 0;  // since the last frame that went out at once for the program's drawing
};

// The facts a pump brings (the display adds what it knows of the screen).
frame_facts frame_facts_of(const pump_facts& pump);

// What the pump does: show a frame now (drawn_frame: at once, for the
// program's drawing); then wait up to wait_ms for the user (-1: no wait);
// with show_after_wait, a frame goes out when that wait ends with nothing
// from the user.
struct frame_step {
    bool show_now = false;
    bool drawn_frame = false;
    int wait_ms = -1;
    bool show_after_wait = false;
};

frame_step frame_policy_step(const frame_facts& facts);
