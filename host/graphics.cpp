// The graphics library: registered driver images, the open mode, the fill
// and drawing state, and the primitives. Every primitive clips once against
// the screen and then writes video memory in plain loops; coordinates are
// widened to 64 bits first, so no input can overflow or reach outside it.
#include "machine/graphics.h"

#include <array>
#include <cstdint>
#include <utility>

#include "display.h"
#include "font/font.h"
#include "machine_parts.h"
#include "video.h"

namespace {

// Keeps one shared record of the registered drivers, the open mode and the drawing settings, and
// turns drawing calls into byte writes in video memory. register_driver checks an image and copies
// its modes and palette into a slot; open_graphics picks a slot by number, sets the screen's size
// and palette from it and opens the display. Bars, lines, text and put_image do nothing until
// then, and close_graphics returns to that state while the registered drivers stay. Changed pixels
// go with a raised generation counter, which the input pump compares to notice drawing, and with
// marks on the tiles touched.
constexpr int graphics_invalid_mode = -10;
constexpr int max_drivers = 10;
constexpr int max_modes = 4;

// The driver image format; host/drivers.cpp lays out the two images in it.
constexpr std::array<unsigned char, 8> image_signature = {'P', 'S', 'D', 'R', 'V', 0x1A, 0x01, 0x00};
constexpr unsigned image_bytes = 86;
constexpr unsigned image_name_at = 10;
constexpr unsigned image_name_bytes = 8;
constexpr unsigned image_mode_count_at = 18;
constexpr unsigned image_modes_at = 20;
// Four modes of 4 bytes fill offsets 20 to 35, sixteen colours of 3 bytes fill 36 to 83, and the
// sum closes the image at 84 and 85.
constexpr unsigned image_palette_at = 36;
constexpr unsigned image_sum_at = 84;

struct screen_mode {
    int width = 0;
    int height = 0;
};

struct driver_slot {
    // Borrowed from the caller and not freed here; once registered, it serves only to recognise
    // the same image again.
    const unsigned char* image = nullptr;
    int mode_count = 0;
    std::array<screen_mode, max_modes> modes{};
    std::array<std::uint32_t, 16> palette{};
};

struct graphics_state {
    // Slot i holds driver number i + 1; slots from driver_count on are unused.
    std::array<driver_slot, max_drivers> drivers{};
    int driver_count = 0;
    bool open = false;
    int result = GRAPHICS_OK;
    int horizontal = JUSTIFY_LEFT;
    int vertical = JUSTIFY_TOP;
    int fill_pattern = FILL_SOLID;
    int fill_colour = 15;
    int colour = 15;
};

graphics_state state;

// Low byte first: the bytes 0x40 0x01 give 0x0140, which is 320.
unsigned word_at(const unsigned char* p, unsigned at) { return p[at] | p[at + 1] << 8; }

// Reads the image only as far as each check allows: the signature byte by
// byte, then the size field, and only with the right size the rest.
bool read_driver_image(const unsigned char* p, driver_slot& out) {
    for (unsigned i = 0; i < image_signature.size(); ++i)
        if (p[i] != image_signature[i]) return false;
    if (word_at(p, 8) != image_bytes) return false;

    unsigned sum = 0;
    for (unsigned i = 0; i < image_sum_at; ++i) sum += p[i];
    if ((sum & 0xFFFF) != word_at(p, image_sum_at)) return false;

    // The name needs a printable first character and a zero in its last byte. After the first zero
    // only zeros may follow, so A, 0, B is refused.
    const unsigned char* name = p + image_name_at;
    if (name[0] < 0x21 || name[0] > 0x7E || name[image_name_bytes - 1] != 0) return false;
    bool ended = false;
    for (unsigned i = 1; i < image_name_bytes; ++i) {
        if (name[i] == 0) ended = true;
        else if (ended || name[i] < 0x21 || name[i] > 0x7E) return false;
    }

    int count = p[image_mode_count_at];
    if (count < 1 || count > max_modes || p[image_mode_count_at + 1] != 0) return false;
    for (int m = 0; m < max_modes; ++m) {
        int width = static_cast<int>(word_at(p, image_modes_at + 4 * static_cast<unsigned>(m)));
        int height = static_cast<int>(word_at(p, image_modes_at + 4 * static_cast<unsigned>(m) + 2));
        // Entries in use must fit the largest screen, since bar, line and put_image index the
        // pixels by these sizes; entries past the count must be 0 x 0.
        if (m < count) {
            if (width < 1 || width > VIDEO_MAX_WIDTH || height < 1 || height > VIDEO_MAX_HEIGHT) return false;
        } else if (width != 0 || height != 0) {
            return false;
        }
        out.modes[static_cast<std::size_t>(m)] = {width, height};
    }
    out.mode_count = count;
    for (unsigned c = 0; c < 16; ++c) {
        const unsigned char* rgb = p + image_palette_at + 3 * c;
        out.palette[c] = static_cast<std::uint32_t>(rgb[0]) << 16 | static_cast<std::uint32_t>(rgb[1]) << 8 | rgb[2];
    }
    out.image = p;
    return true;
}

std::uint8_t& pixel_at(video_memory& v, long long x, long long y) {
    return v.pixels[static_cast<std::size_t>(y * v.width + x)];
}

// Both ends are inclusive, so a span of one pixel has first equal to last, and the default 0 to -1
// is empty.
struct span {
    long long first = 0;
    long long last = -1;
    bool empty() const { return last < first; }
};

// Takes the ends in either order and cuts them to 0 to size - 1. With size 320, -5 and 3 give 0 to
// 3, while 400 and 500 give 400 to 319, which is empty; callers must test empty() before they draw
// or mark.
span clip(long long a, long long b, int size) {
    if (a > b) std::swap(a, b);
    return {a < 0 ? 0 : a, b > size - 1 ? size - 1 : b};
}

// The size of a saved image: width and height (2 bytes each, little-endian)
// and then one byte per pixel, row by row. A rectangle larger than the
// largest screen is saved as an empty image of 0 x 0.
constexpr long long image_header_bytes = 4;

// Corners may come in any order and both count: columns 10 and 3 give a width of 8. On false the
// sizes are still the oversized ones, so the caller must replace them.
bool image_dimensions(int left, int top, int right, int bottom, long long& width, long long& height) {
    width = static_cast<long long>(right) - left;
    height = static_cast<long long>(bottom) - top;
    width = (width < 0 ? -width : width) + 1;
    height = (height < 0 ? -height : height) + 1;
    return width <= VIDEO_MAX_WIDTH && height <= VIDEO_MAX_HEIGHT;
}

}  // namespace

