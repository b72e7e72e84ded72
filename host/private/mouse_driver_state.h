// The mouse driver's own record, for the parts of the machine that share it:
// the driver (mouse_driver.cpp) and the tests' machine, which reads it and
// puts it back to boot. Not for the program's code.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

constexpr int SHAPE_SIZE = 16;
constexpr int SHAPE_WORDS = 32;
constexpr int WHITE = 15;

// Legend: '.' transparent, '#' black, 'O' white.
constexpr std::array<std::string_view, SHAPE_SIZE> DEFAULT_ARROW_PICTURE = {
    "#...............",
    "##..............",
    "#O#.............",
    "#OO#............",
    "#OOO#...........",
    "#OOOO#..........",
    "#OOOOO#.........",
    "#OOOOOO#........",
    "#OOOOOOO#.......",
    "#OOOOOOOO#......",
    "#OOOOO#####.....",
    "#OO#OO#.........",
    "#O#.#OO#........",
    "##..#OO#........",
    ".....#OO#.......",
    "......##........",
};

constexpr std::array<std::uint16_t, SHAPE_WORDS> shape_from_picture(
    const std::array<std::string_view, SHAPE_SIZE>& picture) {
    std::array<std::uint16_t, SHAPE_WORDS> shape{};
    for (int row = 0; row < SHAPE_SIZE; ++row) {
        std::uint16_t mask = 0;
        std::uint16_t cursor = 0;
        for (int column = 0; column < SHAPE_SIZE; ++column) {
            const char c = picture[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
            const auto bit = static_cast<std::uint16_t>(0x8000u >> column);
            if (c == '.') mask |= bit;
            if (c == 'O') cursor |= bit;
        }
        shape[static_cast<std::size_t>(row)] = mask;
        shape[static_cast<std::size_t>(row + SHAPE_SIZE)] = cursor;
    }
    return shape;
}

constexpr std::array<std::uint16_t, SHAPE_WORDS> DEFAULT_ARROW = shape_from_picture(DEFAULT_ARROW_PICTURE);

// The pixels under the drawn pointer, as they were before it was drawn.
struct save_under_rec {
    bool drawn = false;
    int left = 0;
    int top = 0;
    std::array<std::int16_t, SHAPE_SIZE * SHAPE_SIZE> pixels{};  // -1: off screen
};

struct driver_state {
    int visibility = -1;
    int x = 320;
    int y = 240;
    int buttons = 0;
    int hot_x = 0;
    int hot_y = 0;
    std::array<std::uint16_t, SHAPE_WORDS> shape = DEFAULT_ARROW;
    save_under_rec save_under;
    // What the frames need: whether anyone but the driver changed video
    // memory since the last frame.
    std::uint32_t own_generation = 0;  // video memory after the driver last drew, or at the last frame
    bool program_drew = false;
};
extern driver_state mouse_driver_record;
