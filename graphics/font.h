// The 16-dot default font of the graphics library: the glyphs of the
// half-width (JIS X 0201) and the full-width (JIS X 0208) bitmap fonts,
// generated at build time by bdf_to_cpp, each table sorted by its code. A
// machine links either the whole font or only the glyphs of the texts its
// program draws; a glyph that is not in the table draws as the font draws
// what it cannot show.
#pragma once

#include <cstdint>

constexpr int FONT_ROWS = 16;  // every glyph cell is 16 rows, baseline 2 rows above the bottom
constexpr int FONT_HALF_WIDTH = 8;
constexpr int FONT_FULL_WIDTH = 16;
constexpr int JIS_ROWS = 94;
constexpr int JIS_CELLS = 94;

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

// The full-width index of a Shift-JIS pair, or -1 when lead and trail are
// not a double-byte code.
int shift_jis_index(unsigned lead, unsigned trail);
