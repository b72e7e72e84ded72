// The graphics library over a screen that checks its contract: whatever the
// program asks, the library hands the screen only pixels of the open mode,
// counts of at least 1, colours 0 to 15, bits within the given width and
// image columns within the image. The screen here is a byte-a-pixel one of
// its own, so the library is seen apart from any machine.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "graphics/screen.h"
#include "machine/drivers.h"
#include "machine/graphics.h"

namespace {

// Stands in for the real screen and records broken promises instead of stopping, so a request runs
// to its end and the test reports its faults together. Only drawing and image calls are counted;
// opening, closing and size questions are not.
struct checking_screen {
    int width = 0;
    int height = 0;
    bool open = false;
    long calls = 0;       // drawing and image calls
    std::vector<std::string> faults;

    void fault(const std::string& what) {
        // Keeps the first five faults, since one bad line or bar could report thousands. Later
        // ones are dropped, but the list stays non-empty and the test still fails.
        if (faults.size() < 5) faults.push_back(what);
    }
    // Being closed is a fault whatever the position, so drawing on a closed screen is reported
    // here as well.
    void pixel(const char* who, int x, int y) {
        if (!open || x < 0 || y < 0 || x >= width || y >= height)
            fault(std::string(who) + " at (" + std::to_string(x) + "," + std::to_string(y) + ")");
    }
    void colour(const char* who, int c) {
        if (c < 0 || c > 15) fault(std::string(who) + " colour " + std::to_string(c));
    }
    // Checks two opposite corners, which is enough for a rectangle. A run of 10 pixels from x =
    // 630 ends at 630 + 10 - 1 = 639, the last column of a 640-wide mode.
    void rows(const char* who, int x, int y, int count, int rows_down) {
        ++calls;
        if (count < 1 || rows_down < 1) fault(std::string(who) + " with nothing to do");
        pixel(who, x, y);
        pixel(who, x + count - 1, y + rows_down - 1);
    }
};

checking_screen screen;

}  // namespace

bool screen_fits(int width, int height) { return width <= SCREEN_MAX_WIDTH && height <= SCREEN_MAX_HEIGHT; }

// These functions are the screen interface that the library links against, so its calls land in
// the recorder above.
void screen_open(int width, int height, const std::uint8_t* palette) {
    if (palette == nullptr) screen.fault("a mode without a palette");
    screen.width = width;
    screen.height = height;
    screen.open = true;
}

// Lets the second test close twice: the library must swallow the second close itself, or a fault
// is recorded.
void screen_close() {
    if (!screen.open) screen.fault("closed while closed");
    screen.open = false;
}

// Both corners are included, so a fill from 0 to 1 is 2 pixels wide. Corners must arrive already
// sorted and clipped; a reversed bar is the library's business.
void screen_fill(int left, int top, int right, int bottom, int colour) {
    if (left > right || top > bottom) screen.fault("a fill with its corners swapped");
    screen.rows("fill", left, top, right - left + 1, bottom - top + 1);
    screen.colour("fill", colour);
}

void screen_bits(int x, int y, const std::uint32_t* rows, int count, int width, int colour) {
    if (width < 1 || width > 16) screen.fault("bits of width " + std::to_string(width));
    screen.rows("bits", x, y, width, count);
    screen.colour("bits", colour);
    // A row may use only its lowest width bits: at width 8, 0xFF >> 8 is 0, but 0x1FF >> 8 leaves
    // 1 and is a fault.
    for (int r = 0; r < count; ++r)
        if (rows[r] >> width != 0) screen.fault("bits above the width");
}

// One byte a pixel, so the row size equals the width and a column number is also a byte offset.
// Images too wide for any mode must be turned away before this is asked.
unsigned screen_image_row_bytes(int width) {
    if (width < 1 || width > SCREEN_MAX_WIDTH) screen.fault("an image row of width " + std::to_string(width));
    return static_cast<unsigned>(width);
}

// Checks the bounds only and stores no pixels. The column says where in the image row the visible
// part begins: 100 columns placed at x = -50 start at column 50 with count 50, just within a
// stride of 100.
void screen_save(int x, int y, int count, int rows, int column, std::uint8_t* image, unsigned stride) {
    screen.rows("save", x, y, count, rows);
    if (image == nullptr || column < 0 || static_cast<unsigned>(column + count) > stride)
        screen.fault("a save beyond its image row");
}

void screen_restore(int x, int y, int count, int rows, int column, const std::uint8_t* image, unsigned stride) {
    screen.rows("restore", x, y, count, rows);
    if (image == nullptr || column < 0 || static_cast<unsigned>(column + count) > stride)
        screen.fault("a restore beyond its image row");
}

