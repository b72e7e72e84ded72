// The presenter of the emulated screen: a desktop window in the
// deliverables, nothing at all in the headless machine of the tests. Only
// this interface knows that a window exists.
#pragma once

#include <cstdint>

// Opens the display for video memory's current mode and palette. When no
// display can be had it prints one line on standard error and ends the
// process with status 1.
void display_open();

// Closes the display; the screen is given back.
void display_close();

// What the machine knows of the program at a pump.
struct pump_facts {
    bool pass_end = false;        // the screen is whole: the program tests for a key or hands a file to the disk
    bool key_test = false;        // the program tests for a key: a pass of its loop is over
    bool button_changed = false;  // a button change was applied since the last frame
    bool program_drew = false;    // since the last frame the program drew, not only the pointer moved
    bool idle = false;            // nothing is left to apply and the last pass changed nothing
    std::uint64_t us_since_change = 0;  // since video memory first changed after the last frame
};

// Collects what the user did into the input queue and shows the screen when
// the frame policy says so (frame_policy.h). When the program is idle it may
// block until the user does something. True when a frame went out.
bool display_pump(const pump_facts& facts);

// Shows the screen now, whatever the frame period: what the next frame
// would show (only what changed). For measuring a present.
void display_present();

// The window's title: the deliverable's name.
extern const char* const display_title;
