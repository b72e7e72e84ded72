// Console input through the machine's keyboard BIOS (keyboard.h). An extended
// key comes as 0 and then its scan code, as DOS's character input gives it.
//
// The program polls: key_waiting runs once per turn of its loop. When no key
// is waiting and the mouse reads as it did at the program's last reading,
// nothing can have happened, and the processor halts until the next
// interrupt (the timer, or a key or the mouse), so a waiting program costs
// the machine almost nothing.
#include "machine/console.h"

#include "bios.h"
#include "keyboard.h"

namespace {

int pending_scan_code = -1;  // the second half of an extended key

bool mouse_unchanged() {
    mouse_reading now;
    if (!mouse_read_now(now)) return true;
    return now.buttons == last_mouse_reading.buttons && now.x == last_mouse_reading.x &&
           now.y == last_mouse_reading.y;
}

}  // namespace

int key_waiting() {
    if (pending_scan_code >= 0 || keyboard_ready()) return 1;
    if (mouse_unchanged()) {
        wait_for_interrupt();
        if (keyboard_ready()) return 1;
    }
    return 0;
}

int read_key() {
    if (pending_scan_code >= 0) {
        const int scan = pending_scan_code;
        pending_scan_code = -1;
        return scan;
    }
    const key_press key = keyboard_read();
    if (key.extended) {
        pending_scan_code = key.scan;
        return 0;
    }
    return key.character;
}
