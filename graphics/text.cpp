// Text in the default font: Shift-JIS decoded by arithmetic into JIS X 0201
// single bytes (8 x 16) and JIS X 0208 double bytes (16 x 16), placed by
// the justification and clipped cell by cell before the screen sees it.
// Anything that is not a character of the font draws an outlined box of its
// width, so every byte keeps its 8 pixels and a fault in a label stays
// visible.
#include "graphics/font.h"
#include "graphics/screen.h"
#include "graphics/state.h"

namespace {

bool is_lead(unsigned b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xEF); }
bool is_trail(unsigned b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }
bool is_single(unsigned b) { return (b >= 0x20 && b <= 0x7E) || (b >= 0xA1 && b <= 0xDF); }

// The replacement for what the font cannot show: a box from the left column
// to one short of the right, rows 1 to 13 (down to the baseline).
std::uint32_t replacement_row(int row, int width) {
    const std::uint32_t left = 1u << (width - 1);
    if (row == 1 || row == 13) return (left | (left - 1)) & ~1u;
    if (row > 1 && row < 13) return left | 2u;
    return 0;
}

unsigned code_of(const half_glyph& g) { return g.code; }
unsigned code_of(const full_glyph& g) { return g.index; }

// The glyph of code in a table sorted by code, or null.
template <typename glyph>
const glyph* find_glyph(const glyph* table, int count, unsigned code) {
    int low = 0, high = count - 1;
    while (low <= high) {
        const int middle = (low + high) / 2;
        const unsigned at = code_of(table[middle]);
        if (at == code) return &table[middle];
        if (at < code) low = middle + 1;
        else high = middle - 1;
    }
    return nullptr;
}

}  // namespace

int shift_jis_index(unsigned lead, unsigned trail) {
    if (!is_lead(lead) || !is_trail(trail)) return -1;
    const unsigned base = lead <= 0x9F ? lead - 0x81 : lead - 0xC1;  // 0xE0 continues after 0x9F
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

void graphics_draw_text(int x, int y, const char* text) {
    long long length = 0;
    while (text[length] != '\0') ++length;
    const long long text_width = length * FONT_HALF_WIDTH;
    long long left = x;
    if (graphics.horizontal == JUSTIFY_CENTRE) left = x - text_width / 2;
    else if (graphics.horizontal == JUSTIFY_RIGHT) left = x - text_width + 1;
    long long cell_top = static_cast<long long>(y) - (FONT_ROWS - 1);
    if (graphics.vertical == JUSTIFY_CENTRE) cell_top = static_cast<long long>(y) - FONT_ROWS / 2;
    else if (graphics.vertical == JUSTIFY_TOP) cell_top = y;
    if (cell_top >= graphics.height || cell_top + FONT_ROWS <= 0) return;
    if (left >= graphics.width || left + text_width <= 0) return;
    const int top = static_cast<int>(cell_top);  // near the screen from here on

    // The rows of every cell that lie on the screen.
    const int first_row = top < 0 ? -top : 0;
    const int end_row = graphics.height - top < FONT_ROWS ? graphics.height - top : FONT_ROWS;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    long long pen = left;
    std::uint32_t rows[FONT_ROWS];
    while (*p != 0 && pen < graphics.width) {
        const unsigned b = p[0];
        int width = FONT_HALF_WIDTH;
        const std::uint16_t* full = nullptr;
        const std::uint8_t* half = nullptr;
        const int index = is_lead(b) && p[1] != 0 ? shift_jis_index(b, p[1]) : -1;
        if (index >= 0) {
            width = FONT_FULL_WIDTH;
            const full_glyph* g = find_glyph(font_full, font_full_count, static_cast<unsigned>(index));
            if (g != nullptr) full = g->rows;
            p += 2;
        } else {
            const half_glyph* g = is_single(b) ? find_glyph(font_half, font_half_count, b) : nullptr;
            if (g != nullptr) half = g->rows;
            ++p;
        }
        if (pen + width > 0) {
            // Columns left of the screen are cut from the top bits, columns
            // right of it from the low bits.
            const int cut_left = pen < 0 ? static_cast<int>(-pen) : 0;
            const int over = static_cast<int>(pen + width - graphics.width);
            const int cut_right = over > 0 ? over : 0;
            const int shown = width - cut_left - cut_right;
            const std::uint32_t keep = (1u << shown) - 1u;  // shown is at most 16
            if (full != nullptr)
                for (int r = first_row; r < end_row; ++r) rows[r] = full[r];
            else if (half != nullptr)
                for (int r = first_row; r < end_row; ++r) rows[r] = half[r];
            else
                for (int r = first_row; r < end_row; ++r) rows[r] = replacement_row(r, width);
            if (shown != width)
                for (int r = first_row; r < end_row; ++r) rows[r] = (rows[r] >> cut_right) & keep;
            screen_bits(static_cast<int>(pen) + cut_left, top + first_row, rows + first_row, end_row - first_row,
                        shown, graphics.colour);
        }
        pen += width;
    }
}
