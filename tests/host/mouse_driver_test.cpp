// The mouse driver: services 0, 1, 2, 3 and 9, and the pointer drawn into
// video memory with a save-under.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "machine/drivers.h"
#include "machine/graphics.h"
#include "machine/interrupt.h"
#include "input.h"
#include "machine.h"
#include "mouse_driver.h"
#include "tests/support/screen.h"
#include "video.h"

namespace {

using shape_words = std::array<std::uint16_t, 32>;

// The interrupt that reaches the mouse driver. The service number goes in ax, arguments and
// results in the other registers.
constexpr int MOUSE = 0x33;

// Makes one driver call and hands back the registers as the interrupt left them, so a test reads
// its results from the returned copy. Arguments are cut to 16-bit words: a hot spot of -3 enters
// as 0xFFFD, and the driver must read it back as signed.
dos_regs call(int service, int bx = 0, int cx = 0, int dx = 0, const void* address = nullptr) {
    dos_regs regs;
    regs.ax = static_cast<std::uint16_t>(service);
    regs.bx = static_cast<std::uint16_t>(bx);
    regs.cx = static_cast<std::uint16_t>(cx);
    regs.dx = static_cast<std::uint16_t>(dx);
    regs.far_address = address;
    dos_interrupt(MOUSE, regs);
    return regs;
}

// A mode of video memory, filled with a background that differs from pixel
// to pixel, so that a misplaced pixel shows.
void set_mode(int width, int height) {
    // The size is written straight into video memory without opening a graphics mode, which lets
    // tests use sizes such as 640x475. A size of 0 by 0 stands for closed graphics and fills
    // nothing.
    video_memory& memory = video();
    memory.width = width;
    memory.height = height;
    // Neighbours in a row differ by 7 and in a column by 3, modulo 16, so a pointer drawn or
    // restored one pixel off in either direction does not match. Rows are packed, so the index is
    // y * width + x.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            memory.pixels[static_cast<std::size_t>(y * width + x)] = static_cast<std::uint8_t>((x * 7 + y * 3) % 16);
}

// Returns a snapshot by value of the width * height pixels in use. Later drawing does not alter
// it, so it can serve as the background to compare with after the pointer is erased.
std::vector<std::uint8_t> screen() {
    const video_memory& memory = video();
    return {memory.pixels.begin(), memory.pixels.begin() + memory.width * memory.height};
}

// The pointer composed independently of the driver: every pixel by the
// meaning of its two bits.
std::vector<std::uint8_t> compose(std::vector<std::uint8_t> background, int width, int height, int left, int top,
                                  const shape_words& shape) {
    // The background came in by value, so the caller's copy stays clean and can be composed again
    // for the next position.
    for (int row = 0; row < 16; ++row) {
        for (int column = 0; column < 16; ++column) {
            const int x = left + column;
            const int y = top + row;
            // Clip pixel by pixel. Without this a box that hangs over the right edge would wrap
            // into the next row, and one above the top would index before the buffer.
            if (x < 0 || y < 0 || x >= width || y >= height) continue;
            // Words 0 to 15 are the mask rows and words 16 to 31 the cursor rows. Bit 15 is the
            // leftmost pixel, so column 5 is bit 10, or 0x0400.
            const bool mask = (shape[static_cast<std::size_t>(row)] >> (15 - column)) & 1;
            const bool cursor = (shape[static_cast<std::size_t>(row + 16)] >> (15 - column)) & 1;
            std::uint8_t& pixel = background[static_cast<std::size_t>(y * width + x)];
            // Mask 1 with cursor 0 matches no branch and leaves the background as it is. The
            // inverting pair flips all four colour bits, so 6 becomes 9.
            if (!mask && !cursor) pixel = 0;
            else if (!mask && cursor) pixel = 15;
            else if (mask && cursor) pixel = static_cast<std::uint8_t>(pixel ^ 15);
        }
    }
    return background;
}

// First difference between two screens, or "" when they are equal.
std::string first_difference(const std::vector<std::uint8_t>& actual, const std::vector<std::uint8_t>& expected,
                             int width) {
    // Checked first because the loop below indexes both screens by the size of the first.
    if (actual.size() != expected.size()) return "screen sizes differ";
    for (std::size_t i = 0; i < actual.size(); ++i) {
        if (actual[i] != expected[i]) {
            std::ostringstream out;
            // Turns the index back into a column and a row. The int casts make the colours print
            // as numbers, since a std::uint8_t would go to the stream as a character.
            out << "pixel (" << i % static_cast<std::size_t>(width) << ", " << i / static_cast<std::size_t>(width)
                << ") is " << int(actual[i]) << ", expected " << int(expected[i]);
            return out.str();
        }
    }
    return "";
}

// A shape that uses all four bit pairs: black border, white inside, an
// inverting cross and transparent corners.
constexpr shape_words TEST_SHAPE = {
    0x0FF0, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0180,
    0x0180, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0FF0,
    0x0000, 0x7FFE, 0x7FFE, 0x7FFE, 0x7FFE, 0x7FFE, 0x7FFE, 0x7FFE,
    0x7FFE, 0x7FFE, 0x7FFE, 0x7FFE, 0x7FFE, 0x7FFE, 0x7FFE, 0x0180,
};

using test_support::rows;
using test_support::screen_rows;

// Gives each test a freshly reset machine with a patterned 640x480 screen. Service 0 is left to
// the tests, because one of them checks the driver before its first reset call.
class MouseDriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        machine_reset();
        set_mode(640, 480);
    }
};