namespace {

// Shared by the image requests. The largest image really taken is 100 by 100, which is 10000 bytes
// at a byte a pixel, so there is room left for what the library keeps beside the pixels.
std::vector<unsigned char> image(20000, 0);

// The flag is checked both ways: true needs at least one screen call, false allows none. It guards
// against a library that clips too much as well as too little.
struct request {
    const char* name;
    void (*run)();
    bool draws;  // whether some of it lies on the screen
};

// Corners and ends at the limits of int, far off every side, reversed, and
// straddling each edge; text far off and long; images from and onto
// rectangles off the screen.
const request requests[] = {
    {"a bar over everything", [] { bar(INT_MIN, INT_MIN, INT_MAX, INT_MAX); }, true},
    {"a reversed bar over the corner", [] { bar(700, 500, 630, 470); }, true},
    {"a bar off the left", [] { bar(INT_MIN, 0, -1, 10); }, false},
    {"a bar below", [] { bar(0, 480, 10, INT_MAX); }, false},
    {"a colour above 15", [] { set_fill_style(FILL_SOLID, 0x7FFF); bar(0, 0, 1, 1); }, true},
    {"a line across the limits", [] { line(INT_MIN, INT_MIN, INT_MAX, INT_MAX); }, true},
    {"a steep line from far off", [] { line(INT_MAX, INT_MIN, -5, 600); }, true},
    {"a straight line off the right", [] { line(640, 5, INT_MAX, 5); }, false},
    {"a straight line into the screen", [] { line(INT_MIN, 479, 0, 479); }, true},
    {"a line past the corner", [] { line(-10, 5, 5, -10); }, false},
    {"text at the right edge", [] { out_text_xy(636, 5, "AB\x81\x40"); }, true},
    {"text across the left edge", [] { out_text_xy(-13, 5, "\x81\x40x\xff"); }, true},
    {"text at the top edge", [] { out_text_xy(3, -9, "A"); }, true},
    {"text at the limits", [] { out_text_xy(INT_MIN, INT_MAX, "A"); out_text_xy(INT_MAX, INT_MIN, "A"); }, false},
    {"centred text that reaches the screen", [] {
         set_text_justify(JUSTIFY_CENTRE, JUSTIFY_CENTRE);
         // Centring moves the start left by half the text's width; for a width of 8 that lands
         // exactly on INT_MIN, and a little more would overflow.
         out_text_xy(INT_MIN + 4, 8, "A");
         out_text_xy(-3, 479, "ABCDEFGH");
     }, true},
    {"an image from across the corner", [] { get_image(630, 470, 650, 490, image.data()); }, true},
    {"an image from off the screen", [] { get_image(-100, -100, -50, -50, image.data()); }, false},
    {"an image from the limits", [] { get_image(INT_MIN, INT_MIN, INT_MAX, INT_MAX, image.data()); }, false},
    {"an image put over every edge", [] {
         // Taken first so that the buffer describes a 100 by 100 image, whatever an earlier
         // request left there. The puts then cross the top left and bottom right corners and begin
         // at both limits of int, where INT_MAX + 99 would overflow.
         get_image(0, 0, 99, 99, image.data());
         put_image(-50, -50, image.data(), PUT_COPY);
         put_image(600, 450, image.data(), PUT_COPY);
         put_image(INT_MAX, INT_MAX, image.data(), PUT_COPY);
         put_image(INT_MIN, INT_MIN, image.data(), PUT_COPY);
     }, true},
};

TEST(ScreenContract, TheScreenIsGivenOnlyWhatLiesOnIt) {
    ASSERT_GE(register_driver(DOSVGA_driver_image), 0);
    for (const request& r : requests) {
        // Reopened for every request, so each starts from a newly opened mode.
        int driver = DETECT, mode = 0;
        open_graphics(&driver, &mode, "");
        ASSERT_EQ(graphics_result(), GRAPHICS_OK);
        // Reset after opening, so that drawing done by the opening itself is not credited to the
        // request.
        screen.calls = 0;
        r.run();
        EXPECT_EQ(screen.faults, std::vector<std::string>{}) << r.name;
        if (r.draws) EXPECT_GT(screen.calls, 0) << r.name << ": nothing reached the screen";
        else EXPECT_EQ(screen.calls, 0) << r.name << ": the screen was called for nothing on it";
        // Emptied so that one request's faults are not blamed on the next.
        screen.faults.clear();
    }
    close_graphics();
}

TEST(ScreenContract, WhileClosedTheScreenIsNeverCalled) {
    ASSERT_GE(register_driver(DOSVGA_driver_image), 0);
    int driver = DETECT, mode = 0;
    open_graphics(&driver, &mode, "");
    close_graphics();
    close_graphics();
    screen.calls = 0;
    // The same requests as above, including those that would draw, must now end inside the
    // library.
    for (const request& r : requests) r.run();
    EXPECT_EQ(screen.calls, 0);
    EXPECT_EQ(screen.faults, std::vector<std::string>{});
}

}  // namespace
