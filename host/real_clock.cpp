// The deliverables' clock: the system's monotonic clock.
#include "clock.h"

#include <time.h>

std::uint64_t clock_now_us() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000u;
}