// Service 0 sets the counter to -1, a show adds one but stops at 0, and a hide takes one away
// without such a stop in these cases. The pointer is on the screen at 0 alone. For {0, 2, 2, 1}
// the counter goes -1, -2, -3, -2.
TEST_F(MouseDriverTest, VisibilityCounterFollowsShowAndHide) {
    struct counter_case {
        const char* name;
        std::vector<int> services;
        int counter;
    };
    const counter_case cases[] = {
        {"reset", {0}, -1},
        {"reset show", {0, 1}, 0},
        {"show at 0 is ignored", {0, 1, 1, 1}, 0},
        {"show at 0 ignored, then one hide hides", {0, 1, 1, 2}, -1},
        {"hide hide show is still hidden", {0, 2, 2, 1}, -2},
        {"hide hide show show is still hidden", {0, 2, 2, 1, 1}, -1},
        {"two hides take two shows more", {0, 2, 2, 1, 1, 1}, 0},
        {"show hide", {0, 1, 2}, -1},
        {"reset while visible hides", {0, 1, 0}, -1},
        {"nested hides while visible", {0, 1, 2, 2, 2, 1, 1}, -1},
    };
    for (const counter_case& c : cases) {
        // Each case needs a fresh machine: the last check compares the whole call log with this
        // case's services, so calls left from the case before would fail it.
        machine_reset();
        set_mode(640, 480);
        const std::vector<std::uint8_t> background = screen();
        for (int service : c.services) call(service);
        EXPECT_EQ(mouse_driver_visibility(), c.counter) << c.name;
        // Service 0 puts the pointer at the middle of the screen with its hot spot at (0, 0), so
        // the box starts at (320, 240). For a hidden pointer the whole screen must equal the
        // background.
        const std::vector<std::uint8_t> expected =
            c.counter == 0 ? compose(background, 640, 480, 320, 240, mouse_driver_shape()) : background;
        EXPECT_EQ(first_difference(screen(), expected, 640), "") << c.name;
        EXPECT_EQ(mouse_driver_services(), c.services) << c.name;
    }
}

