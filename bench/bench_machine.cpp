// The machine of the editor benchmark: the deliverables' machine with no
// window. Nothing is shown and nothing waits; like a deliverable, it keeps
// no record of driver calls. Its clock moves only a step at every pass of
// the editor's loop, longer than a button state lives, so that what the
// benchmark pushes is applied at the next read and the figures are the
// program's own work, not the input queue's waits in real time.
#include "clock.h"
#include "display.h"

namespace {

constexpr std::uint64_t PASS_STEP_US = 10000;
std::uint64_t now_us = 1000000;

}  // namespace

std::uint64_t clock_now_us() {
    return now_us;
}

std::uint64_t clock_cpu_wait_us() {
    return 0;
}

void bench_clock_step() {
    now_us += PASS_STEP_US;
}

const char* const display_title = "editor_bench";

void display_open() {}
void display_close() {}
bool display_pump(const pump_facts&) {
    return false;
}
void display_present() {}