// Returns the driver's number, counted from 1, or an error code. The same pointer registered twice
// gets its first number back, even when the table is full. The image is read into a local slot, so
// one refused halfway leaves the table as it was.
int register_driver(const void* image) {
    if (image == nullptr) return GRAPHICS_INVALID_DRIVER;
    const auto* bytes = static_cast<const unsigned char*>(image);
    for (int i = 0; i < state.driver_count; ++i)
        if (state.drivers[static_cast<std::size_t>(i)].image == bytes) return i + 1;
    driver_slot slot;
    if (!read_driver_image(bytes, slot)) return GRAPHICS_INVALID_DRIVER;
    if (state.driver_count == max_drivers) return GRAPHICS_INVALID_DRIVER;
    state.drivers[static_cast<std::size_t>(state.driver_count)] = slot;
    return ++state.driver_count;
}

// Every refusal comes before the first change to the screen, so a failed open sets only the result
// and leaves a mode that is already open running. The third parameter is ignored.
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
    const driver_slot& slot = state.drivers[static_cast<std::size_t>(number - 1)];
    int chosen = slot.mode_count - 1;
    // *driver still holds the caller's request here and is overwritten only on success. DETECT
    // takes the driver registered last and its last mode, whatever *mode says; a null mode also
    // gives the last one.
    if (*driver != DETECT && mode != nullptr) {
        if (*mode < 0 || *mode >= slot.mode_count) {
            state.result = graphics_invalid_mode;
            return;
        }
        chosen = *mode;
    }

    // A reopen closes the display while video memory still has the old size; the new size, palette
    // and cleared pixels are in place before display_open.
    if (state.open) display_close();
    video_memory& v = video();
    v.width = slot.modes[static_cast<std::size_t>(chosen)].width;
    v.height = slot.modes[static_cast<std::size_t>(chosen)].height;
    v.palette = slot.palette;
    v.pixels.fill(0);
    ++v.generation;
    video_mark_all();
    mouse_driver_mode_set();

    state.open = true;
    state.result = GRAPHICS_OK;
    state.horizontal = JUSTIFY_LEFT;
    state.vertical = JUSTIFY_TOP;
    state.fill_pattern = FILL_SOLID;
    state.fill_colour = 15;
    state.colour = 15;
    *driver = number;
    if (mode != nullptr) *mode = chosen;
    display_open();
}

