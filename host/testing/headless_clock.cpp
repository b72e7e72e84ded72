// The tests' clock: it starts at a second after power-on and moves only when
// the program reads the mouse, waits, or is made busy by a test.
#include "clock.h"
#include "headless.h"
#include "headless_clock.h"

namespace {

constexpr std::uint64_t POWER_ON_US = 1000000;

std::uint64_t now_us = POWER_ON_US;
std::uint64_t cpu_wait_us = 0;  // the host's count of its waits for a CPU

}  // namespace

std::uint64_t clock_now_us() {
    return now_us;
}

std::uint64_t headless_clock_us() {
    return now_us;
}

void headless_clock_read() {
    now_us += HEADLESS_READ_US;
}

void headless_clock_wait(std::uint64_t us) {
    now_us += us;
}

void headless_busy(std::uint64_t us) {
    now_us += us;
}

void headless_cpu_wait(std::uint64_t us) {
    now_us += us;
    cpu_wait_us += us;
}

void headless_clock_reset() {
    now_us = POWER_ON_US;
    cpu_wait_us = 0;
}

std::uint64_t clock_cpu_wait_us() {
    return cpu_wait_us;
}
