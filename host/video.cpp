// Video memory of the emulated machine, and the screen of the graphics
// library on it: one byte a pixel, images saved one byte a pixel as well.
// Every write goes through changed(), which marks the tiles it touched and
// moves the generation; the display and the input queue read both.
#include "video.h"

#include "graphics/screen.h"

namespace {

video_memory the_video_memory;

// Rows are packed at the current width, not at VIDEO_MAX_WIDTH: at width 640, (3, 2) is byte 2 *
// 640 + 3 = 1283. Nothing is checked here, so callers must pass a point on the screen.
std::uint8_t* row_at(int x, int y) {
    video_memory& v = the_video_memory;
    return v.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(v.width) +
           static_cast<std::size_t>(x);
}

// The pixels from (left, top) to (right, bottom), on the screen, were written.
void changed(int left, int top, int right, int bottom) {
    video_memory& v = the_video_memory;
    ++v.generation;
    video_mark(left, top, right, bottom);
}

// A new mode or none is in video memory: everything is new.
void mode_changed() {
    video_memory& v = the_video_memory;
    ++v.generation;
    video_mark_all();
    after_new_video_mode();
}

}  // namespace

video_memory& video() { return the_video_memory; }

int video_pixel(int x, int y) {
    const video_memory& v = the_video_memory;
    if (x < 0 || y < 0 || x >= v.width || y >= v.height) return -1;
    return *row_at(x, y);
}

// Only the low four bits of the colour are kept, so 17 is stored as 1.
void video_plot(int x, int y, int colour) {
    const video_memory& v = the_video_memory;
    if (x < 0 || y < 0 || x >= v.width || y >= v.height) return;
    *row_at(x, y) = static_cast<std::uint8_t>(colour & 0x0F);
    changed(x, y, x, y);
}

void video_mark(int left, int top, int right, int bottom) {
    video_memory& v = the_video_memory;
    if (left < 0) left = 0;
    if (top < 0) top = 0;
    // While graphics are closed the width is 0, so right becomes -1 and the test below returns
    // without marking.
    if (right >= v.width) right = v.width - 1;
    if (bottom >= v.height) bottom = v.height - 1;
    if (left > right || top > bottom) return;
    const int first = left / VIDEO_TILE_WIDTH;
    const int last = right / VIDEO_TILE_WIDTH;
    // A run of ones from tile first to tile last. For x 40 to 100, first is 1 and last is 3: (2 <<
    // 2) - 1 = 7, shifted left by 1 gives binary 1110, tiles 1 to 3.
    const std::uint32_t bits = (last - first >= 31 ? ~0u : ((2u << (last - first)) - 1u)) << first;
    for (int band = top / VIDEO_TILE_HEIGHT; band <= bottom / VIDEO_TILE_HEIGHT; ++band)
        v.changed_tiles[static_cast<std::size_t>(band)] |= bits;
}

void video_mark_all() {
    the_video_memory.changed_tiles.fill(~0u);
}

// ------------------------------------------------------------ the screen

bool screen_fits(int width, int height) { return width <= VIDEO_MAX_WIDTH && height <= VIDEO_MAX_HEIGHT; }

void screen_open(int width, int height, const std::uint8_t* palette) {
    video_memory& v = the_video_memory;
    // Runs while the old size and pixels are still in place; the first opening has no showing mode
    // to announce.
    if (v.width > 0) before_new_video_mode();
    v.width = width;
    v.height = height;
    // The palette holds three bytes a colour, red first, packed here into 0xRRGGBB.
    for (std::size_t c = 0; c < v.palette.size(); ++c)
        v.palette[c] = static_cast<std::uint32_t>(palette[3 * c]) << 16 |
                       static_cast<std::uint32_t>(palette[3 * c + 1]) << 8 | palette[3 * c + 2];
    v.pixels.fill(0);
    mode_changed();
}

void screen_close() {
    before_new_video_mode();
    video_memory& v = the_video_memory;
    // The pixels stay in memory, but with a width of 0 video_pixel answers -1 and video_plot
    // writes nothing.
    v.width = 0;
    v.height = 0;
    mode_changed();
}

// Does no clipping: the rectangle, both edges inclusive, must lie on the screen.
void screen_fill(int left, int top, int right, int bottom, int colour) {
    const auto value = static_cast<std::uint8_t>(colour);
    for (int y = top; y <= bottom; ++y) {
        std::uint8_t* p = row_at(left, y);
        for (int x = left; x <= right; ++x) *p++ = value;
    }
    changed(left, top, right, bottom);
}

// Bit width - 1 of a row is its leftmost pixel: with width 8, 0x81 sets columns 0 and 7. Clear
// bits leave the pixel below as it was. If every row is blank, the generation does not move.
void screen_bits(int x, int y, const std::uint32_t* rows, int count, int width, int colour) {
    const auto value = static_cast<std::uint8_t>(colour);
    bool drew = false;
    for (int r = 0; r < count; ++r) {
        const std::uint32_t bits = rows[r];
        if (bits == 0) continue;
        std::uint8_t* p = row_at(x, y + r);
        for (int c = 0; c < width; ++c)
            if ((bits >> (width - 1 - c)) & 1u) p[c] = value;
        drew = true;
    }
    if (drew) changed(x, y, x + width - 1, y + count - 1);
}

unsigned screen_image_row_bytes(int width) { return static_cast<unsigned>(width); }

// The column is where this part starts within each image row, and stride is the full row's length,
// so a part of an image can be saved at its own place. Video memory is only read, hence no call to
// changed().
void screen_save(int x, int y, int count, int rows, int column, std::uint8_t* image, unsigned stride) {
    for (int r = 0; r < rows; ++r) {
        const std::uint8_t* from = row_at(x, y + r);
        std::uint8_t* to = image + static_cast<std::size_t>(r) * stride + static_cast<std::size_t>(column);
        for (int c = 0; c < count; ++c) to[c] = from[c];
    }
}

void screen_restore(int x, int y, int count, int rows, int column, const std::uint8_t* image, unsigned stride) {
    for (int r = 0; r < rows; ++r) {
        const std::uint8_t* from = image + static_cast<std::size_t>(r) * stride + static_cast<std::size_t>(column);
        std::uint8_t* to = row_at(x, y + r);
        // The mask keeps each pixel within the 16 palette entries, whatever bytes the image holds.
        for (int c = 0; c < count; ++c) to[c] = from[c] & 0x0F;
    }
    changed(x, y, x + count - 1, y + rows - 1);
}
