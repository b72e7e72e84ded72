// The driver image format of the graphics library, one for every machine
// (all numbers little-endian), 86 bytes:
//   0   8  signature "PSDRV", 0x1A, format 1, 0
//   8   2  size of the image in bytes (86)
//   10  8  driver name, NUL-padded, the last byte always NUL
//   18  1  number of modes, 1 to 4
//   19  1  0
//   20  16 four modes of width and height (2 bytes each); unused modes 0
//   36  48 default palette: 16 colours, red, green, blue bytes
//   84  2  sum of bytes 0 to 83, modulo 65536
// register_driver checks every field; a mode must also fit the machine's
// screen (screen_fits).
#pragma once

constexpr unsigned char DRIVER_SIGNATURE[8] = {'P', 'S', 'D', 'R', 'V', 0x1A, 0x01, 0x00};
constexpr unsigned DRIVER_IMAGE_BYTES = 86;
constexpr unsigned DRIVER_SIZE_AT = 8;
constexpr unsigned DRIVER_NAME_AT = 10;
constexpr unsigned DRIVER_NAME_BYTES = 8;
constexpr unsigned DRIVER_MODE_COUNT_AT = 18;
constexpr unsigned DRIVER_MODES_AT = 20;
constexpr int DRIVER_MAX_MODES = 4;
constexpr unsigned DRIVER_PALETTE_AT = 36;
constexpr unsigned DRIVER_SUM_AT = 84;
