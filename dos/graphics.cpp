// The graphics library on DOS: registered driver images, the open mode, the
// fill and drawing state, and the primitives on the machine's planar screen
// (screen.h). Every primitive clips once against the screen and then hands
// whole spans and rows to the screen; coordinates are widened to 64 bits before any
// arithmetic, so no input can overflow or reach outside video memory. What
// a primitive draws is the same, pixel for pixel, as on the Linux machine.
#include "machine/graphics.h"

#include <cstdint>

#include "bios.h"
#include "font.h"
#include "screen.h"

namespace {

constexpr int GRAPHICS_INVALID_MODE = -10;
constexpr int MAX_DRIVERS = 4;
constexpr int MAX_MODES = 4;
// The largest image that get_image saves, on any screen.
constexpr int IMAGE_MAX_WIDTH = 640;
constexpr int IMAGE_MAX_HEIGHT = 480;

// The driver images' layout: drivers.cpp.
constexpr unsigned char IMAGE_SIGNATURE[8] = {'P', 'S', 'D', 'O', 'S', 0x1A, 0x01, 0x00};
constexpr unsigned IMAGE_SCREEN_AT = 8;
constexpr unsigned IMAGE_MODE_COUNT_AT = 9;
constexpr unsigned IMAGE_MODES_AT = 10;
constexpr unsigned IMAGE_MODE_BYTES = 6;
constexpr unsigned IMAGE_LEVELS_AT = 34;
constexpr unsigned IMAGE_LEVELS_BYTES = 3 * SCREEN_COLOURS;
constexpr unsigned IMAGE_SUM_AT = 82;
constexpr std::uint8_t MAX_LEVEL = 15;

struct screen_mode {
    std::uint8_t number = 0;
    int width = 0;
    int height = 0;
};

struct driver_slot {
    const unsigned char* image = nullptr;
    int mode_count = 0;
    screen_mode modes[MAX_MODES] = {};
};

struct graphics_state {
    driver_slot drivers[MAX_DRIVERS] = {};
    int driver_count = 0;
    bool open = false;
    int width = 0;
    int height = 0;
    int result = GRAPHICS_OK;
    int horizontal = JUSTIFY_LEFT;
    int vertical = JUSTIFY_TOP;
    int fill_pattern = FILL_SOLID;
    int fill_colour = 15;
    int colour = 15;
};

graphics_state state;

unsigned word_at(const unsigned char* p, unsigned at) { return p[at] | p[at + 1] << 8; }

// Reads the image only as far as each check allows: the signature byte by
// byte first, then the sum, then the machine, the modes and the colours.
bool read_driver_image(const unsigned char* p, driver_slot& out) {
    for (unsigned i = 0; i < sizeof IMAGE_SIGNATURE; ++i)
        if (p[i] != IMAGE_SIGNATURE[i]) return false;
    unsigned sum = 0;
    for (unsigned i = 0; i < IMAGE_SUM_AT; ++i) sum += p[i];
    if ((sum & 0xFFFF) != word_at(p, IMAGE_SUM_AT)) return false;
    if (p[IMAGE_SCREEN_AT] != screen_kind) return false;
    const int count = p[IMAGE_MODE_COUNT_AT];
    if (count < 1 || count > MAX_MODES) return false;
    for (unsigned i = 0; i < IMAGE_LEVELS_BYTES; ++i)
        if (p[IMAGE_LEVELS_AT + i] > MAX_LEVEL) return false;
    for (int m = 0; m < MAX_MODES; ++m) {
        const unsigned char* mode = p + IMAGE_MODES_AT + IMAGE_MODE_BYTES * static_cast<unsigned>(m);
        const int width = static_cast<int>(word_at(mode, 2));
        const int height = static_cast<int>(word_at(mode, 4));
        if (m < count) {
            if (mode[1] != 0 || !screen_mode_fits(mode[0], width, height)) return false;
        } else {
            for (unsigned i = 0; i < IMAGE_MODE_BYTES; ++i)
                if (mode[i] != 0) return false;
        }
        out.modes[m] = {mode[0], width, height};
    }
    out.mode_count = count;
    out.image = p;
    return true;
}

struct span {
    long long first = 0;
    long long last = -1;
    bool empty() const { return last < first; }
};

span clip(long long a, long long b, int size) {
    if (a > b) {
        const long long t = a;
        a = b;
        b = t;
    }
    return {a < 0 ? 0 : a, b > size - 1 ? size - 1 : b};
}

// ------------------------------------------------------------------ text

bool is_lead(unsigned b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xEF); }
bool is_trail(unsigned b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }
bool is_single(unsigned b) { return (b >= 0x20 && b <= 0x7E) || (b >= 0xA1 && b <= 0xDF); }

