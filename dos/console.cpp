// Console input through the BIOS keyboard services (enhanced keyboard, so
// that F11 and F12 arrive too). An extended key comes as 0 and then its
// scan code, as DOS's character input gives it.
//
// The program polls: key_waiting runs once per turn of its loop. When no key
// is waiting and the mouse reads as it did at the program's last reading,
// nothing can have happened, and the processor halts until the next
// interrupt (the timer, 18.2 times a second, or a key or the mouse), so a
// waiting program costs the machine almost nothing.
#include "machine/console.h"

#include "bios.h"

namespace {

constexpr std::uint16_t KEY_READ = 0x1000;
constexpr std::uint16_t KEY_PEEK = 0x1100;

int pending_scan_code = -1;  // the second half of an extended key

bool bios_key_ready() {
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

bool mouse_unchanged() {
    mouse_reading now;
    if (!mouse_read_now(now)) return true;
    return now.buttons == last_mouse_reading.buttons && now.x == last_mouse_reading.x &&
           now.y == last_mouse_reading.y;
}

}  // namespace

int key_waiting() {
    if (pending_scan_code >= 0 || bios_key_ready()) return 1;
    if (mouse_unchanged()) {
        wait_for_interrupt();
        if (bios_key_ready()) return 1;
    }
    return 0;
}

int read_key() {
    if (pending_scan_code >= 0) {
        const int scan = pending_scan_code;
        pending_scan_code = -1;
        return scan;
    }
    int_regs r;
    r.ax = KEY_READ;
    bios_call<0x16>(r);
    const int character = r.ax & 0xFF;
    const int scan = r.ax >> 8;
    if ((character == 0 || character == 0xE0) && scan != 0) {
        pending_scan_code = scan;
        return 0;
    }
    return character;
}
