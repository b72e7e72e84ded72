// The machine's clock: microseconds on a clock that never goes back. The
// deliverables' machine reads the system's monotonic clock; the tests'
// machine keeps its own, which moves only as the program reads the mouse or
// waits, so that a script is played the same way at any speed.
#pragma once

#include <cstdint>

std::uint64_t clock_now_us();

// How long, in all, the machine has waited for the host to give it a CPU
// (its thread runnable but not running): no time for the program, which on
// a real machine has the processor to itself. Costs a system call.
std::uint64_t clock_cpu_wait_us();