constexpr int JIS_CELLS = 94;

// The full-width index of a Shift-JIS pair, or -1 when it is not one.
int shift_jis_index(unsigned lead, unsigned trail) {
    if (!is_lead(lead) || !is_trail(trail)) return -1;
    const unsigned base = lead <= 0x9F ? lead - 0x81 : lead - 0xC1;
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

// What the font cannot show: a box from the left column to one short of the
// right, rows 1 to 13 (down to the baseline).
std::uint32_t replacement_row(int row, int width) {
    const std::uint32_t left = 1u << (width - 1);
    const std::uint32_t right = 2u;
    if (row == 1 || row == 13) return (left | (left - 1)) & ~1u;
    if (row > 1 && row < 13) return left | right;
    return 0;
}

const half_glyph* find_half(unsigned code) {
    for (int i = 0; i < font_half_count; ++i)
        if (font_half[i].code == code) return &font_half[i];
    return nullptr;
}

const full_glyph* find_full(int index) {
    for (int i = 0; i < font_full_count; ++i)
        if (font_full[i].index == index) return &font_full[i];
    return nullptr;
}

// One glyph cell of `width` columns, its rows clipped to the screen.
void draw_cell(int left, int top, int width, const std::uint32_t* rows) {
    for (int r = 0; r < FONT_ROWS; ++r) {
        const int y = top + r;
        if (y < 0 || y >= state.height) continue;
        screen_row_bits(left, y, rows[r], width, state.colour);
    }
}

void draw_text(int x, int y, const char* text) {
    long long length = 0;
    while (text[length] != '\0') ++length;
    const long long text_width = length * FONT_HALF_WIDTH;
    long long left = x;
    if (state.horizontal == JUSTIFY_CENTRE) left = x - text_width / 2;
    else if (state.horizontal == JUSTIFY_RIGHT) left = x - text_width + 1;
    long long top = static_cast<long long>(y) - (FONT_ROWS - 1);
    if (state.vertical == JUSTIFY_CENTRE) top = static_cast<long long>(y) - FONT_ROWS / 2;
    else if (state.vertical == JUSTIFY_TOP) top = y;
    if (top >= state.height || top + FONT_ROWS <= 0) return;
    if (left >= state.width || left + text_width <= 0) return;

    // From here on every position is near the screen.
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    int pen = static_cast<int>(left);
    std::uint32_t rows[FONT_ROWS];
    while (*p != 0 && pen < state.width) {
        const unsigned b = p[0];
        int width = FONT_HALF_WIDTH;
        const std::uint16_t* full = nullptr;
        const std::uint8_t* half = nullptr;
        const int index = is_lead(b) && p[1] != 0 ? shift_jis_index(b, p[1]) : -1;
        if (index >= 0) {
            width = FONT_FULL_WIDTH;
            const full_glyph* g = find_full(index);
            if (g != nullptr) full = g->rows;
            p += 2;
        } else {
            const half_glyph* g = is_single(b) ? find_half(b) : nullptr;
            if (g != nullptr) half = g->rows;
            ++p;
        }
        for (int r = 0; r < FONT_ROWS; ++r)
            rows[r] = full != nullptr ? full[r] : half != nullptr ? half[r] : replacement_row(r, width);
        draw_cell(pen, static_cast<int>(top), width, rows);
        pen += width;
    }
}

// ------------------------------------------------------------------ images
//
// A saved image: width and height (2 bytes each, little-endian), then row by
// row the four planes, each ceil(width / 8) bytes with the image's left
// column in bit 7 of the first. Pixels off the screen are saved as colour 0.
// A rectangle larger than the screen is saved as an empty image of 0 x 0.
constexpr unsigned IMAGE_HEADER_BYTES = 4;
constexpr int PLANES = SCREEN_PLANES;
constexpr int MAX_IMAGE_ROW_BYTES = SCREEN_ROW_BYTES;

bool image_dimensions(int left, int top, int right, int bottom, long long& width, long long& height) {
    width = static_cast<long long>(right) - left;
    height = static_cast<long long>(bottom) - top;
    width = (width < 0 ? -width : width) + 1;
    height = (height < 0 ? -height : height) + 1;
    return width <= IMAGE_MAX_WIDTH && height <= IMAGE_MAX_HEIGHT;
}

int plane_bytes(long long width) { return static_cast<int>((width + 7) / 8); }

}  // namespace

