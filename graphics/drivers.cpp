// The two device drivers of the graphics library as images in memory, in
// the one format of driver_image.h. A machine links the images its programs
// register; an image nobody names is dropped at link time.
#include "machine/drivers.h"

#include "graphics/driver_image.h"

namespace {

constexpr unsigned sum_of_header(const unsigned char* image) {
    unsigned sum = 0;
    for (unsigned i = 0; i < DRIVER_IMAGE_BYTES - 2; ++i) sum += image[i];
    return sum & 0xFFFF;
}

constexpr unsigned stored_sum(const unsigned char* image) {
    return image[DRIVER_IMAGE_BYTES - 2] | image[DRIVER_IMAGE_BYTES - 1] << 8;
}

}  // namespace

// PC-9801: 640 x 400. Colours in the standard order, in the machine's
// 16-level analog values (each gun 0 to 15, times 17): levels 10 and 5 give
// 0xAA and 0x55.
extern constexpr unsigned char PC98_driver_image[DRIVER_IMAGE_BYTES] = {
    'P',  'S',  'D',  'R',  'V',  0x1A, 0x01, 0x00,
    0x56, 0x00,
    'P',  'C',  '9',  '8',  0x00, 0x00, 0x00, 0x00,
    0x01, 0x00,
    0x80, 0x02, 0x90, 0x01,  // 640 x 400
    0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00,  // 0  black         (0, 0, 0)
    0x00, 0x00, 0xAA,  // 1  blue          (0, 0, 10)
    0x00, 0xAA, 0x00,  // 2  green         (0, 10, 0)
    0x00, 0xAA, 0xAA,  // 3  cyan          (0, 10, 10)
    0xAA, 0x00, 0x00,  // 4  red           (10, 0, 0)
    0xAA, 0x00, 0xAA,  // 5  magenta       (10, 0, 10)
    0xAA, 0x55, 0x00,  // 6  brown         (10, 5, 0)
    0xAA, 0xAA, 0xAA,  // 7  light grey    (10, 10, 10)
    0x55, 0x55, 0x55,  // 8  dark grey     (5, 5, 5)
    0x55, 0x55, 0xFF,  // 9  light blue    (5, 5, 15)
    0x55, 0xFF, 0x55,  // 10 light green   (5, 15, 5)
    0x55, 0xFF, 0xFF,  // 11 light cyan    (5, 15, 15)
    0xFF, 0x55, 0x55,  // 12 light red     (15, 5, 5)
    0xFF, 0x55, 0xFF,  // 13 light magenta (15, 5, 15)
    0xFF, 0xFF, 0x55,  // 14 yellow        (15, 15, 5)
    0xFF, 0xFF, 0xFF,  // 15 white         (15, 15, 15)
    0xAB, 0x1B,
};
static_assert(sum_of_header(PC98_driver_image) == stored_sum(PC98_driver_image));

// DOS/V VGA: 640 x 475 and 640 x 480, the standard VGA colours.
extern constexpr unsigned char DOSVGA_driver_image[DRIVER_IMAGE_BYTES] = {
    'P',  'S',  'D',  'R',  'V',  0x1A, 0x01, 0x00,
    0x56, 0x00,
    'D',  'O',  'S',  'V',  'G',  'A',  0x00, 0x00,
    0x02, 0x00,
    0x80, 0x02, 0xDB, 0x01,  // 640 x 475
    0x80, 0x02, 0xE0, 0x01,  // 640 x 480
    0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00,  // 0  black
    0x00, 0x00, 0xAA,  // 1  blue
    0x00, 0xAA, 0x00,  // 2  green
    0x00, 0xAA, 0xAA,  // 3  cyan
    0xAA, 0x00, 0x00,  // 4  red
    0xAA, 0x00, 0xAA,  // 5  magenta
    0xAA, 0x55, 0x00,  // 6  brown
    0xAA, 0xAA, 0xAA,  // 7  light grey
    0x55, 0x55, 0x55,  // 8  dark grey
    0x55, 0x55, 0xFF,  // 9  light blue
    0x55, 0xFF, 0x55,  // 10 light green
    0x55, 0xFF, 0xFF,  // 11 light cyan
    0xFF, 0x55, 0x55,  // 12 light red
    0xFF, 0x55, 0xFF,  // 13 light magenta
    0xFF, 0xFF, 0x55,  // 14 yellow
    0xFF, 0xFF, 0xFF,  // 15 white
    0x1A, 0x1E,
};
static_assert(sum_of_header(DOSVGA_driver_image) == stored_sum(DOSVGA_driver_image));
