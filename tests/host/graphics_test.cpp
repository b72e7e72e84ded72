// The graphics library: driver registration, opening and closing, the
// fill, line and image primitives and their clipping.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "machine/drivers.h"
#include "machine/graphics.h"
#include "headless.h"
#include "machine.h"
#include "tests/support/screen.h"
#include "video.h"

namespace {

using test_support::rows;
using test_support::screen_rows;

// Length of the PC-98 image: the corruption table below puts its checksum at offset 84, and two
// more bytes end the image at 86. Tests copy this many bytes from the image and build garbage of
// the same length.
constexpr std::size_t DRIVER_IMAGE_BYTES = 86;

constexpr std::array<std::uint32_t, 16> VGA_PALETTE = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// PC-9801 analog levels (0-15 per gun) in the standard colour order.
constexpr std::array<std::array<int, 3>, 16> PC98_LEVELS = {{
    {0, 0, 0}, {0, 0, 10}, {0, 10, 0}, {0, 10, 10}, {10, 0, 0}, {10, 0, 10}, {10, 5, 0}, {10, 10, 10},
    {5, 5, 5}, {5, 5, 15}, {5, 15, 5}, {5, 15, 15}, {15, 5, 5}, {15, 5, 15}, {15, 15, 5}, {15, 15, 15}}};

// Multiplying by 17 spreads a level of 0 to 15 over 0 to 255: 5 gives 0x55, 10 gives 0xAA and 15
// gives 0xFF. The gun order is red, green, blue, so {10, 5, 0} becomes 0xAA5500. The result equals
// VGA_PALETTE entry for entry.
std::array<std::uint32_t, 16> pc98_palette() {
    std::array<std::uint32_t, 16> p{};
    for (std::size_t i = 0; i < 16; ++i)
        p[i] = static_cast<std::uint32_t>(PC98_LEVELS[i][0] * 17) << 16 |
               static_cast<std::uint32_t>(PC98_LEVELS[i][1] * 17) << 8 | static_cast<std::uint32_t>(PC98_LEVELS[i][2] * 17);
    return p;
}

// Opens with DETECT and returns the driver number that open_graphics writes back over it. A test
// must register a driver first, otherwise graphics_result() reports GRAPHICS_NOT_DETECTED and
// nothing is opened.
int open_detect(int* mode_out = nullptr) {
    int driver = DETECT, mode = 0;
    open_graphics(&driver, &mode, "");
    if (mode_out) *mode_out = mode;
    return driver;
}

// Counts over the current screen size, so on a closed screen, whose width and height are 0, the
// answer is 0 for any colour.
int count_colour(int colour) {
    int n = 0;
    for (int y = 0; y < video().height; ++y)
        for (int x = 0; x < video().width; ++x) n += video_pixel(x, y) == colour;
    return n;
}

// ---------------------------------------------------------------- drivers

class DriverTest : public ::testing::Test {
protected:
    void SetUp() override { machine_reset(); }
    // Reset afterwards too, so that no registered driver or open screen is left behind for tests
    // that use another fixture.
    void TearDown() override { machine_reset(); }
};

// Registering an image again returns its earlier number, even when another driver was registered
// in between.
TEST_F(DriverTest, BothImagesRegisterAndTwiceGiveTheSameNumber) {
    int pc98 = register_driver(PC98_driver_image);
    int vga = register_driver(DOSVGA_driver_image);
    EXPECT_GE(pc98, 0);
    EXPECT_GE(vga, 0);
    EXPECT_NE(pc98, vga);
    EXPECT_EQ(register_driver(PC98_driver_image), pc98);
    EXPECT_EQ(register_driver(DOSVGA_driver_image), vga);
}

// One damaged image: the byte at offset is replaced by value and the rest stays as in the valid
// image.
struct corruption {
    const char* name;
    std::size_t offset;
    unsigned char value;
};

// A valid image with one byte changed is rejected, whichever field it hits.
TEST_F(DriverTest, AnImageWithOneWrongFieldIsRejected) {
    // Two-byte fields are stored low byte first. A 3 in the high byte of the width at offset 21
    // makes it at least 768, and a 2 in the high byte of the height at offset 23 makes it at least
    // 512, so both are too large whatever their low bytes hold.
    const corruption cases[] = {
        {"signature first byte", 0, 'X'},
        {"signature last byte", 7, 0x01},
        {"size field", 8, 0x57},
        {"size field high byte", 9, 0x01},
        {"name empty", 10, 0x00},
        {"name not NUL-terminated", 17, 'X'},
        {"no modes", 18, 0},
        {"too many modes", 18, 5},
        {"two modes claimed, one given", 18, 2},
        {"mode width 0", 20, 0},
        {"mode width above 640", 21, 0x03},
        {"mode height above 480", 23, 0x02},
        {"unused mode not zero", 32, 1},
        {"palette byte (checksum)", 50, 0x12},
        {"checksum", 84, 0x00},
    };
    for (const corruption& c : cases) {
        machine_reset();
        // Each case damages a fresh copy, so exactly one byte differs from the valid image.
        std::vector<unsigned char> image(PC98_driver_image, PC98_driver_image + DRIVER_IMAGE_BYTES);
        image[c.offset] = c.value;
        EXPECT_LT(register_driver(image.data()), 0) << c.name;
        // The reset above forgot the drivers of earlier cases, so DETECT can succeed here only if
        // the damaged image was registered after all.
        int driver = DETECT, mode = 0;
        open_graphics(&driver, &mode, "");
        EXPECT_EQ(graphics_result(), GRAPHICS_NOT_DETECTED) << c.name << ": a rejected image must not be usable";
    }
}

// Garbage is read only as far as a plausible header: the buffers are exactly
// as long as the bytes they hold, so reading further trips the sanitizer.
TEST_F(DriverTest, GarbageIsRejectedWithoutReadingPastAPlausibleHeader) {
    struct garbage {
        const char* name;
        std::vector<unsigned char> bytes;
    };
    // Ten bytes in all: the real signature and a size of 0x1000. Code that believed the size and
    // went on to sum or copy 4096 bytes would run far past the end.
    std::vector<unsigned char> signature_only(PC98_driver_image, PC98_driver_image + 8);
    signature_only.push_back(0x00);
    signature_only.push_back(0x10);  // claims 4096 bytes
    // The first 20 bytes are genuine, so the signature, size, name and mode count all pass, and
    // the 0xA5 filling begins with the first mode's width.
    std::vector<unsigned char> starts_like_an_image(PC98_driver_image, PC98_driver_image + 20);
    starts_like_an_image.resize(DRIVER_IMAGE_BYTES, 0xA5);
    std::vector<unsigned char> random(DRIVER_IMAGE_BYTES);
    // A fixed seed gives the same bytes on every run, so a failure can be repeated. The arithmetic
    // is unsigned and wraps without undefined behaviour.
    unsigned seed = 12345;
    for (auto& b : random) b = static_cast<unsigned char>((seed = seed * 1103515245 + 12345) >> 16);
    const garbage cases[] = {
        {"one byte", {'X'}},
        {"zeros", std::vector<unsigned char>(DRIVER_IMAGE_BYTES, 0)},
        {"text", {'M', 'Z', 0x90, 0x00}},
        {"signature with a wrong size", signature_only},
        {"good start, garbage after", starts_like_an_image},
        {"random bytes", random},
    };
    for (const garbage& g : cases) {
        // A vector may own more memory than its size, which could hide a read just past the end;
        // this array has exactly the length of the bytes.
        auto exact = std::make_unique<unsigned char[]>(g.bytes.size());
        std::memcpy(exact.get(), g.bytes.data(), g.bytes.size());
        EXPECT_LT(register_driver(exact.get()), 0) << g.name;
    }
    EXPECT_LT(register_driver(nullptr), 0);
}

struct detect_case {
    const char* name;
    const unsigned char* image;
    int width;
    int height;
    std::array<std::uint32_t, 16> palette;
};

TEST_F(DriverTest, DetectOpensTheBestModeWithTheDriversPaletteAndAClearScreen) {
    // Both drivers are 640 wide and expect equal colours, so the height, 480 or 400, is what tells
    // the modes apart.
    const detect_case cases[] = {
        {"DOSVGA", DOSVGA_driver_image, 640, 480, VGA_PALETTE},
        {"PC98", PC98_driver_image, 640, 400, pc98_palette()},
    };
    for (const detect_case& c : cases) {
        machine_reset();
        int number = register_driver(c.image);
        ASSERT_GE(number, 0) << c.name;
        // Fill the screen with a colour other than 0, otherwise the check for a cleared screen
        // would pass even if opening cleared nothing.
        video().pixels.fill(9);
        int mode = -1;
        int driver = open_detect(&mode);
        EXPECT_EQ(graphics_result(), GRAPHICS_OK) << c.name;
        EXPECT_EQ(driver, number) << c.name;
        EXPECT_GE(mode, 0) << c.name;
        EXPECT_EQ(video().width, c.width) << c.name;
        EXPECT_EQ(video().height, c.height) << c.name;
        EXPECT_EQ(max_x(), c.width - 1) << c.name;
        EXPECT_EQ(max_y(), c.height - 1) << c.name;
        EXPECT_EQ(video().palette, c.palette) << c.name;
        EXPECT_EQ(count_colour(0), c.width * c.height) << c.name << ": the screen is cleared to 0";
        EXPECT_TRUE(headless_is_open()) << c.name;
        // The count is 1 in the second case as well, because machine_reset() sets it back to 0.
        EXPECT_EQ(headless_open_count(), 1) << c.name;
    }
}

// Both orders are tried, so a fixed preference for one of the drivers, or for the larger screen,
// would fail one half of the test.
TEST_F(DriverTest, DetectTakesTheLastDriverRegistered) {
    register_driver(DOSVGA_driver_image);
    register_driver(PC98_driver_image);
    open_detect();
    EXPECT_EQ(video().height, 400);
    machine_reset();
    register_driver(PC98_driver_image);
    register_driver(DOSVGA_driver_image);
    open_detect();
    EXPECT_EQ(video().height, 480);
}

// With no screen the width is 0, which makes max_x() -1. The bar and the line both start at 0,0,
// so if either drew anything, the first entry of the pixel array would change.
TEST_F(DriverTest, DetectWithoutADriverOpensNothing) {
    open_detect();
    EXPECT_EQ(graphics_result(), GRAPHICS_NOT_DETECTED);
    EXPECT_EQ(video().width, 0);
    EXPECT_EQ(max_x(), -1);
    EXPECT_EQ(max_y(), -1);
    EXPECT_EQ(headless_open_count(), 0);
    bar(0, 0, 10, 10);
    line(0, 0, 10, 10);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(video().pixels[static_cast<std::size_t>(i)], 0);
}

TEST_F(DriverTest, ADriverNumberThatWasNotRegisteredIsInvalid) {
    register_driver(DOSVGA_driver_image);
    // A number other than DETECT is taken literally: an unknown one gives an error of its own and
    // does not fall back to the driver that is registered.
    for (int number : {-1, 2, 99}) {
        int driver = number, mode = 0;
        open_graphics(&driver, &mode, "");
        EXPECT_EQ(graphics_result(), GRAPHICS_INVALID_DRIVER) << number;
        EXPECT_EQ(video().width, 0) << number;
    }
}

TEST_F(DriverTest, CloseGivesTheScreenBackAndNothingIsDrawnAfterwards) {
    register_driver(DOSVGA_driver_image);
    open_detect();
    close_graphics();
    EXPECT_FALSE(headless_is_open());
    EXPECT_EQ(video().width, 0);
    EXPECT_EQ(video().height, 0);
    EXPECT_EQ(max_x(), -1);
    // This is a copy of the whole pixel array, not only of the visible part, since the closed
    // screen has no visible part to compare.
    auto before = video().pixels;
    set_fill_style(FILL_SOLID, 4);
    bar(0, 0, 639, 479);
    line(0, 0, 639, 479);
    out_text_xy(10, 10, "ABC");
    // A hand-made 2 by 2 image: width in bytes 0 and 1, height in bytes 2 and 3, low byte first,
    // then one byte per pixel from byte 4. It is valid, so only the closed screen keeps put_image
    // from drawing colour 3.
    std::array<unsigned char, 64> image{};
    image[0] = 2, image[2] = 2;
    image[4] = image[5] = image[6] = image[7] = 3;
    put_image(0, 0, image.data(), PUT_COPY);
    EXPECT_EQ(video().pixels, before);
    // Closing a screen that is already closed must leave it closed.
    close_graphics();
    EXPECT_FALSE(headless_is_open());
}

// The second open must clear the 100 by 100 bar and drop both colours set before it. The bar and
// line drawn after it set no colour of their own, so they show the defaults, both 15.
TEST_F(DriverTest, OpeningAgainWhileOpenReinitialises) {
    register_driver(DOSVGA_driver_image);
    open_detect();
    set_colour(3);
    set_fill_style(FILL_SOLID, 4);
    bar(0, 0, 99, 99);
    open_detect();
    EXPECT_EQ(graphics_result(), GRAPHICS_OK);
    EXPECT_EQ(video().width, 640);
    EXPECT_EQ(count_colour(0), 640 * 480);
    EXPECT_TRUE(headless_is_open());
    bar(0, 0, 0, 0);
    line(1, 0, 1, 0);
    EXPECT_EQ(video_pixel(0, 0), 15) << "fill back to solid 15";
    EXPECT_EQ(video_pixel(1, 0), 15) << "drawing colour back to 15";
}

// ---------------------------------------------------------------- bar

using BarTest = open_screen;

TEST_F(BarTest, FillsInclusiveCornersInEitherOrder) {
    // All four name the same rectangle, columns 2 to 5 and rows 1 to 3. Both corners belong to it,
    // so it is 4 pixels wide and 3 high.
    const std::array<std::array<int, 4>, 4> corners = {{{2, 1, 5, 3}, {5, 3, 2, 1}, {5, 1, 2, 3}, {2, 3, 5, 1}}};
    const std::string expected = rows({
        "00000000",
        "00444400",
        "00444400",
        "00444400",
        "00000000",
    });
    for (const auto& c : corners) {
        machine_reset();
        register_driver(DOSVGA_driver_image);
        open_detect();
        set_fill_style(FILL_SOLID, 4);
        bar(c[0], c[1], c[2], c[3]);
        EXPECT_EQ(screen_rows(0, 0, 7, 4), expected) << c[0] << "," << c[1] << " to " << c[2] << "," << c[3];
    }
}

// FILL_EMPTY paints colour 0 and ignores the colour passed with it, so the bar at 1,1 makes a hole
// in the block of 12s.
TEST_F(BarTest, ASinglePixelBarAndTheEmptyFill) {
    set_fill_style(FILL_SOLID, 12);
    bar(0, 0, 5, 2);
    set_fill_style(FILL_EMPTY, 12);
    bar(1, 1, 1, 1);
    set_fill_style(FILL_SOLID, 9);
    bar(4, 0, 4, 0);
    EXPECT_EQ(screen_rows(0, 0, 6, 3), rows({
                                           "cccc9c0",
                                           "c0cccc0",
                                           "cccccc0",
                                           "0000000",
                                       }));
}

struct clip_case {
    const char* name;
    int left, top, right, bottom;
    int first_x, first_y, last_x, last_y;  // the on-screen part, or first_x -1 for none
};

TEST_F(BarTest, ClipsAtEveryEdgeAndFarOutside) {
    // The span from INT_MIN to INT_MAX does not fit in an int, so corners have to be clipped to
    // the screen before a width or height is worked out from them.
    const clip_case cases[] = {
        {"left edge", -5, 10, 3, 12, 0, 10, 3, 12},
        {"top edge", 10, -5, 12, 3, 10, 0, 12, 3},
        {"right edge", 636, 10, 700, 12, 636, 10, 639, 12},
        {"bottom edge", 10, 476, 12, 480, 10, 476, 12, 479},
        {"whole screen and more", INT_MIN, INT_MIN, INT_MAX, INT_MAX, 0, 0, 639, 479},
        {"reversed huge", INT_MAX, INT_MAX, INT_MIN, INT_MIN, 0, 0, 639, 479},
        {"wholly left", -100, 0, -1, 479, -1, 0, 0, 0},
        {"wholly below", 0, 480, 639, 100000, -1, 0, 0, 0},
        {"wholly right", 640, 0, INT_MAX, 10, -1, 0, 0, 0},
        {"wholly above", 0, INT_MIN, 10, -1, -1, 0, 0, 0},
    };
    for (const clip_case& c : cases) {
        video().pixels.fill(0);
        set_fill_style(FILL_SOLID, 6);
        bar(c.left, c.top, c.right, c.bottom);
        // Both ends are included, hence the + 1. The left edge case keeps columns 0 to 3 and rows
        // 10 to 12, which is 4 * 3 = 12 pixels.
        int expected = c.first_x < 0 ? 0 : (c.last_x - c.first_x + 1) * (c.last_y - c.first_y + 1);
        // The count catches stray or missing pixels, and the two corners checked below fix where
        // the rectangle lies.
        EXPECT_EQ(count_colour(6), expected) << c.name;
        if (c.first_x >= 0) {
            EXPECT_EQ(video_pixel(c.first_x, c.first_y), 6) << c.name;
            EXPECT_EQ(video_pixel(c.last_x, c.last_y), 6) << c.name;
        }
    }
}

// set_colour() between two bars must change only the line: the second bar still uses fill colour
// 2, while the line is drawn in 13, shown as d.
TEST_F(BarTest, FillAndDrawingColoursAreSeparateAndStayUntilChanged) {
    set_fill_style(FILL_SOLID, 2);
    set_colour(13);
    bar(0, 0, 1, 0);
    line(0, 1, 1, 1);
    bar(0, 2, 1, 2);
    EXPECT_EQ(screen_rows(0, 0, 1, 2), rows({"22", "dd", "22"}));
}

TEST_F(BarTest, EveryChangeMarksVideoMemoryChanged) {
    // The tests ask only that generation differs after a drawing call, not by how much it grows.
    auto before = video().generation;
    set_fill_style(FILL_SOLID, 1);
    bar(0, 0, 0, 0);
    EXPECT_NE(video().generation, before);
    before = video().generation;
    line(0, 0, 3, 0);
    EXPECT_NE(video().generation, before);
    before = video().generation;
    video_plot(5, 5, 2);
    EXPECT_NE(video().generation, before);
    EXPECT_EQ(video_pixel(5, 5), 2);
    // Reading outside the screen gives -1, which no colour uses. Column 640 and row 480 are the
    // first ones outside.
    EXPECT_EQ(video_pixel(-1, 0), -1);
    EXPECT_EQ(video_pixel(640, 0), -1);
    EXPECT_EQ(video_pixel(0, 480), -1);
}

// The window shows only the tiles marked changed: every pixel that any
// primitive changes must lie in a marked tile, wherever it draws (edges,
// corners, far off screen), and a primitive that changes nothing off its
// own area marks only the tiles it touched.
TEST_F(BarTest, EveryChangedPixelLiesInATileMarkedChanged) {
    struct draw_case {
        const char* name;
        void (*draw)();
        int max_tiles;  // how many tiles the drawing may mark at most
    };
    // Static because the draw functions are lambdas converted to plain function pointers, which
    // cannot capture a local variable.
    static std::vector<unsigned char> image;
    // The limits fit tiles 32 wide and 16 high, 20 * 30 = 600 for the whole screen. The first bar
    // covers 2 by 2 pixels around the corner where four tiles meet. The steep line crosses 30
    // bands and may touch two tiles in each, which gives 60.
    const draw_case cases[] = {
        {"a one-pixel bar at a tile corner", [] { set_fill_style(FILL_SOLID, 4); bar(31, 15, 32, 16); }, 4},
        {"a bar over the bottom right corner", [] { set_fill_style(FILL_SOLID, 5); bar(600, 470, 9000, 9000); }, 4},
        {"a bar over the whole screen", [] { set_fill_style(FILL_SOLID, 6); bar(INT_MIN, INT_MIN, INT_MAX, INT_MAX); }, 600},
        {"a diagonal line from far off screen", [] { set_colour(9); line(-300, -200, 700, 500); }, 600},
        {"a steep line", [] { set_colour(10); line(5, 0, 70, 479); }, 60},
        {"text", [] { set_colour(14); out_text_xy(250, 300, "A\x81\xA9"); }, 4},
        {"a plotted pixel", [] { video_plot(639, 479, 3); }, 1},
        {"an image put across an edge", [] {
             set_fill_style(FILL_SOLID, 12);
             bar(0, 0, 40, 20);
             image.assign(image_size(0, 0, 40, 20), 0);
             get_image(0, 0, 40, 20, image.data());
             // Preparing the image drew a bar and marked tiles of its own. Without clearing them
             // here, those marks would be counted against the limit of 1.
             video().changed_tiles.fill(0);
             video().pixels.fill(0);  // as before the case: only the put counts
             put_image(620, 470, image.data(), PUT_COPY);
         }, 1},
    };
    for (const draw_case& c : cases) {
        video().pixels.fill(0);
        const auto before = video().pixels;
        video().changed_tiles.fill(0);
        c.draw();
        int changed = 0;
        int unmarked = 0;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) {
                // Pixels are stored row by row, 640 to a row.
                const std::size_t i = static_cast<std::size_t>(y * 640 + x);
                if (video().pixels[i] == before[i]) continue;
                ++changed;
                // Each entry of changed_tiles is one band of tiles across the screen, with bit 0
                // for the leftmost tile. The shift brings the bit of the pixel's tile down to bit
                // 0 before the mask.
                if ((video().changed_tiles[static_cast<std::size_t>(y / VIDEO_TILE_HEIGHT)] >>
                     (x / VIDEO_TILE_WIDTH) & 1u) == 0)
                    ++unmarked;
            }
        int marked = 0;
        for (const std::uint32_t band : video().changed_tiles) marked += __builtin_popcount(band);
        // Guards against an empty case: a drawing that changed nothing would satisfy both checks
        // below.
        EXPECT_GT(changed, 0) << c.name;
        EXPECT_EQ(unmarked, 0) << c.name << ": changed pixels in tiles not marked";
        EXPECT_LE(marked, c.max_tiles) << c.name;
    }
}

