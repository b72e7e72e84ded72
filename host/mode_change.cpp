// What follows the screen's modes on the Linux machine: the window goes
// before a new mode and comes back in its size after it, and the mouse
// driver starts afresh on the new screen (nothing saved from the old one is
// written back; a visible pointer is drawn anew).
#include "display.h"
#include "machine_parts.h"
#include "video.h"

void before_new_video_mode() { display_close(); }

void after_new_video_mode() {
    mouse_driver_mode_set();
    if (video().width > 0) display_open();
}
