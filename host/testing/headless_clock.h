// The tests' clock, for the tests' machine itself (the recording interrupt
// and the display move it).
#pragma once

#include <cstdint>

std::uint64_t headless_clock_us();

// A mouse read moves the clock by HEADLESS_READ_US.
void headless_clock_read();

// The program waits for the user this long: the clock moves on, and the
// input queue counts it as waiting, not as the program's time.
void headless_clock_wait(std::uint64_t us);

void headless_clock_reset();
void headless_display_reset();
void headless_log_reset();
void headless_heap_reset();
