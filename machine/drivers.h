// The device drivers of the graphics library, as images linked into the
// program, ready for register_driver.
#pragma once

// NEC PC-9801 series: 640 x 400, 16 colours.
extern const unsigned char PC98_driver_image[];
// DOS/V VGA: 640 x 475 and 640 x 480, 16 colours.
extern const unsigned char DOSVGA_driver_image[];