TEST_F(MouseDriverTest, DrawingRuleForEveryBitPairOverEveryColour) {
    struct rule_case {
        const char* name;
        bool mask;
        bool cursor;
        // Maps the background colour to the colour the pixel must have. Plain function pointers
        // are enough because the lambdas below capture nothing.
        int (*expected)(int background);
    };
    const rule_case cases[] = {
        {"mask 0 cursor 0: black", false, false, [](int) { return 0; }},
        {"mask 0 cursor 1: white", false, true, [](int) { return 15; }},
        {"mask 1 cursor 0: transparent", true, false, [](int b) { return b; }},
        {"mask 1 cursor 1: inverted", true, true, [](int b) { return 15 - b; }},
    };
    for (const rule_case& c : cases) {
        for (int background = 0; background < 16; ++background) {
            machine_reset();
            set_mode(640, 480);
            video().pixels.fill(static_cast<std::uint8_t>(background));
            shape_words shape{};
            // Mask bits all 1 and cursor bits all 0 make the whole shape transparent, so the one
            // pixel set below is the only one that can change.
            shape.fill(0xFFFF);
            for (int row = 0; row < 16; ++row) shape[static_cast<std::size_t>(row + 16)] = 0;
            shape[5] = c.mask ? 0xFFFF : 0xFBFF;  // row 5, column 5
            // Word 21 is the cursor row that pairs with mask row 5, and 0x0400 is the same bit
            // that 0xFBFF clears in the mask.
            shape[16 + 5] = c.cursor ? 0x0400 : 0x0000;
            call(0);
            call(9, 0, 0, 0, shape.data());
            // With a hot spot of (0, 0) the box starts at (100, 100), which puts the pixel of row
            // 5, column 5 at (105, 105).
            mouse_driver_set(100, 100, 0);
            call(1);
            EXPECT_EQ(video_pixel(105, 105), c.expected(background)) << c.name << " over colour " << background;
            EXPECT_EQ(video_pixel(104, 105), background) << c.name << " over colour " << background;
            // Hiding must bring back the saved colour for each of the four rules. Black and white
            // pixels keep nothing of what was under them, so this depends on the save-under.
            call(2);
            EXPECT_EQ(video_pixel(105, 105), background) << c.name << " erased, over colour " << background;
        }
    }
}

// Compares the whole screen after each move, so it catches both a wrongly clipped box and remains
// of the pointer at its previous position.
TEST_F(MouseDriverTest, EdgeAndCornerSweepDrawsOnlyTheClippedBox) {
    struct mode_case {
        int width;
        int height;
    };
    const mode_case modes[] = {{640, 480}, {640, 400}};
    // The last three pairs reach outside the 16x16 box, so the position itself need not lie within
    // the drawn shape. With (-16, -16) the box starts 16 pixels right of and below the position,
    // wholly off the screen at the bottom right corner.
    const int hot_spots[][2] = {{0, 0}, {15, 15}, {8, 3}, {-16, -16}, {16, 16}, {-5, 12}};
    for (const mode_case& mode : modes) {
        machine_reset();
        set_mode(mode.width, mode.height);
        // Taken once, before the pointer is first shown. Every position in this mode is compared
        // with this one background, so an erase that misses a pixel is not hidden by a newer
        // snapshot.
        const std::vector<std::uint8_t> background = screen();
        const int right = mode.width - 1;
        const int bottom = mode.height - 1;
        const int positions[][2] = {{0, 0},          {right, 0},      {0, bottom},   {right, bottom},
                                    {mode.width / 2, 0}, {0, mode.height / 2}, {right, mode.height / 2},
                                    {mode.width / 2, bottom}, {7, 7}, {right - 7, bottom - 7}};
        call(0);
        for (const auto& hot : hot_spots) {
            call(9, hot[0], hot[1], 0, TEST_SHAPE.data());
            // The pointer is hidden here, by the reset or by the hide that ends the previous
            // round, so one show brings the counter from -1 to 0. It then stays visible through
            // all the positions.
            call(1);
            for (const auto& position : positions) {
                // The move only joins the input queue. The read that follows enters the driver,
                // which applies the move, erases the old box and draws the new one before the
                // screen is compared.
                input_push_move(position[0], position[1]);
                const dos_regs read = call(3);
                ASSERT_EQ(read.cx, position[0]);
                ASSERT_EQ(read.dx, position[1]);
                const std::vector<std::uint8_t> expected = compose(
                    background, mode.width, mode.height, position[0] - hot[0], position[1] - hot[1], TEST_SHAPE);
                EXPECT_EQ(first_difference(screen(), expected, mode.width), "")
                    << mode.width << "x" << mode.height << " at (" << position[0] << ", " << position[1]
                    << ") hot spot (" << hot[0] << ", " << hot[1] << ")";
            }
            call(2);
            EXPECT_EQ(first_difference(screen(), background, mode.width), "")
                << mode.width << "x" << mode.height << " hidden, hot spot (" << hot[0] << ", " << hot[1] << ")";
        }
    }
}

