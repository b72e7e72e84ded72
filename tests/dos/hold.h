// For the DOS test programs: keeps the screen as it is until a key comes or
// about `seconds` have passed (DOS's clock, in hundredths of a second), so
// that the test can read it and then end the emulator.
#pragma once

#include <cstdint>

#include "machine/console.h"
#include "machine/interrupt.h"

inline std::uint32_t dos_centiseconds() {
    dos_regs regs;
    regs.ax = 0x2C00;
    dos_interrupt(0x21, regs);
    const std::uint32_t hours = regs.cx >> 8, minutes = regs.cx & 0xFF;
    const std::uint32_t seconds = regs.dx >> 8, hundredths = regs.dx & 0xFF;
    return ((hours * 60 + minutes) * 60 + seconds) * 100 + hundredths;
}

inline void hold_screen(int seconds) {
    const std::uint32_t start = dos_centiseconds();
    const auto limit = static_cast<std::uint32_t>(seconds * 100);
    while (!key_waiting()) {
        const std::uint32_t now = dos_centiseconds();
        if (now < start || now - start > limit) return;
    }
}