// Opening clears the screen and closing takes it away, so in both cases every tile has to be shown
// again, whatever was drawn before.
TEST_F(BarTest, OpeningAndClosingMarkTheWholeScreen) {
    video().changed_tiles.fill(0);
    open_detect();
    for (const std::uint32_t band : video().changed_tiles) EXPECT_EQ(band, ~0u);
    video().changed_tiles.fill(0);
    close_graphics();
    for (const std::uint32_t band : video().changed_tiles) EXPECT_EQ(band, ~0u);
}

// ---------------------------------------------------------------- line

using LineTest = open_screen;

// The lines cover a single point and one drawn from lower right to upper left, besides the plain
// directions. Each must include both of its end points.
TEST_F(LineTest, EndPointsIncludedHorizontalVerticalDiagonal) {
    set_colour(15);
    line(1, 0, 5, 0);
    line(0, 1, 0, 4);
    line(2, 2, 4, 4);
    line(7, 4, 7, 4);
    line(9, 4, 6, 1);
    EXPECT_EQ(screen_rows(0, 0, 9, 5), rows({
                                           "0fffff0000",
                                           "f00000f000",
                                           "f0f0000f00",
                                           "f00f0000f0",
                                           "f000f00f0f",
                                           "0000000000",
                                       }));
}

