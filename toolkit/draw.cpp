#include "toolkit/draw.h"

#include "machine/graphics.h"
#include "mouse/mouse.h"

namespace {

constexpr std::int16_t LIGHT_EDGE = 15;
constexpr std::int16_t DARK_EDGE = 8;
constexpr std::int16_t LABEL_SHADOW = 0;
constexpr std::int16_t LABEL_COLOUR = 15;
constexpr std::int16_t CHAR_WIDTH = 8;
constexpr std::int16_t SMALL_BOX = 64;  // up to this size a filled bevel box is drawn in three bars

std::int16_t text_length(const char* text) {
    std::int16_t n = 0;
    if (text == nullptr) {
        return 0;
    }
    while (text[n] != '\0') {
        ++n;
    }
    return n;
}

}  // namespace

// Row 0 is the identity but for logical 4, which shows as device 8.
const std::int16_t colour_map[2][16] = {
    {0, 1, 2, 3, 8, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
    {0, 15, 2, 0, 4, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 15},
};

std::int16_t colour_scheme = 0;

void draw_bevel_box(std::int16_t x, std::int16_t y, std::int16_t w, std::int16_t h,
                    std::int16_t fill, std::int16_t sunken) {
    const std::int16_t first = sunken == SUNKEN ? DARK_EDGE : LIGHT_EDGE;
    const std::int16_t second = sunken == SUNKEN ? LIGHT_EDGE : DARK_EDGE;
    const std::int16_t right = static_cast<std::int16_t>(x + w);
    const std::int16_t bottom = static_cast<std::int16_t>(y + h);
    if (fill != NO_FILL && w >= 2 && h >= 2 && w <= SMALL_BOX && h <= SMALL_BOX) {
        // The same pixels in three bars: the whole box in the first edge's
        // colour, all but its left column and top row in the second's, the
        // interior in the fill. Fewer calls than a bar and four lines, for
        // a few pixels drawn twice.
        set_fill_style(FILL_SOLID, map_colour(first));
        bar(x, y, right, bottom);
        set_fill_style(FILL_SOLID, map_colour(second));
        bar(x + 1, y + 1, right, bottom);
        set_fill_style(FILL_SOLID, map_colour(fill));
        bar(x + 1, y + 1, right - 1, bottom - 1);
        return;
    }
    if (fill != NO_FILL) {
        set_fill_style(FILL_SOLID, map_colour(fill));
        bar(x, y, right, bottom);
    }
    set_colour(map_colour(first));
    line(x, y, x, bottom);
    line(x, y, right, y);
    set_colour(map_colour(second));
    line(right, y + 1, right, bottom);
    line(x + 1, bottom, right, bottom);
}

void draw_embossed_text(std::int16_t x, std::int16_t y, std::int16_t shadow,
                        std::int16_t colour, const char* text) {
    if (text == nullptr) {
        return;
    }
    set_colour(map_colour(shadow));
    out_text_xy(x - 1, y - 1, text);
    set_colour(map_colour(colour));
    out_text_xy(x, y, text);
}

void draw_control_face(std::int16_t x, std::int16_t y, std::int16_t w, std::int16_t h,
                       std::int16_t colour, std::int16_t sunken, const char* text,
                       std::uint8_t style) {
    const std::int16_t label_width = static_cast<std::int16_t>(CHAR_WIDTH * text_length(text));
    std::int16_t tx = static_cast<std::int16_t>(x + static_cast<std::int16_t>(w - label_width) / 2);
    std::int16_t ty = static_cast<std::int16_t>(y + h / 2);
    if (sunken == SUNKEN) {
        ++tx;
        ++ty;
    }
    pointer_show(0);
    if (style == STYLE_FLAT) {
        set_fill_style(FILL_SOLID, map_colour(colour));
        bar(x, y, static_cast<std::int16_t>(x + w), static_cast<std::int16_t>(y + h));
    } else {
        draw_bevel_box(x, y, w, h, colour, sunken);
    }
    draw_embossed_text(tx, ty, LABEL_SHADOW, LABEL_COLOUR, text);
    pointer_show(1);
}
