// Text in the default font: Shift-JIS decoded by arithmetic into JIS X 0201
// single bytes (8 x 16) and JIS X 0208 double bytes (16 x 16). Anything
// that is not a character of the font draws an outlined box of its width,
// so every byte keeps its 8 pixels and a fault in a label stays visible.
#include "font/font.h"

#include <cstdint>
#include <cstring>

#include "machine/graphics.h"
#include "video.h"

namespace {

bool is_lead(unsigned b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xEF); }
bool is_trail(unsigned b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }
bool is_single(unsigned b) { return (b >= 0x20 && b <= 0x7E) || (b >= 0xA1 && b <= 0xDF); }

// The replacement for what the font cannot show: a box from the left column
// to one short of the right, rows 1 to 13 (down to the baseline).
std::uint32_t replacement_row(int row, int width) {
    std::uint32_t left = 1u << (width - 1);
    std::uint32_t right = 2u;
    if (row == 1 || row == 13) return (left | (left - 1)) & ~1u;
    if (row > 1 && row < 13) return left | right;
    return 0;
}

struct canvas {
    video_memory& v;
    int colour;
    bool drew = false;

    // bits: bit (width - 1) is the cell's left column.
    void cell_row(long long left, long long y, std::uint32_t bits, int width) {
        if (bits == 0 || y < 0 || y >= v.height) return;
        for (int c = 0; c < width; ++c) {
            if (!((bits >> (width - 1 - c)) & 1)) continue;
            long long x = left + c;
            if (x < 0 || x >= v.width) continue;
            v.pixels[static_cast<std::size_t>(y * v.width + x)] = static_cast<std::uint8_t>(colour);
            v.changed_tiles[static_cast<std::size_t>(y / VIDEO_TILE_HEIGHT)] |= 1u << (x / VIDEO_TILE_WIDTH);
            drew = true;
        }
    }

    void half(long long left, long long top, unsigned code) {
        const half_glyph& g = font_half[code];
        for (int r = 0; r < FONT_ROWS; ++r)
            cell_row(left, top + r, g.present ? g.rows[static_cast<std::size_t>(r)] : replacement_row(r, FONT_HALF_WIDTH), FONT_HALF_WIDTH);
    }

    void full(long long left, long long top, const full_glyph* g) {
        for (int r = 0; r < FONT_ROWS; ++r)
            cell_row(left, top + r, g ? g->rows[static_cast<std::size_t>(r)] : replacement_row(r, FONT_FULL_WIDTH), FONT_FULL_WIDTH);
    }

    void box(long long left, long long top, int width) {
        for (int r = 0; r < FONT_ROWS; ++r) cell_row(left, top + r, replacement_row(r, width), width);
    }
};

}  // namespace

int shift_jis_index(unsigned lead, unsigned trail) {
    if (!is_lead(lead) || !is_trail(trail)) return -1;
    unsigned base = lead <= 0x9F ? lead - 0x81 : lead - 0xC1;  // 0xE0 continues after 0x9F
    int row = 0, cell = 0;
    if (trail <= 0x9E) {
        row = static_cast<int>(base * 2);
        cell = static_cast<int>(trail - 0x40) - (trail >= 0x80 ? 1 : 0);
    } else {
        row = static_cast<int>(base * 2 + 1);
        cell = static_cast<int>(trail - 0x9F);
    }
    return row * JIS_CELLS + cell;
}

void font_draw_text(int x, int y, const char* text, int colour, int horizontal, int vertical) {
    video_memory& v = video();
    if (text == nullptr || v.width <= 0 || v.height <= 0) return;

    long long width = static_cast<long long>(std::strlen(text)) * FONT_HALF_WIDTH;
    long long left = x;
    if (horizontal == JUSTIFY_CENTRE) left = x - width / 2;
    else if (horizontal == JUSTIFY_RIGHT) left = x - width + 1;
    long long top = static_cast<long long>(y) - (FONT_ROWS - 1);
    if (vertical == JUSTIFY_CENTRE) top = static_cast<long long>(y) - FONT_ROWS / 2;
    else if (vertical == JUSTIFY_TOP) top = y;
    if (top >= v.height || top + FONT_ROWS <= 0) return;

    canvas out{v, colour & 0x0F};
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    long long pen = left;
    while (*p != 0 && pen < v.width) {
        unsigned b = p[0];
        if (is_lead(b) && p[1] != 0) {
            int index = shift_jis_index(b, p[1]);
            if (index >= 0) {
                const full_glyph& g = font_full[index];
                out.full(pen, top, g.present ? &g : nullptr);
                pen += FONT_FULL_WIDTH;
                p += 2;
                continue;
            }
        }
        if (is_single(b)) out.half(pen, top, b);
        else out.box(pen, top, FONT_HALF_WIDTH);
        pen += FONT_HALF_WIDTH;
        ++p;
    }
    if (out.drew) ++v.generation;
}