TEST_F(MouseDriverTest, DrawingUnderAVisiblePointerIsDamagedByTheNextMove) {
    video().pixels.fill(1);
    // All words zero means mask 0 and cursor 0 everywhere, a solid black 16x16 box.
    shape_words solid_black{};
    call(0);
    call(9, 0, 0, 0, solid_black.data());
    mouse_driver_set(10, 10, 0);
    call(1);
    // Plots over the corner of the visible box, which covers 10 to 25 both ways, and over a border
    // two pixels wide outside it. The driver's saved pixels still hold colour 1.
    for (int y = 8; y <= 13; ++y)
        for (int x = 8; x <= 13; ++x) video_plot(x, y, 14);
    input_push_move(200, 200);
    call(3);
    // The move puts the saved 1s back over columns and rows 10 to 13, wiping out what was plotted
    // there, while the border at 8 and 9 keeps colour 14, shown as e. This loss is the expected
    // behaviour: a program must hide the pointer before it draws under it.
    EXPECT_EQ(screen_rows(8, 8, 13, 13), rows({
                                             "eeeeee",
                                             "eeeeee",
                                             "ee1111",
                                             "ee1111",
                                             "ee1111",
                                             "ee1111",
                                         }));
}

TEST_F(MouseDriverTest, DefiningThePointerCopiesTheShapeAtOnce) {
    video().pixels.fill(6);
    shape_words buffer{};
    buffer.fill(0xFFFF);
    buffer[0] = 0x0FFF;  // row 0: four black pixels, then transparent
    for (int row = 16; row < 32; ++row) buffer[static_cast<std::size_t>(row)] = 0;
    call(0);
    mouse_driver_set(50, 60, 0);
    call(1);
    // The hot spot moves to column 1, so the box now starts at x 49 and its four black pixels
    // cover 49 to 52. In the strip from 48 to 55 that reads 6, four 0s, then three 6s.
    call(9, 1, 0, 0, buffer.data());
    EXPECT_EQ(screen_rows(48, 60, 55, 60), "60000666\n") << "redrawn at once while visible";

    // If the driver still read the caller's buffer, row 0 would now show eight white pixels. With
    // its own copy the move to 51 draws the same four black ones at 50 to 53.
    buffer[0] = 0x00FF;
    buffer[16] = 0xFF00;
    EXPECT_EQ(mouse_driver_shape()[0], 0x0FFF);
    EXPECT_EQ(mouse_driver_shape()[16], 0x0000);
    input_push_move(51, 60);
    call(3);
    EXPECT_EQ(screen_rows(48, 60, 55, 60), "66000066\n") << "the caller's later change is ignored";
    EXPECT_EQ(mouse_driver_hot_x(), 1);
    EXPECT_EQ(mouse_driver_hot_y(), 0);

    call(2);
    const std::vector<std::uint8_t> hidden = screen();
    call(9, 0, 0, 0, TEST_SHAPE.data());
    EXPECT_EQ(first_difference(screen(), hidden, 640), "") << "while hidden the screen is untouched";
    EXPECT_EQ(mouse_driver_shape(), TEST_SHAPE);
}

TEST_F(MouseDriverTest, DefiningThePointerWithoutAnAddressChangesNothing) {
    call(0);
    call(9, 0, 0, 0, TEST_SHAPE.data());
    call(1);
    const std::vector<std::uint8_t> before = screen();
    // Neither the shape nor the hot spot may be taken from this call. The pointer is visible, so a
    // hot spot of (5, 5) accepted by mistake would also shift it on the screen.
    call(9, 5, 5, 0, nullptr);
    EXPECT_EQ(mouse_driver_shape(), TEST_SHAPE);
    EXPECT_EQ(mouse_driver_hot_x(), 0);
    EXPECT_EQ(first_difference(screen(), before, 640), "");
}

