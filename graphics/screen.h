// The screen under the graphics library: the few routines that each machine
// supplies (the Linux machine's byte-a-pixel video memory, the VGA's four
// planes, the PC-9801's four planes), and all that the library needs of it.
//
// The contract is "callers clip". The library has clipped every request to
// the open mode before it calls here: every pixel named lies on the screen
// (0 <= x < width, 0 <= y < height of the mode last opened), left <= right,
// top <= bottom, every count is at least 1, colours are 0 to 15. A screen
// routine checks none of it and may write without bounds checks.
//
// Saved images are in the screen's own form: the library writes a 4-byte
// header (width and height) and then height rows of
// screen_image_row_bytes(width) bytes each; what a row holds is the screen's
// business, with one rule: a row of all zero bytes is a row of colour 0. A
// planar screen may keep a row as its planes one after the other, a
// byte-a-pixel screen as one byte a pixel.
#pragma once

#include <cstdint>

// The largest screen of every machine: no mode and no saved image is larger.
constexpr int SCREEN_MAX_WIDTH = 640;
constexpr int SCREEN_MAX_HEIGHT = 480;

// Whether this screen can show a mode of width x height (each 1 to the
// maximum above); the library registers only drivers whose modes all fit.
bool screen_fits(int width, int height);

// Sets a mode of width x height and clears it to colour 0. palette holds the
// 16 device colours of the driver, red, green and blue bytes each; a screen
// whose colours are fixed by its hardware's defaults may ignore it. Called
// also while a mode is open: the new mode replaces it.
void screen_open(int width, int height, const std::uint8_t* palette);

// Gives the screen back to the text display. Called only while a mode is open.
void screen_close();

// Fills the pixels from (left, top) to (right, bottom) inclusive in colour.
void screen_fill(int left, int top, int right, int bottom, int colour);

// Sets in colour the pixels whose bits are 1, in count rows from row y
// down: bit (width - 1) of rows[i] is the pixel at (x, y + i), bit 0 the one
// at (x + width - 1, y + i). width is 1 to 16 (a glyph cell at most), bits
// at and above width are 0, and x .. x + width - 1 lie on the screen.
// Pixels of 0 bits are left.
void screen_bits(int x, int y, const std::uint32_t* rows, int count, int width, int colour);

// The bytes of one saved image row of width pixels (1 to SCREEN_MAX_WIDTH).
unsigned screen_image_row_bytes(int width);

// Saves the pixels x .. x + count - 1 of screen rows y .. y + rows - 1 into
// image rows that start at image and lie stride bytes apart, at the rows'
// columns column .. column + count - 1. stride is
// screen_image_row_bytes(the image's width). The caller has zeroed every image
// row that the screen does not cover whole (column > 0, or fewer pixels
// than the image is wide); the screen leaves the other columns as colour 0.
void screen_save(int x, int y, int count, int rows, int column, std::uint8_t* image, unsigned stride);

// Writes columns column .. column + count - 1 of image rows (stride bytes
// apart, from image) onto the pixels x .. x + count - 1 of screen rows
// y .. y + rows - 1.
void screen_restore(int x, int y, int count, int rows, int column, const std::uint8_t* image, unsigned stride);