// Where the ideal line passes exactly half-way between two pixels, the
// pixel away from the start is taken: a line and its reverse differ there.
TEST_F(LineTest, ExactHalvesRoundAwayFromTheStart) {
    struct half_case {
        const char* name;
        int x1, y1, x2, y2;
        std::string expected;  // columns 0 to 4, rows 0 to 4
    };
    // On the line from 0,0 to 4,1 the ideal y at column 2 is 0.5. Forwards that pixel goes to row
    // 1, away from the start in row 0; backwards the start is in row 1, so it goes to row 0. The
    // thirds case has no halves: its ideal columns 0.67 and 1.33 both round to 1.
    const half_case cases[] = {
        {"shallow, forwards", 0, 0, 4, 1, rows({"ff000", "00fff", "00000", "00000", "00000"})},
        {"shallow, backwards", 4, 1, 0, 0, rows({"fff00", "000ff", "00000", "00000", "00000"})},
        {"steep, forwards", 0, 0, 1, 4, rows({"f0000", "f0000", "0f000", "0f000", "0f000"})},
        {"steep, backwards", 1, 4, 0, 0, rows({"f0000", "f0000", "f0000", "0f000", "0f000"})},
        {"thirds, to the nearest pixel", 0, 0, 2, 3, rows({"f0000", "0f000", "0f000", "00f00", "00000"})},
    };
    set_colour(15);
    for (const half_case& c : cases) {
        video().pixels.fill(0);
        line(c.x1, c.y1, c.x2, c.y2);
        EXPECT_EQ(screen_rows(0, 0, 4, 4), c.expected) << c.name;
    }
}

