/*
 * Makes the PC98 image the graphics driver of this build.
 */
#include "platform/driver.h"

#include "dos/drivers.h"

const void* linked_graphics_driver() { return PC98_driver_image; }
