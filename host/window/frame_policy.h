// When a frame may go out and how long the window may wait for the user.
// The display asks at every pump; the input queue says whether the screen
// may be shown (the program has gone quiet, so it is not in the middle of
// drawing) and whether the display may block (nothing is left to apply).
#pragma once

#include <cstdint>

// How often a busy program's X connection is looked at.
constexpr std::uint64_t FRAME_POLICY_LOOK_INTERVAL_US = 1000;

// True when a pump that may not wait should look at the X connection, the
// last look being us_since_look microseconds ago.
bool frame_policy_look_due(std::uint64_t us_since_look);

// How the screen stands at a pump.
struct frame_facts {
    bool may_show = false;  // the input queue: the screen is whole
    bool may_wait = false;  // the input queue: moreover nothing is left to apply
    bool stale = false;     // the window does not show video memory
    bool overdue = false;   // a frame must go out whatever the period (first frame, damage)
    std::uint64_t ms_since_frame = 0;
};

// What the pump does: show a frame now; then wait up to wait_ms for the
// user (-1: no wait); with show_after_wait, a frame goes out when that wait
// ends with nothing from the user.
struct frame_step {
    bool show_now = false;
    int wait_ms = -1;
    bool show_after_wait = false;
};

frame_step frame_policy_step(const frame_facts& facts);
