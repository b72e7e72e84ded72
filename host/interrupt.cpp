// Software interrupts: the handlers resident in the emulated machine.
#include "machine/interrupt.h"

#include "machine_parts.h"

namespace {

constexpr int MOUSE_INTERRUPT = 0x33;

}  // namespace

void dos_interrupt(int number, dos_regs& regs) {
    if (number == MOUSE_INTERRUPT) mouse_driver_interrupt(regs);
}