TEST_F(MouseDriverTest, NegativeHotSpotsAreSignedWords) {
    call(0);
    call(9, -3, -16, 0, TEST_SHAPE.data());
    EXPECT_EQ(mouse_driver_hot_x(), -3);
    EXPECT_EQ(mouse_driver_hot_y(), -16);
}

// The limits come from the current mode and not from a fixed 480 lines: at 640x475 a y of 479
// reads as 474. Button events carry a position too, and it is held to the same limits as a move.
TEST_F(MouseDriverTest, ReadReportsButtonsAndClampedPosition) {
    struct clamp_case {
        int width;
        int height;
        int x;
        int y;
        int expected_x;
        int expected_y;
    };
    const clamp_case cases[] = {
        {640, 480, 100, 200, 100, 200},   {640, 480, -1, -1, 0, 0},       {640, 480, 640, 480, 639, 479},
        {640, 480, 5000, -5000, 639, 0},  {640, 400, 320, 400, 320, 399}, {640, 400, 639, 399, 639, 399},
        {640, 475, 10, 479, 10, 474},
    };
    for (const clamp_case& c : cases) {
        machine_reset();
        set_mode(c.width, c.height);
        call(0);
        input_push_buttons(5, c.x, c.y);
        const dos_regs read = call(3);
        const std::string name = std::to_string(c.width) + "x" + std::to_string(c.height) + " (" +
                                 std::to_string(c.x) + ", " + std::to_string(c.y) + ")";
        EXPECT_EQ(read.bx, 5) << name;
        EXPECT_EQ(read.cx, c.expected_x) << name;
        EXPECT_EQ(read.dx, c.expected_y) << name;
    }
}

// A move past an edge stops the pointer on the last pixel of the screen: the
// driver's own position, and where it draws the pointer, before any read.
TEST_F(MouseDriverTest, AMovePastAnEdgeStopsAtTheLastPixelAndDrawsThePointerThere) {
    struct edge_case {
        int width;
        int height;
        int x;
        int y;
        int expected_x;
        int expected_y;
    };
    const edge_case cases[] = {
        {640, 480, 640, 240, 639, 240}, {640, 480, 5000, 479, 639, 479}, {640, 480, 300, 480, 300, 479},
        {640, 480, -1, -7, 0, 0},       {640, 400, 700, 400, 639, 399}, {640, 475, 639, 475, 639, 474},
    };
    for (const edge_case& c : cases) {
        machine_reset();
        set_mode(c.width, c.height);
        const std::vector<std::uint8_t> background = screen();
        call(0);
        // With the hot spot at (0, 0) the box starts exactly at the clamped position. At x 639
        // just the shape's first column is left on the screen.
        call(9, 0, 0, 0, TEST_SHAPE.data());
        call(1);
        input_push_move(c.x, c.y);
        call(0x55);  // any call into the driver applies the move; this one reads nothing
        const std::string name = std::to_string(c.width) + "x" + std::to_string(c.height) + " (" +
                                 std::to_string(c.x) + ", " + std::to_string(c.y) + ")";
        EXPECT_EQ(mouse_driver_x(), c.expected_x) << name;
        EXPECT_EQ(mouse_driver_y(), c.expected_y) << name;
        EXPECT_EQ(first_difference(screen(), compose(background, c.width, c.height, c.expected_x, c.expected_y,
                                                     TEST_SHAPE), c.width), "")
            << name << ": the pointer drawn at the last pixel";
    }
}

