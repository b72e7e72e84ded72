// What follows a new video mode on the Linux machine: the window takes the
// mode's size, and the mouse driver starts afresh on the new screen (nothing
// saved from the old one is written back; a visible pointer is drawn anew).
#include "display.h"
#include "machine_parts.h"
#include "video.h"

void video_mode_changed(bool was_open) {
    if (was_open) display_close();
    mouse_driver_mode_set();
    if (video().width > 0) display_open();
}
