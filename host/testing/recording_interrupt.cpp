// The tests' interrupt table: the mouse driver as in the deliverables, with
// every call recorded on entry, and the tests' clock moved at each read.
#include <vector>

#include "headless_clock.h"
#include "machine/interrupt.h"
#include "machine_parts.h"
#include "mouse_driver.h"

namespace {

constexpr int MOUSE_INTERRUPT = 0x33;
constexpr int SERVICE_READ = 3;

std::vector<mouse_driver_call> calls;

}  // namespace

void dos_interrupt(int number, dos_regs& regs) {
    if (number != MOUSE_INTERRUPT) return;
    calls.push_back({regs.ax, regs.bx, regs.cx, regs.dx});
    if (regs.ax == SERVICE_READ) headless_clock_read();
    mouse_driver_interrupt(regs);
}

const std::vector<mouse_driver_call>& mouse_driver_log() {
    return calls;
}

void mouse_driver_log_clear() {
    calls.clear();
}

std::vector<int> mouse_driver_services() {
    std::vector<int> services;
    services.reserve(calls.size());
    for (const mouse_driver_call& call : calls) services.push_back(call.service);
    return services;
}

void headless_log_reset() {
    calls.clear();
}