TEST_F(MouseDriverTest, ResetRestoresTheDefaults) {
    struct reset_case {
        const char* name;
        int width;
        int height;
        int x;
        int y;
    };
    const reset_case cases[] = {
        {"640x480", 640, 480, 320, 240},
        {"640x400", 640, 400, 320, 200},
        {"graphics closed", 0, 0, 320, 240},
    };
    for (const reset_case& c : cases) {
        machine_reset();
        set_mode(c.width, c.height);
        // Shape, hot spot and position are all moved away from their defaults first, so the checks
        // below fail if service 0 leaves one of them alone.
        call(9, 7, 7, 0, TEST_SHAPE.data());
        mouse_driver_set(3, 4, 0);
        const dos_regs regs = call(0);
        // The driver's usual answer to service 0: 0xFFFF in ax says that it is installed, and bx
        // gives the number of buttons.
        EXPECT_EQ(regs.ax, 0xFFFF) << c.name;
        EXPECT_EQ(regs.bx, 3) << c.name;
        EXPECT_EQ(mouse_driver_x(), c.x) << c.name;
        EXPECT_EQ(mouse_driver_y(), c.y) << c.name;
        EXPECT_EQ(mouse_driver_hot_x(), 0) << c.name;
        EXPECT_EQ(mouse_driver_hot_y(), 0) << c.name;
        EXPECT_NE(mouse_driver_shape(), TEST_SHAPE) << c.name;
        EXPECT_EQ(mouse_driver_visibility(), -1) << c.name;
    }
}

TEST_F(MouseDriverTest, DefaultArrowIsVisibleWithItsTipAtTheHotSpot) {
    video().pixels.fill(7);
    call(0);
    call(1);
    EXPECT_EQ(video_pixel(320, 240), 0) << "the arrow's tip is drawn at the position";
    EXPECT_EQ(video_pixel(319, 240), 7);
    EXPECT_EQ(video_pixel(320, 239), 7);
    // Colour 7 differs from black, from white and from its own inverse, 8, so every pixel of the
    // arrow that is not transparent counts. The test fixes the tip and a least size, not the exact
    // form.
    int changed = 0;
    for (int y = 240; y < 256; ++y)
        for (int x = 320; x < 336; ++x) changed += video_pixel(x, y) != 7;
    EXPECT_GT(changed, 20);
}

TEST_F(MouseDriverTest, OtherServicesAndInterruptsChangeNothing) {
    call(0);
    call(1);
    const std::vector<std::uint8_t> before = screen();
    // The register values 11, 22 and 33 act as markers: a service the driver does not handle must
    // return them, and ax, unchanged.
    for (int service : {4, 7, 8, 10, 0x21, 0xFFFF}) {
        const dos_regs regs = call(service, 11, 22, 33);
        EXPECT_EQ(regs.ax, static_cast<std::uint16_t>(service)) << "service " << service;
        EXPECT_EQ(regs.bx, 11) << "service " << service;
        EXPECT_EQ(regs.cx, 22) << "service " << service;
        EXPECT_EQ(regs.dx, 33) << "service " << service;
    }
    // Service number 0 on another interrupt. Had the mouse driver taken it, ax would come back as
    // 0xFFFF, bx as 3, and the pointer would be hidden.
    dos_regs regs;
    regs.ax = 0;
    regs.bx = 9;
    dos_interrupt(0x21, regs);
    EXPECT_EQ(regs.ax, 0);
    EXPECT_EQ(regs.bx, 9);
    EXPECT_EQ(mouse_driver_visibility(), 0);
    EXPECT_EQ(first_difference(screen(), before, 640), "");
}

TEST_F(MouseDriverTest, LogHoldsEveryCallWithItsEntryRegisters) {
    call(0);
    call(9, 4, 1, 0, TEST_SHAPE.data());
    // A read overwrites bx, cx and dx with its results. Finding dx as 3 in the log shows that the
    // entry is recorded before the service runs.
    call(3, 1, 2, 3);
    call(12);
    const std::vector<mouse_driver_call>& log = mouse_driver_log();
    // Stops the test here on a wrong size, as the lines below index into the log.
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[1].service, 9);
    EXPECT_EQ(log[1].bx, 4);
    EXPECT_EQ(log[1].cx, 1);
    EXPECT_EQ(log[2].dx, 3);
    EXPECT_EQ(mouse_driver_services(), (std::vector<int>{0, 9, 3, 12}));
    mouse_driver_log_clear();
    EXPECT_TRUE(mouse_driver_log().empty());
}

