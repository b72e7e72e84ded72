// The PC-9801's keyboard BIOS (INT 18h): AH = 01h tells whether a key waits
// (BH non-zero) without taking it, AH = 00h takes the next key, waiting for
// one, with its scan code in AH and its character in AL.
#include "bios.h"
#include "keyboard.h"

namespace {

constexpr std::uint16_t KEY_READ = 0x0000;
constexpr std::uint16_t KEY_PEEK = 0x0100;

}  // namespace

bool keyboard_ready() {
    int_regs r;
    r.ax = KEY_PEEK;
    bios_call<0x18>(r);
    return (r.bx >> 8) != 0;
}

// A key without a character (a function key, an arrow) reads as 0 with its
// scan code.
key_press keyboard_read() {
    int_regs r;
    r.ax = KEY_READ;
    bios_call<0x18>(r);
    key_press key;
    key.character = r.ax & 0xFF;
    key.scan = r.ax >> 8;
    key.extended = key.character == 0 && key.scan != 0;
    return key;
}
