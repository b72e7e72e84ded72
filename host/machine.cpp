// The emulated machine as a whole: back to power-on between test cases.
#include "machine.h"

#include "headless.h"
#include "input.h"
#include "machine_parts.h"
#include "mouse_driver.h"
#include "video.h"

void machine_reset() {
    graphics_reset();
    mouse_driver_reset();
    input_reset();
    keyboard_reset();
    headless_reset();
}
