// The 16-dot default font on DOS: only the glyphs of the texts the program
// can draw, taken at build time from the same bitmap fonts as the Linux
// machine's, so that both draw every label alike. A character whose glyph is
// not here draws as the font draws what it cannot show.
#pragma once

#include <cstdint>

constexpr int FONT_ROWS = 16;  // every glyph cell is 16 rows, baseline 2 rows above the bottom
constexpr int FONT_HALF_WIDTH = 8;
constexpr int FONT_FULL_WIDTH = 16;

// rows[0] is the top row; the most significant bit is the left column.
struct half_glyph {
    std::uint8_t code;  // JIS X 0201
    std::uint8_t rows[FONT_ROWS];
};
struct full_glyph {
    std::uint16_t index;  // (JIS X 0208 row - 1) * 94 + cell - 1
    std::uint16_t rows[FONT_ROWS];
};

extern const half_glyph font_half[];
extern const int font_half_count;
extern const full_glyph font_full[];
extern const int font_full_count;
