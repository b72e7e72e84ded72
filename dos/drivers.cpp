// The device drivers of the graphics library on DOS, as images in memory.
// Each machine's screen (screen.h) takes only the images made for it.
//
// Image format (numbers little-endian), 84 bytes:
//   0   8  signature "PSDOS", 0x1A, format 1, 0
//   8   1  the machine: 1 DOS/V (VGA), 2 PC-9801
//   9   1  number of modes, 1 to 4
//   10  24 four modes: the screen's mode number, 0, width and height (2
//          bytes each); unused modes all 0
//   34  48 the device colours: 16 times red, green and blue, levels 0 to 15
//   82  2  sum of bytes 0 to 81, modulo 65536
// register_driver in graphics.cpp checks every field of it.
#include "machine/drivers.h"

namespace {

constexpr unsigned IMAGE_BYTES = 84;

constexpr unsigned sum_of_header(const unsigned char* image) {
    unsigned sum = 0;
    for (unsigned i = 0; i < IMAGE_BYTES - 2; ++i) sum += image[i];
    return sum & 0xFFFF;
}

constexpr unsigned stored_sum(const unsigned char* image) {
    return image[IMAGE_BYTES - 2] | image[IMAGE_BYTES - 1] << 8;
}

}  // namespace

// The standard 16 colours in levels of 0 to 15 (level v is 17 v of 255):
// the same colours as the Linux machine's drivers.
#define STANDARD_COLOURS                                   \
    0, 0, 0,     /* 0  black         */                    \
    0, 0, 10,    /* 1  blue          */                    \
    0, 10, 0,    /* 2  green         */                    \
    0, 10, 10,   /* 3  cyan          */                    \
    10, 0, 0,    /* 4  red           */                    \
    10, 0, 10,   /* 5  magenta       */                    \
    10, 5, 0,    /* 6  brown         */                    \
    10, 10, 10,  /* 7  light grey    */                    \
    5, 5, 5,     /* 8  dark grey     */                    \
    5, 5, 15,    /* 9  light blue    */                    \
    5, 15, 5,    /* 10 light green   */                    \
    5, 15, 15,   /* 11 light cyan    */                    \
    15, 5, 5,    /* 12 light red     */                    \
    15, 5, 15,   /* 13 light magenta */                    \
    15, 15, 5,   /* 14 yellow        */                    \
    15, 15, 15   /* 15 white         */

// DOS/V: 640 x 475 and 640 x 480, both on the VGA's 16-colour mode 12h (the
// first shows only the top 475 rows).
extern constexpr unsigned char DOSVGA_driver_image[IMAGE_BYTES] = {
    'P',  'S',  'D',  'O',  'S',  0x1A, 0x01, 0x00,
    0x01, 0x02,
    0x12, 0x00, 0x80, 0x02, 0xDB, 0x01,  // mode 12h, 640 x 475
    0x12, 0x00, 0x80, 0x02, 0xE0, 0x01,  // mode 12h, 640 x 480
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    STANDARD_COLOURS,
    0xEF, 0x05,
};
static_assert(sum_of_header(DOSVGA_driver_image) == stored_sum(DOSVGA_driver_image));

// PC-9801: 640 x 400 in 16 colours from the analog palette (mode 0).
extern constexpr unsigned char PC98_driver_image[IMAGE_BYTES] = {
    'P',  'S',  'D',  'O',  'S',  0x1A, 0x01, 0x00,
    0x02, 0x01,
    0x00, 0x00, 0x80, 0x02, 0x90, 0x01,  // 640 x 400
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    STANDARD_COLOURS,
    0x1D, 0x04,
};
static_assert(sum_of_header(PC98_driver_image) == stored_sum(PC98_driver_image));

#undef STANDARD_COLOURS
