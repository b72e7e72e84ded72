// The graphics library: registered driver images, the open mode, the fill
// and drawing state, and the primitives. Every primitive clips against the
// open mode and hands the screen (screen.h) only what lies on it; the
// clipping compares and adds in the coordinates' own width wherever no sum
// can overflow, and widens only where one could.
#include "machine/graphics.h"

#include <cstdint>

#include "graphics/driver_image.h"
#include "graphics/screen.h"
#include "graphics/state.h"

graphics_state graphics;

namespace {

constexpr int GRAPHICS_INVALID_MODE = -10;

unsigned word_at(const unsigned char* p, unsigned at) { return p[at] | p[at + 1] << 8; }

int mode_width(const unsigned char* image, int mode) {
    return static_cast<int>(word_at(image, DRIVER_MODES_AT + 4 * static_cast<unsigned>(mode)));
}
int mode_height(const unsigned char* image, int mode) {
    return static_cast<int>(word_at(image, DRIVER_MODES_AT + 4 * static_cast<unsigned>(mode) + 2));
}

// Reads the image only as far as each check allows: the signature byte by
// byte, then the size field, and only with the right size the rest.
bool valid_driver_image(const unsigned char* p) {
    for (unsigned i = 0; i < sizeof DRIVER_SIGNATURE; ++i)
        if (p[i] != DRIVER_SIGNATURE[i]) return false;
    if (word_at(p, DRIVER_SIZE_AT) != DRIVER_IMAGE_BYTES) return false;

    unsigned sum = 0;
    for (unsigned i = 0; i < DRIVER_SUM_AT; ++i) sum += p[i];
    if ((sum & 0xFFFF) != word_at(p, DRIVER_SUM_AT)) return false;

    const unsigned char* name = p + DRIVER_NAME_AT;
    if (name[0] < 0x21 || name[0] > 0x7E || name[DRIVER_NAME_BYTES - 1] != 0) return false;
    bool ended = false;
    for (unsigned i = 1; i < DRIVER_NAME_BYTES; ++i) {
        if (name[i] == 0) ended = true;
        else if (ended || name[i] < 0x21 || name[i] > 0x7E) return false;
    }

    const int count = p[DRIVER_MODE_COUNT_AT];
    if (count < 1 || count > DRIVER_MAX_MODES || p[DRIVER_MODE_COUNT_AT + 1] != 0) return false;
    for (int m = 0; m < DRIVER_MAX_MODES; ++m) {
        const int width = mode_width(p, m);
        const int height = mode_height(p, m);
        if (m < count) {
            if (width < 1 || width > SCREEN_MAX_WIDTH || height < 1 || height > SCREEN_MAX_HEIGHT) return false;
            if (!screen_fits(width, height)) return false;
        } else if (width != 0 || height != 0) {
            return false;
        }
    }
    return true;
}

// The inclusive span from a to b (either order) that lies within 0 .. size - 1;
// empty when first > last.
struct span {
    int first;
    int last;
};

span clip(int a, int b, int size) {
    if (a > b) {
        const int t = a;
        a = b;
        b = t;
    }
    return {a < 0 ? 0 : a, b > size - 1 ? size - 1 : b};
}

// A saved image: width and height (2 bytes each, little-endian), then the
// rows in the screen's form. A rectangle larger than the largest screen is
// saved as an empty image of 0 x 0.
constexpr unsigned IMAGE_HEADER_BYTES = 4;

// The distance from a to b plus one, exact for any two ints; 0 when it is
// above limit.
int extent(int a, int b, int limit) {
    const unsigned distance = a <= b ? static_cast<unsigned>(b) - static_cast<unsigned>(a)
                                     : static_cast<unsigned>(a) - static_cast<unsigned>(b);
    return distance < static_cast<unsigned>(limit) ? static_cast<int>(distance) + 1 : 0;
}

void fill_span(span xs, span ys, int colour) {
    if (xs.first > xs.last || ys.first > ys.last) return;
    screen_fill(xs.first, ys.first, xs.last, ys.last, colour);
}

// q = n / d and r = n % d for 64-bit n and d > 0, by shifts and subtractions
// (a 64-bit division would call a library routine the DOS build does not have).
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

}  // namespace