bool graphics_showing() { return state.open; }

void graphics_leave() {
    if (state.open) close_graphics();
}

int register_driver(const void* image) {
    if (image == nullptr) return GRAPHICS_INVALID_DRIVER;
    const auto* bytes = static_cast<const unsigned char*>(image);
    for (int i = 0; i < state.driver_count; ++i)
        if (state.drivers[i].image == bytes) return i + 1;
    driver_slot slot;
    if (!read_driver_image(bytes, slot)) return GRAPHICS_INVALID_DRIVER;
    if (state.driver_count == MAX_DRIVERS) return GRAPHICS_INVALID_DRIVER;
    state.drivers[state.driver_count] = slot;
    return ++state.driver_count;
}

void open_graphics(int* driver, int* mode, const char*) {
    if (driver == nullptr) {
        state.result = GRAPHICS_INVALID_DRIVER;
        return;
    }
    int number = *driver;
    if (number == DETECT) {
        if (state.driver_count == 0) {
            state.result = GRAPHICS_NOT_DETECTED;
            return;
        }
        number = state.driver_count;
    } else if (number < 1 || number > state.driver_count) {
        state.result = GRAPHICS_INVALID_DRIVER;
        return;
    }
    const driver_slot& slot = state.drivers[number - 1];
    int chosen = slot.mode_count - 1;
    if (*driver != DETECT && mode != nullptr) {
        if (*mode < 0 || *mode >= slot.mode_count) {
            state.result = GRAPHICS_INVALID_MODE;
            return;
        }
        chosen = *mode;
    }
    screen_open(slot.modes[chosen].number, slot.image + IMAGE_LEVELS_AT);
    state.width = slot.modes[chosen].width;
    state.height = slot.modes[chosen].height;
    state.open = true;
    state.result = GRAPHICS_OK;
    state.horizontal = JUSTIFY_LEFT;
    state.vertical = JUSTIFY_TOP;
    state.fill_pattern = FILL_SOLID;
    state.fill_colour = 15;
    state.colour = 15;
    *driver = number;
    if (mode != nullptr) *mode = chosen;
}

int graphics_result() { return state.result; }

void close_graphics() {
    if (!state.open) return;
    screen_close();
    state.open = false;
    state.width = 0;
    state.height = 0;
}

int max_x() { return state.open ? state.width - 1 : -1; }
int max_y() { return state.open ? state.height - 1 : -1; }

void set_text_justify(int horizontal, int vertical) {
    if (horizontal < JUSTIFY_LEFT || horizontal > JUSTIFY_RIGHT) return;
    if (vertical < JUSTIFY_BOTTOM || vertical > JUSTIFY_TOP) return;
    state.horizontal = horizontal;
    state.vertical = vertical;
}

void set_fill_style(int pattern, int colour) {
    if (pattern != FILL_EMPTY && pattern != FILL_SOLID) return;
    state.fill_pattern = pattern;
    state.fill_colour = colour & 0x0F;
}

void bar(int left, int top, int right, int bottom) {
    if (!state.open) return;
    const span xs = clip(left, right, state.width);
    const span ys = clip(top, bottom, state.height);
    if (xs.empty() || ys.empty()) return;
    screen_fill(static_cast<int>(xs.first), static_cast<int>(ys.first), static_cast<int>(xs.last),
             static_cast<int>(ys.last), state.fill_pattern == FILL_SOLID ? state.fill_colour : 0);
}

void set_colour(int colour) { state.colour = colour & 0x0F; }