// The pixels of a line seen against the ideal line: one pixel for every
// step of the longer axis, each within half a pixel of the ideal, the end
// points included, and nothing else on screen.
void expect_line_pixels(const char* name, long long x1, long long y1, long long x2, long long y2) {
    // Everything not 0 afterwards counts as part of the line, so the screen must be blank first.
    // The line has to be drawn in colour 15, the one in force after opening, because the final
    // count looks for 15.
    video().pixels.fill(0);
    line(static_cast<int>(x1), static_cast<int>(y1), static_cast<int>(x2), static_cast<int>(y2));
    // In long long because the difference of two ints may not fit in an int: INT_MAX - INT_MIN is
    // 4294967295.
    long long dx = x2 - x1, dy = y2 - y1;
    bool x_major = std::llabs(dx) >= std::llabs(dy);
    int expected_pixels = 0;
    int major_size = x_major ? 640 : 480;
    for (int major = 0; major < major_size; ++major) {
        long long m1 = x_major ? x1 : y1, m2 = x_major ? x2 : y2;
        // Steps beyond the end points are skipped here; a pixel drawn there is still caught by the
        // total count at the end.
        if (major < std::min(m1, m2) || major > std::max(m1, m2)) continue;
        // m1 equals m2 only when the line is a single point, since the major axis is the longer
        // one; this avoids a division by zero. The cast comes before the multiplication because
        // for the extreme corners the product passes the range of long long from major 1 on. For
        // the shallow case at column 31 this gives 7 + 28 * 14 / 57, about 13.9, so row 14.
        long double ideal = m1 == m2 ? static_cast<long double>(x_major ? y1 : x1)
                                     : (x_major ? y1 : x1) + static_cast<long double>(major - m1) * (x_major ? dy : dx) / (m2 - m1);
        int found = 0;
        int minor_size = x_major ? 480 : 640;
        // The whole column or row is searched, not just the neighbourhood of the ideal, so a
        // second pixel far away from the line is found too.
        for (int minor = 0; minor < minor_size; ++minor) {
            int c = x_major ? video_pixel(major, minor) : video_pixel(minor, major);
            if (c == 0) continue;
            ++found;
            EXPECT_LE(std::fabs(static_cast<double>(minor - ideal)), 0.5) << name << " at major " << major;
        }
        long double nearest = std::floor(ideal + 0.5L);
        bool ideal_on_screen = nearest >= 0 && nearest < minor_size;
        if (ideal_on_screen) {
            EXPECT_EQ(found, 1) << name << " at major " << major;
            ++expected_pixels;
        } else {
            // Zero or one pixel is accepted here because of exact halves at the edge: an ideal of
            // 479.5 gives a nearest of 480, off screen, though the line may rightly take 479.
            EXPECT_LE(found, 1) << name << " at major " << major;
            expected_pixels += found;
        }
    }
    // Compares the steps seen above with the whole screen, which exposes pixels beyond the ends of
    // the line.
    EXPECT_EQ(count_colour(15), expected_pixels) << name;
    // An end point outside the screen is clipped away, so only visible ones are required to be
    // drawn.
    if (x1 >= 0 && x1 < 640 && y1 >= 0 && y1 < 480) {
        EXPECT_EQ(video_pixel(static_cast<int>(x1), static_cast<int>(y1)), 15) << name;
    }
    if (x2 >= 0 && x2 < 640 && y2 >= 0 && y2 < 480) {
        EXPECT_EQ(video_pixel(static_cast<int>(x2), static_cast<int>(y2)), 15) << name;
    }
}

