// The DOS/V machine's keyboard: the BIOS's enhanced keyboard services
// (INT 16h), so that F11 and F12 arrive too.
#include "bios.h"
#include "keyboard.h"

namespace {

constexpr std::uint16_t KEY_READ = 0x1000;
constexpr std::uint16_t KEY_PEEK = 0x1100;

}  // namespace

bool keyboard_ready() {
    bool none = false;
    std::uint16_t ax = KEY_PEEK;
    asm volatile("pushl %%ebp\n\t"
                 "int $0x16\n\t"
                 "popl %%ebp"
                 : "+a"(ax), "=@ccz"(none)
                 :
                 : "memory");
    return !none;
}

// A key without a character reads as 0 (or E0h for the keys of the
// enhanced keyboard's own block) with its scan code.
key_press keyboard_read() {
    int_regs r;
    r.ax = KEY_READ;
    bios_call<0x16>(r);
    key_press key;
    key.character = r.ax & 0xFF;
    key.scan = r.ax >> 8;
    key.extended = (key.character == 0 || key.character == 0xE0) && key.scan != 0;
    return key;
}