// Step i of the major axis (0 to its length) takes minor offset
// round(i * minor / major), halves rounded away from the start. Only the
// steps whose major coordinate lies on the screen are visited. The offset
// is carried from step to step as a quotient and a remainder; only the first
// visited step needs a division, done by shifts (the compiler's 64-bit
// division would call a library routine this program does not have).
namespace {

// q = n / d and r = n % d for 64-bit n and d > 0, by shifts and subtractions.
void divide(unsigned long long n, unsigned long long d, unsigned long long& q, unsigned long long& r) {
    q = 0;
    r = 0;
    for (int bit = 63; bit >= 0; --bit) {
        r = r << 1 | ((n >> bit) & 1);
        if (r >= d) {
            r -= d;
            q |= 1ull << bit;
        }
    }
}

void line_pixel(int x, int y) { screen_fill(x, y, x, y, state.colour); }

}  // namespace

void line(int x1, int y1, int x2, int y2) {
    if (!state.open) return;
    if (y1 == y2 || x1 == x2) {
        // A straight line is a bar one pixel across.
        const span xs = clip(x1, x2, state.width);
        const span ys = clip(y1, y2, state.height);
        if (xs.empty() || ys.empty()) return;
        screen_fill(static_cast<int>(xs.first), static_cast<int>(ys.first), static_cast<int>(xs.last),
                 static_cast<int>(ys.last), state.colour);
        return;
    }
    const long long dx = static_cast<long long>(x2) - x1;
    const long long dy = static_cast<long long>(y2) - y1;
    const bool x_major = (dx < 0 ? -dx : dx) >= (dy < 0 ? -dy : dy);

    const long long major_start = x_major ? x1 : y1;
    const long long minor_start = x_major ? y1 : x1;
    const long long major_delta = x_major ? dx : dy;
    const long long minor_delta = x_major ? dy : dx;
    const int major_size = x_major ? state.width : state.height;
    const int minor_size = x_major ? state.height : state.width;
    const int major_step = major_delta < 0 ? -1 : 1;
    const int minor_step = minor_delta < 0 ? -1 : 1;
    const auto major_length = static_cast<unsigned long long>(major_delta < 0 ? -major_delta : major_delta);
    const auto minor_length = static_cast<unsigned long long>(minor_delta < 0 ? -minor_delta : minor_delta);

    long long first = 0, last = static_cast<long long>(major_length);
    if (major_step > 0) {
        if (-major_start > first) first = -major_start;
        if (major_size - 1 - major_start < last) last = major_size - 1 - major_start;
    } else {
        if (major_start - (major_size - 1) > first) first = major_start - (major_size - 1);
        if (major_start < last) last = major_start;
    }
    if (first > last) return;

    // i * minor = quotient * major + remainder, for i = first.
    unsigned long long quotient = 0, remainder = 0;
    divide(static_cast<unsigned long long>(first) * minor_length, major_length, quotient, remainder);
    // From here the major coordinate is on the screen; the minor one moves
    // by at most one a step.
    const int steps = static_cast<int>(last - first);
    int major = static_cast<int>(major_start + major_step * first);
    long long minor_base = minor_start + (minor_step > 0 ? static_cast<long long>(quotient)
                                                         : -static_cast<long long>(quotient));
    for (int k = 0; k <= steps; ++k) {
        const long long minor = minor_base + (2 * remainder >= major_length ? minor_step : 0);
        if (minor >= 0 && minor < minor_size) {
            if (x_major) line_pixel(major, static_cast<int>(minor));
            else line_pixel(static_cast<int>(minor), major);
        }
        major += major_step;
        remainder += minor_length;
        if (remainder >= major_length) {
            remainder -= major_length;
            minor_base += minor_step;
        }
    }
}

void out_text_xy(int x, int y, const char* text) {
    if (!state.open || text == nullptr) return;
    draw_text(x, y, text);
}

unsigned image_size(int left, int top, int right, int bottom) {
    long long width = 0, height = 0;
    if (!image_dimensions(left, top, right, bottom, width, height)) return IMAGE_HEADER_BYTES;
    return static_cast<unsigned>(IMAGE_HEADER_BYTES + height * PLANES * plane_bytes(width));
}