TEST_F(LineTest, AnyLineStaysOnTheIdealLineAndClipsAtEveryEdge) {
    struct line_case {
        const char* name;
        long long x1, y1, x2, y2;
    };
    // Clipping must not bend the line: the one through the left edge enters at row 110, half-way
    // between 100 and 120. The extreme steep line passes the half-way point between columns 320
    // and 321 just above row 0, so the whole visible part is in column 321. The last line misses
    // the screen although the box around its end points overlaps it.
    const line_case cases[] = {
        {"shallow", 3, 7, 60, 21},
        {"steep", 100, 10, 80, 300},
        {"shallow backwards", 60, 21, 3, 7},
        {"through the left edge", -50, 100, 50, 120},
        {"through the top edge", 100, -40, 130, 40},
        {"through the right edge", 600, 10, 700, 90},
        {"through the bottom edge", 300, 400, 320, 560},
        {"corner to corner", 0, 0, 639, 479},
        {"far outside across the screen", -100000, -50000, 100000, 50000},
        {"extreme corners", INT_MIN, INT_MIN, INT_MAX, INT_MAX},
        {"extreme steep", 320, INT_MIN, 321, INT_MAX},
        {"extreme horizontal", INT_MIN, 240, INT_MAX, 240},
        {"wholly outside", -10, -10, -1, -500},
        {"passing the corner outside", -20, 10, 10, -20},
    };
    for (const line_case& c : cases) expect_line_pixels(c.name, c.x1, c.y1, c.x2, c.y2);
}