int graphics_result() { return state.result; }

// Keeps the last result, the drivers and the drawing settings. The display closes before
// mouse_driver_mode_set, so the headless display records the pointer's visibility as the program
// left it.
void close_graphics() {
    if (!state.open) return;
    display_close();
    state.open = false;
    video_memory& v = video();
    v.width = 0;
    v.height = 0;
    ++v.generation;
    video_mark_all();
    mouse_driver_mode_set();
}

// With no mode open this is -1, so a loop from 0 to max_x() makes no pass.
int max_x() { return state.open ? video().width - 1 : -1; }
int max_y() { return state.open ? video().height - 1 : -1; }

// One value out of range rejects the pair, and the earlier setting stays whole.
void set_text_justify(int horizontal, int vertical) {
    if (horizontal < JUSTIFY_LEFT || horizontal > JUSTIFY_RIGHT) return;
    if (vertical < JUSTIFY_BOTTOM || vertical > JUSTIFY_TOP) return;
    state.horizontal = horizontal;
    state.vertical = vertical;
}

// An unknown pattern leaves the old colour in place too. Only the low four bits of a colour count,
// so 17 becomes 1.
void set_fill_style(int pattern, int colour) {
    if (pattern != FILL_EMPTY && pattern != FILL_SOLID) return;
    state.fill_pattern = pattern;
    state.fill_colour = colour & 0x0F;
}

void bar(int left, int top, int right, int bottom) {
    if (!state.open) return;
    video_memory& v = video();
    span xs = clip(left, right, v.width);
    span ys = clip(top, bottom, v.height);
    if (xs.empty() || ys.empty()) return;
    // An empty fill paints colour 0 and not the fill colour; it still overwrites what was there.
    auto colour = static_cast<std::uint8_t>(state.fill_pattern == FILL_SOLID ? state.fill_colour : 0);
    for (long long y = ys.first; y <= ys.last; ++y)
        for (long long x = xs.first; x <= xs.last; ++x) pixel_at(v, x, y) = colour;
    ++v.generation;
    video_mark(static_cast<int>(xs.first), static_cast<int>(ys.first), static_cast<int>(xs.last),
               static_cast<int>(ys.last));
}

void set_colour(int colour) { state.colour = colour & 0x0F; }

// Step i of the major axis (0 to its length) takes minor offset
// round(i * minor / major), halves rounded away from the start. Only the
// steps whose major coordinate lies on the screen are visited.
void line(int x1, int y1, int x2, int y2) {
    if (!state.open) return;
    video_memory& v = video();
    long long dx = static_cast<long long>(x2) - x1;
    long long dy = static_cast<long long>(y2) - y1;
    // A tie makes x the major axis. The major axis is the longer one, so the line gets one pixel
    // per step and has no gaps.
    bool x_major = (dx < 0 ? -dx : dx) >= (dy < 0 ? -dy : dy);

    long long major_start = x_major ? x1 : y1;
    long long minor_start = x_major ? y1 : x1;
    long long major_delta = x_major ? dx : dy;
    long long minor_delta = x_major ? dy : dx;
    int major_size = x_major ? v.width : v.height;
    int minor_size = x_major ? v.height : v.width;
    int major_step = major_delta < 0 ? -1 : 1;
    int minor_step = minor_delta < 0 ? -1 : 1;
    auto major_length = static_cast<unsigned long long>(major_delta < 0 ? -major_delta : major_delta);
    auto minor_length = static_cast<unsigned long long>(minor_delta < 0 ? -minor_delta : minor_delta);

    long long first = 0, last = static_cast<long long>(major_length);
    // Solves for the steps that are on the screen: a line from x = -5 to 10 starts at step 5. If
    // the line misses the screen on this axis, first ends up above last and the loop does not run.
    if (major_step > 0) {
        if (-major_start > first) first = -major_start;
        if (major_size - 1 - major_start < last) last = major_size - 1 - major_start;
    } else {
        if (major_start - (major_size - 1) > first) first = major_start - (major_size - 1);
        if (major_start < last) last = major_start;
    }

    bool drew = false;
    for (long long i = first; i <= last; ++i) {
        unsigned long long offset = 0;
        // A single point has length 0 and skips the division. From (0,0) to (4,2), step 1 gives 2
        // / 4 = 0 with remainder 2, rounded up to 1; the rows are 0, 1, 1, 2, 2. Both factors stay
        // below 2^32, so the unsigned product fits in 64 bits.
        if (major_length != 0) {
            unsigned long long product = static_cast<unsigned long long>(i) * minor_length;
            offset = product / major_length;
            if (2 * (product % major_length) >= major_length) ++offset;
        }
        long long major = major_start + major_step * i;
        long long minor = minor_start + minor_step * static_cast<long long>(offset);
        // The steps were clipped on the major axis only, so the minor coordinate is tested at each
        // pixel.
        if (minor < 0 || minor >= minor_size) continue;
        const long long x = x_major ? major : minor;
        const long long y = x_major ? minor : major;
        pixel_at(v, x, y) = static_cast<std::uint8_t>(state.colour);
        // Marks tile by tile, as the rectangle around a long diagonal would take in many tiles
        // that the line never touches.
        v.changed_tiles[static_cast<std::size_t>(y / VIDEO_TILE_HEIGHT)] |= 1u << (x / VIDEO_TILE_WIDTH);
        drew = true;
    }
    // A line wholly off the screen leaves the generation alone, so it does not count as drawing.
    if (drew) ++v.generation;
}

