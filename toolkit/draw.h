// Logical colours and the drawing primitives that everything on screen is
// built from: the bevel box, the embossed text and the control face.
//
// Callers pass logical colours 0 to 15; each primitive maps them through
// colour_map under colour_scheme at the moment of drawing. A rectangle
// (x, y, w, h) covers (x, y) to (x + w, y + h) inclusive.
#pragma once

#include <cstdint>

// Device colours: row 0 the standard scheme, row 1 the alternative (/M).
extern const std::int16_t colour_map[2][16];

// 0 or 1; set by the option scan before graphics open, fixed afterwards.
extern std::int16_t colour_scheme;

// A fill colour of NO_FILL leaves the box's interior as it is.
constexpr std::int16_t NO_FILL = -1;

// sunken: 1 sunken, any other value raised. style: 1 flat, other bevelled.
constexpr std::int16_t RAISED = 0;
constexpr std::int16_t SUNKEN = 1;
constexpr std::uint8_t STYLE_BEVELLED = 0;
constexpr std::uint8_t STYLE_FLAT = 1;

inline std::int16_t map_colour(std::int16_t logical) { return colour_map[colour_scheme][logical]; }

// Optional fill, then the four edges. Leaves the pointer to the caller.
void draw_bevel_box(std::int16_t x, std::int16_t y, std::int16_t w, std::int16_t h,
                    std::int16_t fill, std::int16_t sunken);

// The text in `shadow` one pixel up and left, then in `colour` at (x, y).
// Leaves the pointer to the caller.
void draw_embossed_text(std::int16_t x, std::int16_t y, std::int16_t shadow,
                        std::int16_t colour, const char* text);

// A button or title bar face with its label centred; hides the pointer
// around the drawing.
void draw_control_face(std::int16_t x, std::int16_t y, std::int16_t w, std::int16_t h,
                       std::int16_t colour, std::int16_t sunken, const char* text,
                       std::uint8_t style);