// ---------------------------------------------------------------- images

using ImageTest = open_screen;

using test_support::paint_pattern;

TEST_F(ImageTest, SizeIsNeverZeroAndIgnoresCornerOrder) {
    EXPECT_GT(image_size(0, 0, 0, 0), 1u);
    // 300 to 493 is 194 columns and 100 to 239 is 140 rows, both ends included. At least one byte
    // per pixel is expected.
    EXPECT_GE(image_size(300, 100, 493, 239), 194u * 140u);
    EXPECT_EQ(image_size(493, 239, 300, 100), image_size(300, 100, 493, 239));
    EXPECT_GT(image_size(0, 0, 639, 479), image_size(0, 0, 639, 478));
}

TEST_F(ImageTest, SaveAndRestoreGiveBackExactlyTheSavedPixels) {
    paint_pattern();
    std::string before = screen_rows(300, 100, 493, 239);
    std::vector<unsigned char> saved(image_size(300, 100, 493, 239));
    get_image(300, 100, 493, 239, saved.data());
    set_fill_style(FILL_SOLID, 0);
    bar(0, 0, 639, 479);
    put_image(300, 100, saved.data(), PUT_COPY);
    EXPECT_EQ(screen_rows(300, 100, 493, 239), before);
    // Outside the restored rectangle all is 0, which is 307200 - 27160 = 280040 pixels; to these
    // come the zeros that the pattern itself had inside it.
    EXPECT_EQ(count_colour(0), 640 * 480 - 194 * 140 + (std::count(before.begin(), before.end(), '0')));
    EXPECT_EQ(screen_rows(299, 100, 299, 100), "0\n");
    EXPECT_EQ(screen_rows(494, 239, 494, 239), "0\n");
}