void out_text_xy(int x, int y, const char* text) {
    if (!state.open) return;
    font_draw_text(x, y, text, state.colour, state.horizontal, state.vertical);
}

// The bytes get_image writes for the same corners: 0 to 9 by 0 to 4 needs 4 + 10 * 5 = 54. Too
// large a rectangle needs only the header.
unsigned image_size(int left, int top, int right, int bottom) {
    long long width = 0, height = 0;
    if (!image_dimensions(left, top, right, bottom, width, height)) return static_cast<unsigned>(image_header_bytes);
    return static_cast<unsigned>(image_header_bytes + width * height);
}

// The buffer must hold image_size() bytes for the same corners. Pixels off the screen, or all of
// them while graphics are closed, are stored as 0, so the saved size does not depend on clipping.
void get_image(int left, int top, int right, int bottom, void* buffer) {
    if (buffer == nullptr) return;
    auto* out = static_cast<unsigned char*>(buffer);
    long long width = 0, height = 0;
    if (!image_dimensions(left, top, right, bottom, width, height)) width = height = 0;
    out[0] = static_cast<unsigned char>(width & 0xFF);
    out[1] = static_cast<unsigned char>(width >> 8);
    out[2] = static_cast<unsigned char>(height & 0xFF);
    out[3] = static_cast<unsigned char>(height >> 8);
    long long x0 = left < right ? left : right;
    long long y0 = top < bottom ? top : bottom;
    const video_memory& v = video();
    unsigned char* p = out + image_header_bytes;
    for (long long row = 0; row < height; ++row) {
        long long y = y0 + row;
        for (long long col = 0; col < width; ++col) {
            long long x = x0 + col;
            bool on_screen = state.open && x >= 0 && y >= 0 && x < v.width && y < v.height;
            *p++ = on_screen ? v.pixels[static_cast<std::size_t>(y * v.width + x)] : 0;
        }
    }
}

// The size comes from the buffer's own header, and an empty image draws nothing. Clipping moves
// the drawn area but not the source origin: with left = -3, screen column 0 takes column 3 of the
// image. Pixel bytes are cut to the 16 colours.
void put_image(int left, int top, const void* buffer, int op) {
    if (buffer == nullptr || op != PUT_COPY || !state.open) return;
    const auto* in = static_cast<const unsigned char*>(buffer);
    long long width = word_at(in, 0);
    long long height = word_at(in, 2);
    if (width > VIDEO_MAX_WIDTH || height > VIDEO_MAX_HEIGHT || width == 0 || height == 0) return;
    video_memory& v = video();
    span xs = clip(left, left + width - 1, v.width);
    span ys = clip(top, top + height - 1, v.height);
    if (xs.empty() || ys.empty()) return;
    const unsigned char* pixels = in + image_header_bytes;
    for (long long y = ys.first; y <= ys.last; ++y)
        for (long long x = xs.first; x <= xs.last; ++x)
            pixel_at(v, x, y) = pixels[(y - top) * width + (x - left)] & 0x0F;
    ++v.generation;
    video_mark(static_cast<int>(xs.first), static_cast<int>(ys.first), static_cast<int>(xs.last),
               static_cast<int>(ys.last));
}

// Unlike close_graphics, this also forgets the registered drivers, so numbering starts again at 1,
// and it does not call the display.
void graphics_reset() {
    state = graphics_state{};
    video_memory& v = video();
    v.width = 0;
    v.height = 0;
    v.pixels.fill(0);
    v.palette.fill(0);
    ++v.generation;
    video_mark_all();
}
