// The deliverables' clock: the system's monotonic clock.
#include "clock.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>

std::uint64_t clock_now_us() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000u;
}

// The second field of the thread's schedstat: nanoseconds spent waiting on
// a run queue. Without it (no such file), no wait is known.
std::uint64_t clock_cpu_wait_us() {
    static int file = -2;
    if (file == -2) file = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
    if (file < 0) return 0;
    char text[96];
    const ssize_t n = ::pread(file, text, sizeof text - 1, 0);
    if (n <= 0) return 0;
    text[n] = '\0';
    char* end = nullptr;
    std::strtoull(text, &end, 10);
    return std::strtoull(end, nullptr, 10) / 1000u;
}