void get_image(int left, int top, int right, int bottom, void* buffer) {
    if (buffer == nullptr) return;
    auto* out = static_cast<std::uint8_t*>(buffer);
    long long width = 0, height = 0;
    if (!image_dimensions(left, top, right, bottom, width, height)) width = height = 0;
    out[0] = static_cast<std::uint8_t>(width & 0xFF);
    out[1] = static_cast<std::uint8_t>(width >> 8);
    out[2] = static_cast<std::uint8_t>(height & 0xFF);
    out[3] = static_cast<std::uint8_t>(height >> 8);
    const int x0 = left < right ? left : right;
    const int y0 = top < bottom ? top : bottom;
    const int columns = static_cast<int>(width);
    const int bytes = plane_bytes(width);
    const int shift = x0 & 7;
    const int first_byte = x0 >> 3;  // the screen byte holding the image's left column
    // Screen bytes first_byte .. first_byte + bytes; those off the screen read as 0.
    const int from = first_byte < 0 ? 0 : first_byte;
    const int to = first_byte + bytes > SCREEN_ROW_BYTES - 1 ? SCREEN_ROW_BYTES - 1 : first_byte + bytes;
    const auto tail_mask = static_cast<std::uint8_t>(0xFF << ((8 - columns % 8) % 8));
    std::uint8_t screen[MAX_IMAGE_ROW_BYTES + 1];
    std::uint8_t* p = out + IMAGE_HEADER_BYTES;
    for (int row = 0; row < height; ++row) {
        const bool on_screen = state.open && y0 >= -row && y0 < state.height - row && from <= to;
        for (int plane = 0; plane < PLANES; ++plane) {
            for (int i = 0; i <= bytes; ++i) screen[i] = 0;
            if (on_screen) screen_read_plane_row(y0 + row, plane, from, to - from + 1, screen + (from - first_byte));
            for (int i = 0; i < bytes; ++i) {
                const unsigned pair = static_cast<unsigned>(screen[i]) << 8 | screen[i + 1];
                p[i] = static_cast<std::uint8_t>(pair >> (8 - shift));
            }
            p[bytes - 1] = static_cast<std::uint8_t>(p[bytes - 1] & tail_mask);
            p += bytes;
        }
    }
}

void put_image(int left, int top, const void* buffer, int op) {
    if (buffer == nullptr || op != PUT_COPY || !state.open) return;
    const auto* in = static_cast<const std::uint8_t*>(buffer);
    const long long width = word_at(in, 0);
    const long long height = word_at(in, 2);
    if (width > IMAGE_MAX_WIDTH || height > IMAGE_MAX_HEIGHT || width == 0 || height == 0) return;
    const span xs = clip(left, left + width - 1, state.width);
    const span ys = clip(top, top + height - 1, state.height);
    if (xs.empty() || ys.empty()) return;
    // The image lies partly on the screen: every position is near it.
    const int bytes = plane_bytes(width);
    const int first = static_cast<int>(xs.first >> 3);
    const int last = static_cast<int>(xs.last >> 3);
    const auto first_mask = static_cast<std::uint8_t>(0xFF >> (xs.first & 7));
    const auto last_mask = static_cast<std::uint8_t>(0xFF << (7 - (xs.last & 7)));
    // Screen byte b holds image columns 8b - left .. 8b - left + 7.
    std::uint8_t row_bytes[MAX_IMAGE_ROW_BYTES];
    for (int y = static_cast<int>(ys.first); y <= ys.last; ++y) {
        const std::uint8_t* planes = in + IMAGE_HEADER_BYTES + (y - top) * PLANES * bytes;
        for (int plane = 0; plane < PLANES; ++plane) {
            const std::uint8_t* source = planes + plane * bytes;
            for (int b = first; b <= last; ++b) {
                const int column = 8 * b - left;  // may be negative for the first byte
                const int at = column >> 3;
                const int shift = column & 7;
                const unsigned high = at >= 0 && at < bytes ? source[at] : 0;
                const unsigned low = at + 1 >= 0 && at + 1 < bytes ? source[at + 1] : 0;
                row_bytes[b - first] = static_cast<std::uint8_t>((high << 8 | low) >> (8 - shift));
            }
            screen_write_plane_row(y, plane, first, last - first + 1, row_bytes, first_mask, last_mask);
        }
    }
}
