// Expected pictures, stated once from the design's geometry: the title
// strip's left end and the editor's grid cells, in the rows of screen.h.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "tests/support/screen.h"

namespace test_support {

// The title strip's left end, x 0 to 23 and y 0 to 26, over a screen of
// `background`: the face's light edge, the sunken title bar in the face
// colour while inactive, the close box over it; rows 23 and 24 keep the
// face colour, there is no well, and row 26 is the background.
inline std::string title_strip_left_end(char background) {
    std::vector<std::string> left = {repeat('f', 24),          "f" + repeat('7', 23),  "f" + repeat('7', 23),
                                     "f77" + repeat('8', 21), "f778" + repeat('7', 20), "f7787" + repeat('f', 16) + "777"};
    for (int y = 6; y <= 19; ++y) left.push_back("f7787f" + repeat('7', 14) + "8777");
    left.push_back("f7787f" + repeat('8', 15) + "777");
    left.push_back("f778" + repeat('7', 20));
    left.push_back("f778" + repeat('f', 20));
    left.push_back("f" + repeat('7', 23));
    left.push_back("f" + repeat('7', 23));
    left.push_back("f" + repeat('8', 23));
    left.push_back(repeat(background, 24));
    return rows(left);
}

// The program's two pointers as drawn: '.' shows the screen through, '#' is
// black, 'O' white; the hot spots are (4, 1) and (2, 1).
using pointer_picture = std::array<const char*, 16>;
inline constexpr pointer_picture HAND_PICTURE = {
    "...####.........", "...#OO#.........", "...#OO#.........", "...#OO#.........",
    "...#OO####......", "...#OO#OO####...", ".###OO#OO#OO###.", "##O#OO#OO#OO#O#.",
    "#OO#OO#OO#OO#O#.", "#OO#OOOOOOOOOO#.", "#OOOOOOOOOOOOO#.", "#OOOOOOOOOOOOO#.",
    "##OOOOOOOOOOOO#.", ".##OOOOOOOOOO##.", "..##OOOOOOOO##..", "...##########...",
};
inline constexpr pointer_picture PRESS_PICTURE = {
    ".###............", ".#O##...........", ".#OO##..........", "..#OO#####......",
    "...#OO#OO####...", "...#OO#OO#OO###.", ".###OO#OO#OO#O#.", "##O#OO#OO#OO#O#.",
    "#OO#OO#OO#OO#O#.", "#OO#OOOOOOOOOO#.", "#OOOOOOOOOOOOO#.", "#OOOOOOOOOOOOO#.",
    "##OOOOOOOOOOOO#.", ".##OOOOOOOOOO##.", "..#OOOOOOOOOO#..", "..############..",
};

// Screen origin of the editor dialog's client area; cell (c, r) covers
// (CLIENT_LEFT + 11c, CLIENT_TOP + 11r) and the 10 pixels right and below.
constexpr int CLIENT_LEFT = 304;
constexpr int CLIENT_TOP = 126;

// An 11 x 11 cell picture from its top row, its nine middle rows (all alike)
// and its bottom row.
inline std::string cell_picture(const char* top, const char* middle, const char* bottom) {
    std::string text = std::string(top) + '\n';
    for (int i = 0; i < 9; ++i) text += std::string(middle) + '\n';
    return text + bottom + '\n';
}

// Device colours under scheme 0: light edges 15, dark 8, and the face.
inline const std::string RAISED_7 = cell_picture("fffffffffff", "f7777777778", "f8888888888");
inline const std::string RAISED_F = cell_picture("fffffffffff", "ffffffffff8", "f8888888888");
inline const std::string RAISED_8 = cell_picture("fffffffffff", "f8888888888", "f8888888888");
inline const std::string SUNKEN_7 = cell_picture("88888888888", "8777777777f", "8ffffffffff");
inline const std::string SUNKEN_F = cell_picture("88888888888", "8ffffffffff", "8ffffffffff");
inline const std::string SUNKEN_8 = cell_picture("88888888888", "88888888888", "8ffffffffff");
// Under scheme 1: light edges 15, dark edges 7, faces (7) 0, painted mask
// (4) 4, mask after a shift (8) 7.
inline const std::string ALT_RAISED_0 = cell_picture("fffffffffff", "f0000000007", "f7777777777");
inline const std::string ALT_RAISED_4 = cell_picture("fffffffffff", "f4444444447", "f7777777777");
inline const std::string ALT_RAISED_7 = cell_picture("fffffffffff", "f7777777777", "f7777777777");

// Cell (column, row) of the editor's grid as the screen shows it now.
inline std::string cell_on_screen(int column, int row) {
    const int left = CLIENT_LEFT + 11 * column;
    const int top = CLIENT_TOP + 11 * row;
    return screen_rows(left, top, left + 10, top + 10);
}

}  // namespace test_support
