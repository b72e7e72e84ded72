// The 16-dot default font of the graphics library: a half-width table
// indexed by JIS X 0201 code and a full-width table indexed by JIS X 0208
// row and cell, both generated at build time from the bitmap fonts.
#pragma once

#include <array>
#include <cstdint>

constexpr int FONT_ROWS = 16;  // every glyph cell is 16 rows, baseline 2 rows above the bottom
constexpr int FONT_HALF_WIDTH = 8;
constexpr int FONT_FULL_WIDTH = 16;
constexpr int JIS_ROWS = 94;
constexpr int JIS_CELLS = 94;

// rows[0] is the top row of the cell; the most significant bit is the left column.
struct half_glyph {
    bool present = false;
    std::array<std::uint8_t, FONT_ROWS> rows{};
};
struct full_glyph {
    bool present = false;
    std::array<std::uint16_t, FONT_ROWS> rows{};
};

extern const half_glyph font_half[256];
// Index (row - 1) * 94 + (cell - 1), row and cell counted from 1 as in JIS X 0208.
extern const full_glyph font_full[JIS_ROWS * JIS_CELLS];

// The full-width table index of a Shift-JIS pair, or -1 when lead and
// trail are not a double-byte code.
int shift_jis_index(unsigned lead, unsigned trail);

// Draws text with its box placed by the justification; called by
// out_text_xy with graphics open. Only glyph pixels are set, in colour.
void font_draw_text(int x, int y, const char* text, int colour, int horizontal, int vertical);