// A single show is enough to make the pointer visible, so the counter must stand at -1 after a
// machine reset too, with the default arrow and position already in place.
TEST_F(MouseDriverTest, CallsBeforeTheFirstResetWork) {
    video().pixels.fill(7);
    call(1);
    EXPECT_EQ(mouse_driver_visibility(), 0);
    EXPECT_EQ(video_pixel(320, 240), 0);
    const dos_regs read = call(3);
    EXPECT_EQ(read.cx, 320);
    EXPECT_EQ(read.dx, 240);
}

TEST_F(MouseDriverTest, PointerWhollyOffScreenWritesNothing) {
    const std::vector<std::uint8_t> background = screen();
    call(0);
    call(9, 16, 16, 0, TEST_SHAPE.data());
    mouse_driver_set(0, 0, 0);
    call(1);
    EXPECT_EQ(first_difference(screen(), background, 640), "") << "box from (-16, -16) to (-1, -1)";
    // The pointer is still visible at (0, 0), so this call draws it with its box at (16, 16). The
    // next line moves the box to (655, 495), where all of it is clipped, so the comparison also
    // proves that the box at (16, 16) was erased.
    call(9, -16, -16, 0, TEST_SHAPE.data());
    mouse_driver_set(639, 479, 0);
    EXPECT_EQ(first_difference(screen(), compose(background, 640, 480, 655, 495, TEST_SHAPE), 640), "");
}

// A new mode starts from a cleared screen: the pixels saved under the pointer
// in the old mode are never written into it, and a visible pointer is drawn
// on the new screen at once.
TEST_F(MouseDriverTest, AModeChangeWhileVisibleWritesNoPixelsOfTheOldMode) {
    struct mode_change_case {
        const char* name;
        bool close_first;
        bool to_pc98;
        int y;
        int expected_y;
    };
    const mode_change_case cases[] = {
        {"the same mode opened again", false, false, 100, 100},
        {"the 400-line mode", false, true, 100, 100},
        {"the 400-line mode below its last line", false, true, 450, 399},
        {"closed and opened again", true, false, 100, 100},
    };
    for (const mode_change_case& c : cases) {
        machine_reset();
        const int vga = register_driver(DOSVGA_driver_image);
        const int pc98 = register_driver(PC98_driver_image);
        int driver = vga;
        int mode = 1;
        open_graphics(&driver, &mode, "");
        ASSERT_EQ(graphics_result(), GRAPHICS_OK) << c.name;
        // Fills the old screen with colour 9, so the pixels saved under the pointer are 9s. Any of
        // them written to the new, blank screen would show against its 0s.
        set_fill_style(FILL_SOLID, 9);
        bar(0, 0, 639, 479);
        call(0);
        call(9, 0, 0, 0, TEST_SHAPE.data());
        mouse_driver_set(100, c.y, 0);
        call(1);

        if (c.close_first) close_graphics();
        // The driver and mode are passed by address, so both are set again before the second
        // opening.
        driver = c.to_pc98 ? pc98 : vga;
        mode = c.to_pc98 ? 0 : 1;
        open_graphics(&driver, &mode, "");
        ASSERT_EQ(graphics_result(), GRAPHICS_OK) << c.name;
        const int width = video().width;
        const int height = video().height;
        const std::vector<std::uint8_t> blank(static_cast<std::size_t>(width * height), 0);
        // No driver call stands between the opening and this check, so the mode change itself must
        // draw the pointer. Its shape, hot spot and visibility carry over from the old mode.
        EXPECT_EQ(first_difference(screen(), compose(blank, width, height, 100, c.expected_y, TEST_SHAPE), width), "")
            << c.name << ": the pointer on the new screen";

        // Moving erases the pointer from where the new mode drew it. What comes back there must be
        // the new screen's 0s, which requires the save-under to have been taken afresh after the
        // change.
        input_push_move(300, 200);
        const dos_regs read = call(3);
        EXPECT_EQ(read.dx, 200) << c.name;
        EXPECT_EQ(first_difference(screen(), compose(blank, width, height, 300, 200, TEST_SHAPE), width), "")
            << c.name << ": after a move";
        call(2);
        EXPECT_EQ(first_difference(screen(), blank, width), "") << c.name << ": hidden";
    }
}

}  // namespace
