#include "platform/driver.h"

#include "dos/drivers.h"

const void* linked_graphics_driver() { return DOSVGA_driver_image; }
