// The mouse driver of the emulated machine (software interrupt 33h), as seen
// by tests: its record of the services called and its inner state. Only the
// tests' machine has these (host/testing/).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

// One service call as the program made it: the registers on entry.
struct mouse_driver_call {
    int service;
    int bx;
    int cx;
    int dx;
};

// Every call since the last reset of the machine or clear, in order.
const std::vector<mouse_driver_call>& mouse_driver_log();
void mouse_driver_log_clear();

// The services of the log alone, in order, e.g. {0, 9, 3, 9, 1}.
std::vector<int> mouse_driver_services();

// The visibility counter: 0 visible, below 0 hidden.
int mouse_driver_visibility();

// The pointer as last defined (service 9, or the default after a reset).
const std::array<std::uint16_t, 32>& mouse_driver_shape();
int mouse_driver_hot_x();
int mouse_driver_hot_y();

// The driver's own view of the mouse: position (the hot spot) and buttons.
int mouse_driver_x();
int mouse_driver_y();
int mouse_driver_buttons();

// The user has moved to (x, y) with these buttons and every event has been
// applied, at once, with the pointer redrawn if visible.
void mouse_driver_set(int x, int y, int buttons);

// Back to boot: no reset done yet.
void mouse_driver_reset();
