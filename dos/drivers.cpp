// The DOS/V VGA driver of the graphics library, as an image in memory.
//
// Image format (numbers little-endian), 36 bytes:
//   0   8  signature "PSVGA", 0x1A, format 1, 0
//   8   1  number of modes, 1 to 4
//   9   1  0
//   10  24 four modes: BIOS video mode, 0, width and height (2 bytes each);
//          unused modes all 0
//   34  2  sum of bytes 0 to 33, modulo 65536
// register_driver in graphics.cpp checks every field of it.
#include "machine/drivers.h"

#include "vga.h"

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

// 640 x 475 and 640 x 480, both on the VGA's 16-colour mode 12h (the first
// shows only the top 475 rows).
extern constexpr unsigned char DOSVGA_driver_image[DRIVER_IMAGE_BYTES] = {
    'P',  'S',  'V',  'G',  'A',  0x1A, 0x01, 0x00,
    0x02, 0x00,
    0x12, 0x00, 0x80, 0x02, 0xDB, 0x01,  // mode 12h, 640 x 475
    0x12, 0x00, 0x80, 0x02, 0xE0, 0x01,  // mode 12h, 640 x 480
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x83, 0x04,
};
static_assert(sum_of_header(DOSVGA_driver_image) == stored_sum(DOSVGA_driver_image));
