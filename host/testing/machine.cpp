// The emulated machine as a whole: back to power-on between test cases.
#include "machine.h"

#include "headless_clock.h"
#include "input_script.h"
#include "machine_parts.h"
#include "mouse_driver.h"
#include "video.h"

void machine_reset() {
    graphics_reset();
    mouse_driver_reset();
    input_reset();
    keyboard_reset();
    headless_display_reset();
    headless_log_reset();
    headless_heap_reset();
    headless_clock_reset();
}

void headless_reset() {
    headless_display_reset();
    headless_log_reset();
    headless_heap_reset();
}