int register_driver(const void* image) {
    if (image == nullptr) return GRAPHICS_INVALID_DRIVER;
    const auto* bytes = static_cast<const unsigned char*>(image);
    for (int i = 0; i < graphics.driver_count; ++i)
        if (graphics.drivers[i] == bytes) return i + 1;
    if (!valid_driver_image(bytes)) return GRAPHICS_INVALID_DRIVER;
    if (graphics.driver_count == GRAPHICS_MAX_DRIVERS) return GRAPHICS_INVALID_DRIVER;
    graphics.drivers[graphics.driver_count] = bytes;
    return ++graphics.driver_count;
}

void open_graphics(int* driver, int* mode, const char*) {
    if (driver == nullptr) {
        graphics.result = GRAPHICS_INVALID_DRIVER;
        return;
    }
    int number = *driver;
    if (number == DETECT) {
        if (graphics.driver_count == 0) {
            graphics.result = GRAPHICS_NOT_DETECTED;
            return;
        }
        number = graphics.driver_count;
    } else if (number < 1 || number > graphics.driver_count) {
        graphics.result = GRAPHICS_INVALID_DRIVER;
        return;
    }
    const unsigned char* image = graphics.drivers[number - 1];
    const int mode_count = image[DRIVER_MODE_COUNT_AT];
    int chosen = mode_count - 1;
    if (*driver != DETECT && mode != nullptr) {
        if (*mode < 0 || *mode >= mode_count) {
            graphics.result = GRAPHICS_INVALID_MODE;
            return;
        }
        chosen = *mode;
    }
    graphics.width = mode_width(image, chosen);
    graphics.height = mode_height(image, chosen);
    screen_open(graphics.width, graphics.height, image + DRIVER_PALETTE_AT);
    graphics.open = true;
    graphics.result = GRAPHICS_OK;
    graphics.horizontal = JUSTIFY_LEFT;
    graphics.vertical = JUSTIFY_TOP;
    graphics.fill_pattern = FILL_SOLID;
    graphics.fill_colour = 15;
    graphics.colour = 15;
    *driver = number;
    if (mode != nullptr) *mode = chosen;
}

int graphics_result() { return graphics.result; }

void close_graphics() {
    if (!graphics.open) return;
    screen_close();
    graphics.open = false;
    graphics.width = 0;
    graphics.height = 0;
}

int max_x() { return graphics.open ? graphics.width - 1 : -1; }
int max_y() { return graphics.open ? graphics.height - 1 : -1; }

void set_text_justify(int horizontal, int vertical) {
    if (horizontal < JUSTIFY_LEFT || horizontal > JUSTIFY_RIGHT) return;
    if (vertical < JUSTIFY_BOTTOM || vertical > JUSTIFY_TOP) return;
    graphics.horizontal = horizontal;
    graphics.vertical = vertical;
}

void set_fill_style(int pattern, int colour) {
    if (pattern != FILL_EMPTY && pattern != FILL_SOLID) return;
    graphics.fill_pattern = pattern;
    graphics.fill_colour = colour & 0x0F;
}

void bar(int left, int top, int right, int bottom) {
    if (!graphics.open) return;
    const int colour = graphics.fill_pattern == FILL_SOLID ? graphics.fill_colour : 0;
    // Most bars lie on the screen with their corners in order: two unsigned
    // comparisons a corner tell.
    if (static_cast<unsigned>(left) <= static_cast<unsigned>(right) &&
        static_cast<unsigned>(right) < static_cast<unsigned>(graphics.width) &&
        static_cast<unsigned>(top) <= static_cast<unsigned>(bottom) &&
        static_cast<unsigned>(bottom) < static_cast<unsigned>(graphics.height)) {
        screen_fill(left, top, right, bottom, colour);
        return;
    }
    fill_span(clip(left, right, graphics.width), clip(top, bottom, graphics.height), colour);
}

void set_colour(int colour) { graphics.colour = colour & 0x0F; }

