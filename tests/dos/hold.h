// For the DOS test programs: keeps the screen as it is until a key comes or
// about `seconds` have passed (BIOS ticks, 18.2 a second), so that the test
// can read it and then end DOSBox.
#pragma once

#include <cstdint>

#include "machine/console.h"
#include "machine/interrupt.h"

inline std::uint32_t bios_ticks() {
    dos_regs regs;
    regs.ax = 0;
    dos_interrupt(0x1A, regs);
    return static_cast<std::uint32_t>(regs.cx) << 16 | regs.dx;
}

inline void hold_screen(int seconds) {
    const std::uint32_t start = bios_ticks();
    const auto limit = static_cast<std::uint32_t>(seconds * 18);
    while (!key_waiting()) {
        const std::uint32_t now = bios_ticks();
        if (now < start || now - start > limit) return;
    }
}
