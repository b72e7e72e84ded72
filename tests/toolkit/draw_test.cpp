/*
 * Checks the toolkit's drawing routines pixel by pixel: bevelled boxes, embossed text and whole
 * control faces, with the colour mapping behind them. Small boxes are compared with literal rows
 * of hex digits. Text is compared with the pixels that the graphics library lights for the same
 * string, so no glyph shapes are written down here. The last tests cover the pointer: a control
 * face hides it while drawing, whereas the primitives leave that to their caller.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/toolkit/toolkit_fixture.h"

namespace {

using test_support::fill_screen;
using test_support::repeat;
using test_support::rows;
using test_support::screen_rows;

// Goes to the fill as a device colour without mapping, so the background reads 1 under both colour
// schemes.
constexpr int BACKGROUND = 1;

using DrawTest = ToolkitTest;

// Width and height are distances, so 15 covers 16 pixels, 5 to 20. The light edge owns the top
// right and bottom left corners, and the dark edge only the bottom right one.
TEST_F(DrawTest, RaisedFilledBoxOwnsItsCornersAsDesigned) {
    fill_screen(BACKGROUND);
    draw_bevel_box(5, 5, 15, 15, 7, RAISED);

    std::vector<std::string> expected;
    expected.push_back(repeat('1', 18));
    expected.push_back("1" + repeat('f', 16) + "1");
    for (int y = 6; y <= 19; ++y) expected.push_back("1f" + repeat('7', 14) + "81");
    expected.push_back("1f" + repeat('8', 15) + "1");
    expected.push_back(repeat('1', 18));
    EXPECT_EQ(screen_rows(4, 4, 21, 21), rows(expected));
}

// Only the value 1 swaps the two edge colours; 2 and -1 draw as raised. With NO_FILL the inside
// keeps background 1.
TEST_F(DrawTest, EdgesFollowTheSunkenValueAndNoFillKeepsTheInterior) {
    struct box_case {
        const char* name;
        std::int16_t sunken;
        std::vector<std::string> rows;
    };
    const std::vector<std::string> raised = {
        "1111111", "1fffff1", "1f11181", "1f11181", "1f88881", "1111111",
    };
    const std::vector<std::string> sunken = {
        "1111111", "1888881", "18111f1", "18111f1", "18ffff1", "1111111",
    };
    const box_case cases[] = {
        {"raised 0", RAISED, raised},
        {"sunken 1", SUNKEN, sunken},
        {"2 is raised", 2, raised},
        {"-1 is raised", -1, raised},
    };
    for (const box_case& c : cases) {
        fill_screen(BACKGROUND);
        draw_bevel_box(2, 2, 4, 3, NO_FILL, c.sunken);
        EXPECT_EQ(screen_rows(1, 1, 7, 6), rows(c.rows)) << c.name;
    }
}

TEST_F(DrawTest, TheAlternativeSchemeMapsEveryColourAtDrawingTime) {
    colour_scheme = 1;
    fill_screen(BACKGROUND);
    draw_bevel_box(2, 2, 4, 3, 7, RAISED);
    EXPECT_EQ(screen_rows(1, 1, 7, 6),
              rows({"1111111", "1fffff1", "1f00071", "1f00071", "1f77771", "1111111"}))
        << "face 7 shows as device 0, the dark edge 8 as device 7";
}

TEST_F(DrawTest, LogicalFourAndEightDifferOnlyUnderTheAlternativeScheme) {
    struct fill_case {
        std::int16_t scheme;
        std::int16_t logical;
        int device;
    };
    // Each row is scheme, logical colour, device colour: 4 and 8 both show as 8 under scheme 0,
    // but as 4 and 7 under scheme 1.
    constexpr fill_case cases[] = {{0, 4, 8}, {0, 8, 8}, {1, 4, 4}, {1, 8, 7}};
    for (const fill_case& c : cases) {
        colour_scheme = c.scheme;
        fill_screen(BACKGROUND);
        draw_bevel_box(10, 10, 10, 10, c.logical, RAISED);
        EXPECT_EQ(video_pixel(15, 15), c.device)
            << "scheme " << c.scheme << " logical " << c.logical;
    }
}

// The pixels that the library's text sets when drawn at (x, y).
std::set<std::pair<int, int>> glyph_pixels(int x, int y, const char* text) {
    // Wipes the whole screen and leaves the text on it, so a caller must fill again before drawing
    // what it wants to test.
    fill_screen(BACKGROUND);
    set_colour(15);
    out_text_xy(x, y, text);
    std::set<std::pair<int, int>> lit;
    for (int py = 0; py < 480; ++py)
        for (int px = 0; px < 640; ++px)
            if (video_pixel(px, py) != BACKGROUND) lit.insert({px, py});
    return lit;
}

TEST_F(DrawTest, EmbossedTextLaysTheShadowUpAndLeftUnderTheText) {
    const auto lit = glyph_pixels(50, 50, "Ag");
    // With no lit pixels the comparison below would expect plain background everywhere and prove
    // nothing about the text.
    ASSERT_FALSE(lit.empty());

    fill_screen(BACKGROUND);
    draw_embossed_text(50, 50, 0, 15, "Ag");

    for (int y = 30; y < 80; ++y) {
        for (int x = 40; x < 80; ++x) {
            int expected = BACKGROUND;
            // A shadow pixel at (x, y) comes from a text pixel at (x + 1, y + 1). The text test
            // comes second because text covers the shadow where they meet.
            if (lit.count({x + 1, y + 1}) != 0) expected = 0;
            if (lit.count({x, y}) != 0) expected = 15;
            ASSERT_EQ(video_pixel(x, y), expected) << "at (" << x << "," << y << ")";
        }
    }
}

// The label starts at x plus half of the width left over, at 8 pixels a byte: (87 - 48) / 2 gives
// 19, so 119. For "abc" on 15, -9 / 2 gives -4, so 96, where rounding down would give 95. The
// height is halved the same way, and sunken 1 adds one to both coordinates.
TEST_F(DrawTest, ControlFaceCentresItsLabelWithTruncationTowardZero) {
    struct face_case {
        const char* name;
        std::int16_t x, y, w, h;
        const char* text;
        std::int16_t sunken;
        std::uint8_t style;
        int label_x, label_y;  // the text point expected
    };
    const face_case cases[] = {
        {"87 wide, 6 bytes", 100, 100, 87, 20, "ABCDEF", RAISED, STYLE_BEVELLED, 119, 110},
        {"wider label starts left of x", 100, 100, 15, 15, "abc", RAISED, STYLE_BEVELLED, 96, 107},
        {"sunken shifts the label", 100, 100, 87, 20, "ABCDEF", SUNKEN, STYLE_BEVELLED, 120, 111},
        {"odd height truncates", 200, 40, 43, 19, "XY", RAISED, STYLE_BEVELLED, 213, 49},
        // "保存": two double-byte characters, 32 pixels wide.
        {"double-byte label", 300, 200, 175, 20, "\x95\xdb\x91\xb6", RAISED, STYLE_BEVELLED, 371, 210},
        {"flat sunken still shifts", 100, 100, 87, 20, "ABCDEF", SUNKEN, STYLE_FLAT, 120, 111},
        {"empty label", 100, 100, 87, 20, "", RAISED, STYLE_BEVELLED, 143, 110},
        {"sunken 2 is raised, label not shifted", 100, 100, 87, 20, "ABCDEF", 2, STYLE_BEVELLED, 119, 110},
        {"style 2 is bevelled", 100, 100, 87, 20, "ABCDEF", SUNKEN, 2, 120, 111},
    };
    for (const face_case& c : cases) {
        const auto lit = glyph_pixels(c.label_x, c.label_y, c.text);
        // An empty label lights nothing, so only the other cases must have pixels.
        if (c.text[0] != '\0') {
            ASSERT_FALSE(lit.empty()) << c.name;
        }

        fill_screen(BACKGROUND);
        // The expected picture is built from simpler parts. A flat face is a plain bar with no
        // edges, and its far corner is inclusive, as with the bevelled box.
        if (c.style == STYLE_FLAT) {
            set_fill_style(FILL_SOLID, 7);
            bar(c.x, c.y, c.x + c.w, c.y + c.h);
        } else {
            draw_bevel_box(c.x, c.y, c.w, c.h, 7, c.sunken);
        }
        // All shadow pixels go down before any text pixel; in a single loop a later shadow could
        // overwrite text already drawn.
        for (const auto& [px, py] : lit) video_plot(px - 1, py - 1, 0);
        for (const auto& [px, py] : lit) video_plot(px, py, 15);
        const std::vector<int> expected = test_support::snapshot();

        fill_screen(BACKGROUND);
        draw_control_face(c.x, c.y, c.w, c.h, 7, c.sunken, c.text, c.style);
        const std::vector<int> actual = test_support::snapshot();
        EXPECT_EQ(test_support::differences(expected, actual, 0, 0, 639, 479), "") << c.name;
    }
}

// The pointer waits inside the face, at (110, 110). A visibility of 0 means shown and below 0
// hidden, so the face must restore what it found and not simply show the pointer.
TEST_F(DrawTest, ControlFaceHidesThePointerAroundItsDrawing) {
    show_pointer_at(110, 110);
    draw_control_face(100, 100, 87, 20, 7, RAISED, "ABC", STYLE_BEVELLED);
    EXPECT_EQ(mouse_driver_services(), (std::vector<int>{3, 9, 2, 3, 9, 1}));
    EXPECT_EQ(mouse_driver_visibility(), 0);

    mouse_driver_log_clear();
    pointer_show(0);
    draw_control_face(100, 100, 87, 20, 7, RAISED, "ABC", STYLE_BEVELLED);
    EXPECT_LT(mouse_driver_visibility(), 0) << "a face inside a hidden stretch leaves it hidden";
}

// The reference picture is drawn with the pointer hidden. If the pointer came back before the
// label was finished, hiding it later would put back old pixels over the label.
TEST_F(DrawTest, AFaceDrawnUnderTheVisiblePointerComesOutWholeWhenThePointerGoes) {
    fill_screen(BACKGROUND);
    pointer_show(0);
    draw_control_face(100, 100, 87, 20, 7, SUNKEN, "ABCDEF", STYLE_BEVELLED);
    const std::string expected = screen_rows(100, 100, 187, 120);

    fill_screen(BACKGROUND);
    // Balances the hide above, as show_pointer_at shows the pointer once and then requires a
    // visibility of 0.
    pointer_show(1);
    show_pointer_at(140, 108);  // over the label
    draw_control_face(100, 100, 87, 20, 7, SUNKEN, "ABCDEF", STYLE_BEVELLED);
    pointer_show(0);
    EXPECT_EQ(screen_rows(100, 100, 187, 120), expected)
        << "the pointer stays hidden until the label is drawn";
}

// Neither primitive calls the mouse driver, so code that draws with them directly must hide the
// pointer itself.
TEST_F(DrawTest, PrimitivesLeaveThePointerToTheirCaller) {
    show_pointer_at(300, 300);
    draw_bevel_box(10, 10, 20, 20, 7, RAISED);
    draw_embossed_text(50, 50, 0, 15, "A");
    EXPECT_TRUE(mouse_driver_log().empty());
}

}  // namespace
