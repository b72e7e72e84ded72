// Video memory of the emulated machine: one byte per pixel, the device
// colour number 0 to 15. It is the screen under the graphics library
// (graphics/screen.h); the mouse driver draws into it too; the display shows
// it.
#pragma once

#include <array>
#include <cstdint>

constexpr int VIDEO_MAX_WIDTH = 640;
constexpr int VIDEO_MAX_HEIGHT = 480;

// What changed since the display last showed the screen, in tiles of
// 32 x 16 pixels: bit i of band b is the tile at x 32 i, y 16 b.
constexpr int VIDEO_TILE_WIDTH = 32;
constexpr int VIDEO_TILE_HEIGHT = 16;
constexpr int VIDEO_TILE_BANDS = VIDEO_MAX_HEIGHT / VIDEO_TILE_HEIGHT;
static_assert(VIDEO_MAX_WIDTH / VIDEO_TILE_WIDTH <= 32, "a band's tiles fit in one word");

struct video_memory {
    int width = 0;   // 0 while graphics are closed
    int height = 0;
    std::array<std::uint8_t, VIDEO_MAX_WIDTH * VIDEO_MAX_HEIGHT> pixels{};  // row-major, stride width
    std::array<std::uint32_t, 16> palette{};  // 0xRRGGBB of each device colour
    std::uint32_t generation = 0;             // changes whenever a pixel or the mode changes
    std::array<std::uint32_t, VIDEO_TILE_BANDS> changed_tiles{};
};

video_memory& video();

// The device colour at (x, y), or -1 outside the screen or while closed.
int video_pixel(int x, int y);

// Writes one pixel if it lies on the screen; marks video memory changed.
void video_plot(int x, int y, int colour);

// Marks the pixels from (left, top) to (right, bottom) inclusive changed, as
// far as they lie on the screen; the whole screen after a mode change.
void video_mark(int left, int top, int right, int bottom);
void video_mark_all();

// The screen's notifications around every mode set and close, which the
// machine wires to what follows the screen (host/mode_change.cpp): before a
// new video mode (or none) replaces a showing one, and after a new video
// mode (or none) is in video memory.
void before_new_video_mode();
void after_new_video_mode();

// Back to power-on: graphics closed, no driver registered (the tests' machine).
void graphics_reset();
