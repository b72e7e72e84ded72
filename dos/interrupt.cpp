// Software interrupts raised by the program: through the vector table, to
// whatever handler is installed there. A vector of 0000:0000 has no handler
// behind it (raising it would run the vector table as code and hang DOS),
// so such a call does nothing and leaves the registers as they were.
#include "machine/interrupt.h"

#include "bios.h"

namespace {

constexpr int MOUSE_INTERRUPT = 0x33;
constexpr std::uint16_t SERVICE_READ = 3;

struct far_pointer {
    std::uint16_t offset;
    std::uint16_t segment;
};

far_pointer vector_of(int number) {
    far_pointer v{0, 0};
    const auto at = static_cast<std::uint16_t>((number & 0xFF) * 4);
    asm volatile("pushw %%es\n\t"
                 "xorw %%ax, %%ax\n\t"
                 "movw %%ax, %%es\n\t"
                 "movw %%es:(%%bx), %%cx\n\t"
                 "movw %%es:2(%%bx), %%dx\n\t"
                 "popw %%es"
                 : "=c"(v.offset), "=d"(v.segment)
                 : "b"(at)
                 : "ax", "memory");
    return v;
}

// As the INT instruction does it: flags pushed, interrupts off, a far call
// to the handler, whose IRET restores the flags. ES is the program's segment.
void call_handler(const far_pointer& handler, dos_regs& regs, std::uint16_t dx) {
    std::uint16_t ax = regs.ax, bx = regs.bx, cx = regs.cx;
    asm volatile("pushl %%ebp\n\t"
                 "pushw %%ds\n\t"
                 "pushw %%ds\n\t"
                 "popw %%es\n\t"
                 "pushfw\n\t"
                 "cli\n\t"
                 "lcallw *(%%esi)\n\t"
                 "popw %%ds\n\t"
                 "pushw %%ds\n\t"
                 "popw %%es\n\t"
                 "popl %%ebp\n\t"
                 "cld"
                 : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx)
                 : "S"(&handler)
                 : "di", "memory", "cc");
    regs.ax = ax;
    regs.bx = bx;
    regs.cx = cx;
    regs.dx = dx;
}

}  // namespace

mouse_reading last_mouse_reading;

void dos_interrupt(int number, dos_regs& regs) {
    const far_pointer handler = vector_of(number);
    if (handler.offset == 0 && handler.segment == 0) return;
    const bool read = number == MOUSE_INTERRUPT && regs.ax == SERVICE_READ;
    // ES:DX: a buffer in the program's segment, at its offset.
    const std::uint16_t dx = regs.far_address != nullptr ? offset_of(regs.far_address) : regs.dx;
    call_handler(handler, regs, dx);
    if (read) last_mouse_reading = {regs.bx, regs.cx, regs.dx};
}

bool mouse_read_now(mouse_reading& out) {
    dos_regs regs;
    regs.ax = SERVICE_READ;
    const far_pointer handler = vector_of(MOUSE_INTERRUPT);
    if (handler.offset == 0 && handler.segment == 0) return false;
    call_handler(handler, regs, 0);
    out = {regs.bx, regs.cx, regs.dx};
    return true;
}
