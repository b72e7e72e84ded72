// The emulated machine as a whole: back to power-on between test cases.
#include "machine.h"

#include "machine/console.h"
#include "input.h"
#include "machine_parts.h"
#include "mouse_driver.h"
#include "video.h"

headless_counters_rec headless_counters;

void machine_reset() {
    graphics_reset();
    mouse_driver_reset();
    input_reset();
    keyboard_reset();
    heap_reset();
    headless_counters = headless_counters_rec{};
}
