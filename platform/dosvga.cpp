/*
 * Makes the DOSVGA image the graphics driver of this build.
 */
#include "platform/driver.h"

#include "machine/drivers.h"

const void* linked_graphics_driver() { return DOSVGA_driver_image; }