TEST_F(ImageTest, ACopyElsewhereReplacesThePixelsThere) {
    set_fill_style(FILL_SOLID, 5);
    bar(0, 0, 2, 1);
    video_plot(1, 0, 11);
    std::vector<unsigned char> saved(image_size(0, 0, 2, 1));
    // The corners are given in reverse, yet the saved image still starts at its top left pixel, so
    // the 11 from 1,0 lands at 12,11 and is not mirrored.
    get_image(2, 1, 0, 0, saved.data());
    set_fill_style(FILL_SOLID, 14);
    bar(10, 10, 15, 13);
    put_image(11, 11, saved.data(), PUT_COPY);
    EXPECT_EQ(screen_rows(10, 10, 15, 13), rows({
                                               "eeeeee",
                                               "e5b5ee",
                                               "e555ee",
                                               "eeeeee",
                                           }));
}

TEST_F(ImageTest, ARectanglePartlyOffScreenSavesWhatIsOnScreen) {
    set_fill_style(FILL_SOLID, 7);
    bar(0, 0, 1, 1);
    // The size is for the full 4 by 3 rectangle, although only 2 by 2 pixels of it are on screen.
    // The saved image keeps the full shape, with 0 for the part outside.
    std::vector<unsigned char> saved(image_size(-2, -1, 1, 1));
    get_image(-2, -1, 1, 1, saved.data());
    put_image(20, 20, saved.data(), PUT_COPY);
    EXPECT_EQ(screen_rows(19, 19, 24, 23), rows({
                                               "000000",
                                               "000000",
                                               "000770",
                                               "000770",
                                               "000000",
                                           }));
    set_fill_style(FILL_SOLID, 3);
    bar(0, 0, 5, 5);
    // Put back at its original corner, the image loses its outside part again and the 7s return to
    // 0,0 through 1,1. The zeros saved for the outside part do not reach the screen.
    put_image(-2, -1, saved.data(), PUT_COPY);
    EXPECT_EQ(screen_rows(0, 0, 3, 2), rows({"7733", "7733", "3333"}));
}

