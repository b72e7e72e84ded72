// What the graphics library (graphics.cpp) and the console (console.cpp)
// need of one DOS machine's display and keyboard: the DOS/V machine in
// dosv/, the PC-9801 in pc98/. Each is a 640-dot wide 16-colour planar
// screen, 80 bytes a row in each of four planes, bit 7 of a byte the
// leftmost of its eight pixels; the caller clips, so every coordinate
// given here is on the screen. Seen only by the DOS machine.
#pragma once

#include <cstdint>

constexpr int SCREEN_WIDTH = 640;
constexpr int SCREEN_ROW_BYTES = 80;
constexpr int SCREEN_PLANES = 4;
constexpr int SCREEN_COLOURS = 16;

// The machine whose driver images this screen takes (byte 8 of an image).
constexpr std::uint8_t SCREEN_DOSV = 1;
constexpr std::uint8_t SCREEN_PC98 = 2;
extern const std::uint8_t screen_kind;

// Whether this screen can show a mode of the driver image: its mode
// number and size.
bool screen_mode_fits(std::uint8_t mode, int width, int height);

// Shows the graphics screen in `mode`, every pixel colour 0, with the
// device colours of `levels`: 16 times red, green and blue, 0 to 15 each.
void screen_open(std::uint8_t mode, const std::uint8_t* levels);

// Gives the screen back to the text that DOS shows.
void screen_close();

// Fills the rectangle (inclusive) in colour.
void screen_fill(int left, int top, int right, int bottom, int colour);

// Sets the pixels of one row whose bits are 1: bit (width - 1) of `bits` is
// at x, width at most 32. Pixels off the screen's width are skipped; y must
// be on the screen.
void screen_row_bits(int x, int y, std::uint32_t bits, int width, int colour);

// One plane of one row, bytes first_byte .. first_byte + count - 1 into `out`.
void screen_read_plane_row(int y, int plane, int first_byte, int count, std::uint8_t* out);

// Writes `values` into one plane of one row at bytes first_byte ..
// first_byte + count - 1; of the first and last byte only the bits of
// first_mask and last_mask.
void screen_write_plane_row(int y, int plane, int first_byte, int count, const std::uint8_t* values,
                            std::uint8_t first_mask, std::uint8_t last_mask);

// The keyboard BIOS: whether a key waits (never waits itself), and the next
// key (waiting for one): its character, and when it has none its scan code.
bool keyboard_ready();
struct key_press {
    int character = 0;
    int scan = 0;
    bool extended = false;  // no character: DOS gives 0 and then the scan code
};
key_press keyboard_read();
