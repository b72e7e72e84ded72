// The machine's clock: microseconds on a clock that never goes back. The
// deliverables' machine reads the system's monotonic clock; the tests'
// machine keeps its own, which moves only as the program reads the mouse or
// waits, so that a script is played the same way at any speed.
#pragma once

#include <cstdint>

std::uint64_t clock_now_us();
