// The VGA in its 16-colour planar mode 12h: 640 x 480, 80 bytes a row in
// each of four planes at A000:0000, written through the graphics
// controller's set/reset and bit mask. Seen only by the DOS machine.
#pragma once

#include <cstdint>

constexpr unsigned DRIVER_IMAGE_BYTES = 36;
constexpr int VGA_WIDTH = 640;
constexpr int VGA_HEIGHT = 480;
constexpr int VGA_ROW_BYTES = 80;

// Sets a BIOS video mode (12h graphics, 3 text).
void vga_set_mode(std::uint8_t mode);

// Fills the rectangle (inclusive, already clipped to the screen) in colour.
void vga_fill(int left, int top, int right, int bottom, int colour);

// Sets the pixels of one row whose bits are 1: bit (width - 1) of `bits` is
// at x, width at most 32. Pixels off the screen's width are skipped; y must
// be on the screen.
void vga_row_bits(int x, int y, std::uint32_t bits, int width, int colour);

// One plane of one row, bytes first_byte .. first_byte + count - 1 (on the
// screen) into `out`.
void vga_read_plane_row(int y, int plane, int first_byte, int count, std::uint8_t* out);

// Writes `values` into one plane of one row at bytes first_byte ..
// first_byte + count - 1 (on the screen); of the first and last byte only
// the bits of first_mask and last_mask.
void vga_write_plane_row(int y, int plane, int first_byte, int count, const std::uint8_t* values,
                         std::uint8_t first_mask, std::uint8_t last_mask);