// Step i of the major axis (0 to its length) takes minor offset
// round(i * minor / major), halves rounded away from the start. Only the
// steps whose major coordinate lies on the screen are visited. The offset is
// carried from step to step as a quotient and a remainder; only the first
// visited step needs a division.
void line(int x1, int y1, int x2, int y2) {
    if (!graphics.open) return;
    if (y1 == y2 || x1 == x2) {
        // A straight line is a bar one pixel across.
        fill_span(clip(x1, x2, graphics.width), clip(y1, y2, graphics.height), graphics.colour);
        return;
    }
    const long long dx = static_cast<long long>(x2) - x1;
    const long long dy = static_cast<long long>(y2) - y1;
    const bool x_major = (dx < 0 ? -dx : dx) >= (dy < 0 ? -dy : dy);

    const long long major_start = x_major ? x1 : y1;
    const long long minor_start = x_major ? y1 : x1;
    const long long major_delta = x_major ? dx : dy;
    const long long minor_delta = x_major ? dy : dx;
    const int major_size = x_major ? graphics.width : graphics.height;
    const int minor_size = x_major ? graphics.height : graphics.width;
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
    long long minor_base =
        minor_start + (minor_step > 0 ? static_cast<long long>(quotient) : -static_cast<long long>(quotient));
    for (int k = 0; k <= steps; ++k) {
        const long long minor = minor_base + (2 * remainder >= major_length ? minor_step : 0);
        if (minor >= 0 && minor < minor_size) {
            const int m = static_cast<int>(minor);
            if (x_major) screen_fill(major, m, major, m, graphics.colour);
            else screen_fill(m, major, m, major, graphics.colour);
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
    if (!graphics.open || text == nullptr || text[0] == '\0') return;
    graphics_draw_text(x, y, text);
}

unsigned image_size(int left, int top, int right, int bottom) {
    const int width = extent(left, right, SCREEN_MAX_WIDTH);
    const int height = extent(top, bottom, SCREEN_MAX_HEIGHT);
    if (width == 0 || height == 0) return IMAGE_HEADER_BYTES;
    return IMAGE_HEADER_BYTES + static_cast<unsigned>(height) * screen_image_row_bytes(width);
}

void get_image(int left, int top, int right, int bottom, void* buffer) {
    if (buffer == nullptr) return;
    auto* out = static_cast<std::uint8_t*>(buffer);
    int width = extent(left, right, SCREEN_MAX_WIDTH);
    int height = extent(top, bottom, SCREEN_MAX_HEIGHT);
    if (width == 0 || height == 0) width = height = 0;
    out[0] = static_cast<std::uint8_t>(width & 0xFF);
    out[1] = static_cast<std::uint8_t>(width >> 8);
    out[2] = static_cast<std::uint8_t>(height & 0xFF);
    out[3] = static_cast<std::uint8_t>(height >> 8);
    if (height == 0) return;
    const int x0 = left < right ? left : right;
    const int y0 = top < bottom ? top : bottom;
    const unsigned stride = screen_image_row_bytes(width);
    std::uint8_t* rows = out + IMAGE_HEADER_BYTES;
    // The part on the screen; what lies off it (all of it while closed) is colour 0.
    const span xs = clip(x0, left < right ? right : left, graphics.width);
    const span ys = clip(y0, top < bottom ? bottom : top, graphics.height);
    const bool some = graphics.open && xs.first <= xs.last && ys.first <= ys.last;
    const bool whole_rows = some && xs.last - xs.first + 1 == width;
    for (int row = 0; row < height; ++row) {
        if (whole_rows && y0 + row >= ys.first && y0 + row <= ys.last) continue;
        std::uint8_t* p = rows + static_cast<unsigned>(row) * stride;
        for (unsigned i = 0; i < stride; ++i) p[i] = 0;
    }
    if (!some) return;
    screen_save(xs.first, ys.first, xs.last - xs.first + 1, ys.last - ys.first + 1, xs.first - x0,
                rows + static_cast<unsigned>(ys.first - y0) * stride, stride);
}

void put_image(int left, int top, const void* buffer, int op) {
    if (buffer == nullptr || op != PUT_COPY || !graphics.open) return;
    const auto* in = static_cast<const std::uint8_t*>(buffer);
    const int width = static_cast<int>(word_at(in, 0));
    const int height = static_cast<int>(word_at(in, 2));
    if (width > SCREEN_MAX_WIDTH || height > SCREEN_MAX_HEIGHT || width == 0 || height == 0) return;
    // Off the right or the bottom first: after that left + width cannot overflow.
    if (left >= graphics.width || top >= graphics.height) return;
    const span xs = clip(left, left + width - 1, graphics.width);
    const span ys = clip(top, top + height - 1, graphics.height);
    if (xs.first > xs.last || ys.first > ys.last) return;
    const unsigned stride = screen_image_row_bytes(width);
    screen_restore(xs.first, ys.first, xs.last - xs.first + 1, ys.last - ys.first + 1, xs.first - left,
                   in + IMAGE_HEADER_BYTES + static_cast<unsigned>(ys.first - top) * stride, stride);
}
