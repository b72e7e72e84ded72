// The window's parts reach each other here.
#pragma once

#include <cstdint>

// A window pixel to a screen pixel, clamped to the screen.
void window_screen_position(int window_x, int window_y, int& x, int& y);

// Microseconds of the monotonic clock.
std::uint64_t window_now_us();

// Counts X protocol errors from here on; returns how many there were since
// the last call (an ignored error of a request that may fail).
int window_take_x_errors();

// Blocks until the next event and handles it.
void window_wait_event();