TEST_F(ImageTest, PutWritesOnlyOnScreenPixelsWhereverItIsPlaced) {
    paint_pattern();
    std::vector<unsigned char> saved(image_size(0, 0, 99, 99));
    get_image(0, 0, 99, 99, saved.data());
    // Adding the image width to INT_MAX - 10 would overflow an int, so clipping cannot rely on
    // that sum. The order matters to the checks below: 639,479 comes after 590,430, and -50,-50
    // after -99,0, because each pair covers the same screen corner.
    const std::array<std::array<int, 2>, 8> places = {
        {{-99, 0}, {-50, -50}, {590, 430}, {639, 479}, {INT_MAX, INT_MAX}, {INT_MIN, INT_MIN}, {INT_MAX - 10, 0}, {0, INT_MIN + 5}}};
    for (const auto& at : places) put_image(at[0], at[1], saved.data(), PUT_COPY);
    EXPECT_EQ(video_pixel(639, 479), saved[4]);
    // Placed at -50,-50, the image shows its pixel 50,50 at the screen's 0,0. That pixel follows
    // the 4 header bytes, 50 full rows of 100 and 50 more pixels.
    EXPECT_EQ(video_pixel(0, 0), saved[4 + 50 * 100 + 50]);
}

TEST_F(ImageTest, BadHeadersAndOversizedRectanglesChangeNothing) {
    paint_pattern();
    auto before = video().pixels;
    struct header_case {
        const char* name;
        std::array<unsigned char, 4> header;
    };
    // 0x0281 is 641 and 0x01E1 is 481, each just one more than the screen allows. The buffer holds
    // only 16 bytes, so the header must be refused before any pixels are read.
    const header_case cases[] = {
        {"width above the screen", {0x81, 0x02, 0x01, 0x00}},
        {"height above the screen", {0x01, 0x00, 0xE1, 0x01}},
        {"all ones", {0xFF, 0xFF, 0xFF, 0xFF}},
        {"empty", {0x00, 0x00, 0x00, 0x00}},
    };
    for (const header_case& c : cases) {
        std::array<unsigned char, 16> image{};
        std::copy(c.header.begin(), c.header.end(), image.begin());
        put_image(0, 0, image.data(), PUT_COPY);
        EXPECT_EQ(video().pixels, before) << c.name;
    }
    // The true size of this rectangle does not fit in an unsigned. Whatever size is returned,
    // get_image must stay inside a buffer of that size, and what it leaves there must not draw
    // anything.
    unsigned size = image_size(INT_MIN, INT_MIN, INT_MAX, INT_MAX);
    EXPECT_GT(size, 0u);
    std::vector<unsigned char> huge(size);
    get_image(INT_MIN, INT_MIN, INT_MAX, INT_MAX, huge.data());
    put_image(0, 0, huge.data(), PUT_COPY);
    EXPECT_EQ(video().pixels, before);
    put_image(0, 0, nullptr, PUT_COPY);
    get_image(0, 0, 1, 1, nullptr);
    std::vector<unsigned char> small(image_size(0, 0, 1, 1));
    get_image(5, 5, 6, 6, small.data());
    // The image itself is a valid 2 by 2 one, so the unknown operation 7 is the only reason for
    // put_image to draw nothing.
    put_image(0, 0, small.data(), 7);
    EXPECT_EQ(video().pixels, before) << "an unknown put operation";
}

}  // namespace
