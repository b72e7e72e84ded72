// Software interrupts: how the program reaches resident drivers.
#pragma once

#include <cstdint>

// The registers of a software interrupt call, in and out.
struct dos_regs {
    std::uint16_t ax = 0;
    std::uint16_t bx = 0;
    std::uint16_t cx = 0;
    std::uint16_t dx = 0;
    // ES:DX for services that take a far address of a buffer.
    const void* far_address = nullptr;
};

// Raises software interrupt `number` with the registers in `regs`; the
// handler's results come back in the same record. An interrupt with no
// handler leaves the registers as they were.
void dos_interrupt(int number, dos_regs& regs);
