// The DOS machine's own calls into the BIOS and DOS: software interrupts
// with their registers, and what the DOS machine's parts share. Seen only by
// the DOS machine.
#pragma once

#include <cstdint>

// The registers of a BIOS or DOS call. DS and ES are the program's segment.
struct int_regs {
    std::uint16_t ax = 0;
    std::uint16_t bx = 0;
    std::uint16_t cx = 0;
    std::uint16_t dx = 0;
    std::uint16_t si = 0;
    std::uint16_t di = 0;
    bool carry = false;  // set by DOS on an error; AX then holds its code
};

// Raises interrupt `number` (an immediate) with `r`; the results come back in r.
template <int number>
inline void bios_call(int_regs& r) {
    bool carry = false;
    asm volatile("pushl %%ebp\n\t"
                 "int %[n]\n\t"
                 "popl %%ebp\n\t"
                 "cld"
                 : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), "+S"(r.si), "+D"(r.di),
                   "=@ccc"(carry)
                 : [n] "i"(number)
                 : "memory");
    r.carry = carry;
}

inline void int21(int_regs& r) { bios_call<0x21>(r); }

// The offset of an object in the program's segment, as DOS takes it in DX.
inline std::uint16_t offset_of(const void* p) {
    return static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(p));
}

// Waits for the next hardware interrupt (timer, keyboard, mouse).
inline void wait_for_interrupt() { asm volatile("sti\n\thlt" ::: "memory"); }

// Ends the program with `status` through DOS, after the machine has given
// the screen back.
[[noreturn]] void dos_exit(int status);

// interrupt.cpp: what the program last read from the mouse (service 3), so
// that the console can tell whether anything moved.
struct mouse_reading {
    std::uint16_t buttons = 0;
    std::uint16_t x = 0;
    std::uint16_t y = 0;
};
extern mouse_reading last_mouse_reading;
// Reads the mouse now, without the program seeing it; false when no driver
// is installed.
bool mouse_read_now(mouse_reading& out);
