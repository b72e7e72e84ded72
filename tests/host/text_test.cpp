// Text in the default font: the program's labels, justification, clipping,
// the whole JIS X 0208 repertoire and the replacement for invalid Shift-JIS.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "machine/graphics.h"
#include "graphics/font.h"
#include "tests/support/screen.h"
#include "video.h"

namespace {

using test_support::rows;
using test_support::screen_rows;

// The box drawn for anything the font cannot show, as the text rows of an
// 8-pixel cell; a 16-pixel box has the same rows, 16 wide.
// GCC 12 at -O3 reports -Wrestrict inside std::string's operator+ here (GCC
// bug 105329, a false positive of the inlined memcpy); the code is sound.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ == 12
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
// Rows 1 and 13 are solid and rows 2 to 12 have just the two sides; rows 0, 14 and 15 and the last
// column stay 0, so neighbouring boxes do not touch. For width 8 a solid row is "fffffff0" and a
// side row "f00000f0". The 'f' means the text must be drawn in colour 15 to match.
std::string box_rows(int width) {
    std::string top(static_cast<std::size_t>(width - 1), 'f');
    std::string side = "f" + std::string(static_cast<std::size_t>(width - 3), '0') + "f";
    std::string out;
    for (int r = 0; r < 16; ++r) {
        if (r == 1 || r == 13) out += top + "0\n";
        else if (r > 1 && r < 13) out += side + "0\n";
        else out += std::string(static_cast<std::size_t>(width), '0') + "\n";
    }
    return out;
}
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ == 12
#pragma GCC diagnostic pop
#endif

// Sixteen rows of colour 0, the form screen_rows gives for a cell in which nothing was drawn.
std::string blank_rows(int width) {
    std::string out;
    for (int r = 0; r < 16; ++r) out += std::string(static_cast<std::size_t>(width), '0') + "\n";
    return out;
}

// Paints the full 640 x 480 screen in colour 0 and leaves the fill style at solid 0. Text colour
// and justification stay as the test set them, so a loop can clear between cases without setting
// them again.
void clear_screen() {
    set_fill_style(FILL_SOLID, 0);
    bar(0, 0, 639, 479);
}

// The box bounding every pixel not of colour 0 in the rectangle; false when there is none.
struct ink_box {
    // The limits start inverted, so the first inked pixel sets all four sides, and a left side
    // still at INT_MAX means no ink was found.
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
};
// Scans the rectangle, both ends included, and widens the box by each inked pixel. The box is
// reset first, so one ink_box can serve several calls. The test for > 0 passes over colour 0 as
// well as the negative value video_pixel gives off the screen.
bool find_ink(int x0, int y0, int x1, int y1, ink_box& box) {
    box = ink_box{};
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            if (video_pixel(x, y) > 0) {
                box.left = std::min(box.left, x), box.right = std::max(box.right, x);
                box.top = std::min(box.top, y), box.bottom = std::max(box.bottom, y);
            }
    return box.left != INT_MAX;
}

// Adds the text settings most tests here rely on to the open 640 x 480 screen. With vertical
// centring, a text at y covers rows y - 8 to y + 7, so tests that want a cell at the top of the
// screen draw at y = 8.
class TextTest : public open_screen {
protected:
    void SetUp() override {
        // The screen is opened first, so that the justification and colour below are set on it.
        open_screen::SetUp();
        set_text_justify(JUSTIFY_LEFT, JUSTIFY_CENTRE);
        // Colour 15 reads back as 'f', the digit used in box_rows and in the literal pictures.
        set_colour(15);
    }
};

// ---------------------------------------------------------------- glyphs

TEST_F(TextTest, AHalfAndAFullWidthGlyphAsTheFontDrawsThem) {
    // Three bytes make 24 columns: 8 for the single-byte letter and 16 for the double-byte arrow,
    // so x = 10 covers columns 10 to 33. Centred on y = 50, the rows are 42 to 57.
    out_text_xy(10, 50, "A\x81\xA9");  // "A←"
    EXPECT_EQ(screen_rows(10, 42, 33, 57), rows({
                                               "000000000000000000000000",
                                               "000f00000000000000000000",
                                               "000f00000000000000000000",
                                               "00f0f0000000000000000000",
                                               "00f0f00000000f0000000000",
                                               "00f0f0000000f00000000000",
                                               "0f000f0000ff000000000000",
                                               "0f000f00ffffffffffffffff",
                                               "0f000f0000ff000000000000",
                                               "0fffff000000f00000000000",
                                               "f00000f000000f0000000000",
                                               "f00000f00000000000000000",
                                               "f00000f00000000000000000",
                                               "f00000f00000000000000000",
                                               "000000000000000000000000",
                                               "000000000000000000000000",
                                           }));
}

struct label_case {
    const char* name;
    const char* text;
    int cell_width;  // 8 for single-byte text, 16 for double-byte
};

// The Shift-JIS bytes are written as hex escapes, so they do not depend on the encoding of this
// source. Each label has characters of one width throughout, because expect_label_cells steps
// through it with a single cell width.
const label_case labels[] = {
    {"cursor edit view", "\x83\x4A\x81\x5B\x83\x5C\x83\x8B\x95\xD2\x8F\x57\x95\x5C\x8E\xA6", 16},  // カーソル編集表示
    {"mask", "\x83\x7D\x83\x58\x83\x4E", 16},                                                      // マスク
    {"cursor", "\x83\x4A\x81\x5B\x83\x5C\x83\x8B", 16},                                            // カーソル
    {"save", "\x95\xDB\x91\xB6", 16},                                                              // 保存
    {"left arrow", "\x81\xA9", 16},                                                                // ←
    {"right arrow", "\x81\xA8", 16},                                                               // →
    {"up arrow", "\x81\xAA", 16},                                                                  // ↑
    {"down arrow", "\x81\xAB", 16},                                                                // ↓
    {"title", "Pointsmith Ver 0.00 by Tarnwell", 8},
};

// Checks that all ink on the screen lies inside the box the label should fill, then that each cell
// holds a real glyph. The caller must have cleared the screen and drawn just this label in colour
// 15, since the search covers the whole screen and the replacement box is compared as 'f' pixels.
void expect_label_cells(const label_case& c, int left, int centre_y) {
    // Eight pixels per byte holds for both widths, as a 16-pixel character takes two bytes: the
    // four bytes of "save" give 32 pixels.
    int width = static_cast<int>(std::strlen(c.text)) * 8;
    ink_box ink;
    // A failed ASSERT returns from this helper alone; the loop in the calling test goes on to the
    // next label.
    ASSERT_TRUE(find_ink(0, 0, 639, 479, ink)) << c.name;
    EXPECT_GE(ink.left, left) << c.name;
    EXPECT_LE(ink.right, left + width - 1) << c.name;
    EXPECT_GE(ink.top, centre_y - 8) << c.name;
    EXPECT_LE(ink.bottom, centre_y + 7) << c.name;
    for (int cell = 0; cell * c.cell_width < width; ++cell) {
        int x = left + cell * c.cell_width;
        std::string pixels = screen_rows(x, centre_y - 8, x + c.cell_width - 1, centre_y + 7);
        EXPECT_NE(pixels, box_rows(c.cell_width)) << c.name << " cell " << cell << " is the replacement box";
        // With 8-pixel cells the cell number is also the byte number, so it can index the text.
        // The width is tested first because a double-byte cell starts at twice its number. A space
        // is rightly blank and is exempt from the next check.
        bool space = c.cell_width == 8 && c.text[cell] == ' ';
        if (!space) {
            EXPECT_NE(pixels, blank_rows(c.cell_width)) << c.name << " cell " << cell << " is empty";
        }
    }
}

TEST_F(TextTest, TheProgramsLabelsDrawRealGlyphs8PixelsPerByteLeftJustified) {
    for (const label_case& c : labels) {
        clear_screen();
        out_text_xy(100, 200, c.text);
        expect_label_cells(c, 100, 200);
    }
}

TEST_F(TextTest, TheProgramsLabelsCentreOnXWith8PixelsPerByte) {
    // Replaces the left justification from SetUp; vertical centring stays.
    set_text_justify(JUSTIFY_CENTRE, JUSTIFY_CENTRE);
    for (const label_case& c : labels) {
        clear_screen();
        out_text_xy(320, 300, c.text);
        int width = static_cast<int>(std::strlen(c.text)) * 8;
        // Half the width lies left of x: "mask" has 6 bytes, so 48 pixels, and starts at 320 - 24
        // = 296.
        expect_label_cells(c, 320 - width / 2, 300);
    }
}

// Draws the same text twice: on black to learn which pixels are inked, then over a pattern, where
// every other pixel must still show the pattern.
TEST_F(TextTest, OnlyGlyphPixelsAreSetAndTheBackgroundStays) {
    const char* text = "\x95\xDB\x91\xB6 Ver";  // 保存 Ver
    clear_screen();
    // The pattern below uses colours 0 to 13, so 14 can come from the text alone.
    set_colour(14);
    out_text_xy(40, 60, text);
    // The eight bytes cover columns 40 to 103 and rows 52 to 67. The larger rectangle takes in a
    // margin, so a changed pixel beside the text is noticed too.
    std::string ink = screen_rows(30, 45, 110, 75);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) video_plot(x, y, (x + 2 * y) % 14);
    out_text_xy(40, 60, text);
    std::string expected;
    for (int y = 45; y <= 75; ++y) {
        for (int x = 30; x <= 110; ++x) {
            // A row in the string is 81 columns plus the line feed, 82 characters, so pixel (30,
            // 46) is at index 82.
            char inked = ink[static_cast<std::size_t>((y - 45) * 82 + (x - 30))];
            expected += inked == 'e' ? 'e' : "0123456789abcdef"[(x + 2 * y) % 14];
        }
        expected += '\n';
    }
    EXPECT_EQ(screen_rows(30, 45, 110, 75), expected);
}

TEST_F(TextTest, EveryJisX0208CharacterOfTheFontDrawsItsGlyph) {
    int glyphs = 0, boxes = 0;
    const std::string box = box_rows(16);
    // Draws one code at the top left and counts it as a box or a glyph. Two cells are cleared, not
    // the whole screen: the first for the character, the second to show ink running past 16
    // pixels.
    auto try_code = [&](unsigned lead, unsigned trail) {
        set_fill_style(FILL_SOLID, 0);
        bar(0, 0, 31, 15);
        const char text[] = {static_cast<char>(lead), static_cast<char>(trail), 0};
        out_text_xy(0, 8, text);
        std::string cell = screen_rows(0, 0, 15, 15);
        ink_box beyond;
        EXPECT_FALSE(find_ink(16, 0, 31, 15, beyond)) << std::hex << lead << trail << " is wider than 16";
        // A character without a glyph is known by its box alone, so a blank cell such as the
        // double-byte space counts as a glyph.
        if (cell == box) ++boxes;
        else ++glyphs;
    };
    // The lead bytes are 0x81 to 0x9F and 0xE0 to 0xEF, 47 in all, and each takes 188 trail bytes,
    // 0x40 to 0xFC without 0x7F. 47 * 188 = 8836 = 94 * 94, the full table checked at the end.
    for (unsigned lead = 0x81; lead <= 0xEF; ++lead) {
        if (lead > 0x9F && lead < 0xE0) continue;
        for (unsigned trail = 0x40; trail <= 0xFC; ++trail)
            if (trail != 0x7F) try_code(lead, trail);
    }
    EXPECT_EQ(glyphs, 6879);
    EXPECT_EQ(glyphs + boxes, 94 * 94);
}

TEST_F(TextTest, EveryJisX0201CharacterDrawsAGlyphAndControlsDrawTheBox) {
    const std::string box = box_rows(8);
    for (unsigned code = 1; code <= 0xFF; ++code) {
        clear_screen();
        const char text[] = {static_cast<char>(code), 0};
        out_text_xy(0, 8, text);
        // The printable single-byte ranges: ASCII-like codes and half-width katakana. All other
        // codes, among them a lead byte with nothing but the NUL after it, must draw one 8-pixel
        // box.
        bool jis_x_0201 = (code >= 0x20 && code <= 0x7E) || (code >= 0xA1 && code <= 0xDF);
        // Used for the failure message alone; the expected picture is the same.
        bool lead = (code >= 0x81 && code <= 0x9F) || (code >= 0xE0 && code <= 0xEF);
        std::string cell = screen_rows(0, 0, 7, 15);
        if (jis_x_0201) {
            EXPECT_NE(cell, box) << std::hex << code;
            if (code != 0x20) {
                EXPECT_NE(cell, blank_rows(8)) << std::hex << code;
            }
        } else {
            EXPECT_EQ(cell, box) << std::hex << code << (lead ? " (a lone lead byte)" : "");
        }
    }
}

// Tests the code conversion by itself, so it needs no open screen.
TEST(ShiftJis, PairsMapToTheirJisX0208RowAndCell) {
    struct pair {
        unsigned shift_jis;
        unsigned jis;  // 0 when the pair is not a double-byte code
    };
    // The pairs sit on the edges of the mapping. 0x817E and 0x8180 are neighbouring cells because
    // 0x7F is no trail byte; 0x819E ends one row and 0x819F starts the next; 0x9FFC and 0xE040 are
    // in consecutive rows across the gap in the lead bytes.
    const pair cases[] = {
        {0x8140, 0x2121}, {0x817E, 0x215F}, {0x8180, 0x2160}, {0x819E, 0x217E}, {0x819F, 0x2221},
        {0x81FC, 0x227E}, {0x889F, 0x3021}, {0x9FFC, 0x5E7E}, {0xE040, 0x5F21}, {0xEAA4, 0x7426},
        {0xEFFC, 0x7E7E}, {0x817F, 0},      {0x813F, 0},      {0x81FD, 0},      {0x8040, 0},
        {0xA040, 0},      {0xF040, 0},      {0x4141, 0},      {0xDF40, 0},
    };
    for (const pair& c : cases) {
        // The index counts cells row by row from 0, with 94 to a row: 0x3021 gives (0x30 - 0x21) *
        // 94 + 0 = 1410, and the last code 0x7E7E gives 93 * 94 + 93 = 8835.
        int expected = c.jis == 0 ? -1 : static_cast<int>(((c.jis >> 8) - 0x21) * 94 + ((c.jis & 0xFF) - 0x21));
        EXPECT_EQ(shift_jis_index(c.shift_jis >> 8, c.shift_jis & 0xFF), expected) << std::hex << c.shift_jis;
    }
}

// ---------------------------------------------------------------- invalid text

enum class cell { box8, box16, glyph8, glyph16, blank8 };

// The cells are listed in drawing order from x = 0, and their widths must add up to 8 pixels per
// byte of the text.
struct invalid_case {
    const char* name;
    std::string text;
    std::vector<cell> cells;
};

TEST_F(TextTest, InvalidShiftJisDrawsBoxesOfItsWidthAndStopsAtTheNul) {
    // A lead byte with an unfit trail draws one 8-pixel box and the trail is then read afresh, so
    // 0x81 and '1' give a box and the digit. A well-formed pair without a glyph gives one 16-pixel
    // box. The literal "\x81" "1" is split because the digit would otherwise join the hex escape.
    const invalid_case cases[] = {
        {"lone lead byte at the end", "\x81", {cell::box8}},
        {"lone lead byte of the upper range", "\xE0", {cell::box8}},
        {"lead then DEL", "\x81\x7F", {cell::box8, cell::box8}},
        {"lead then a digit", "\x81" "1", {cell::box8, cell::glyph8}},
        {"lead then a space", "\x81 ", {cell::box8, cell::blank8}},
        {"lead then 0xFD", "\x81\xFD", {cell::box8, cell::box8}},
        {"lead then lead then NUL", "\x81\x81\x81", {cell::glyph16, cell::box8}},
        {"control bytes", "\x01\x1F", {cell::box8, cell::box8}},
        {"0x80 and 0xA0", "\x80\xA0", {cell::box8, cell::box8}},
        {"0xF0 and 0xFF", "\xF0\xFF", {cell::box8, cell::box8}},
        {"a code of an empty JIS row", "\x85\x40", {cell::box16}},
        {"the last code, not in the font", "\xEF\xFC", {cell::box16}},
        {"valid around invalid", "A\x80\x81\x9F", {cell::glyph8, cell::box8, cell::glyph16}},
    };
    for (const invalid_case& c : cases) {
        clear_screen();
        // The heap copy ends exactly at the NUL, so a read beyond it leaves the allocation, where
        // a memory checker can report it.
        auto exact = std::make_unique<char[]>(c.text.size() + 1);
        std::memcpy(exact.get(), c.text.c_str(), c.text.size() + 1);
        out_text_xy(0, 8, exact.get());
        int x = 0;
        for (std::size_t i = 0; i < c.cells.size(); ++i) {
            cell k = c.cells[i];
            int width = (k == cell::box16 || k == cell::glyph16) ? 16 : 8;
            std::string pixels = screen_rows(x, 0, x + width - 1, 15);
            if (k == cell::box8 || k == cell::box16) {
                EXPECT_EQ(pixels, box_rows(width)) << c.name << " cell " << i;
            }
            else if (k == cell::blank8) EXPECT_EQ(pixels, blank_rows(8)) << c.name << " cell " << i;
            else EXPECT_TRUE(pixels != box_rows(width) && pixels != blank_rows(width)) << c.name << " cell " << i;
            x += width;
        }
        // Checks the table against the rule of 8 pixels per byte: 'A', 0x80 and the pair 0x819F
        // are 4 bytes and 8 + 8 + 16 = 32 pixels.
        EXPECT_EQ(x, static_cast<int>(c.text.size()) * 8) << c.name;
        ink_box beyond;
        EXPECT_FALSE(find_ink(x, 0, 639, 479, beyond)) << c.name << ": ink beyond the text";
    }
}

// ---------------------------------------------------------------- placement

TEST_F(TextTest, JustificationPlacesTheBoxOfTheText) {
    struct justify_case {
        const char* name;
        int horizontal, vertical;
        int left, top;  // of the 16 x 16 text box for (100, 100)
    };
    // Centring moves the 16-pixel box back by 8, from 100 to 92. Right and bottom put the last
    // column or row on the point itself, so the box starts at 100 - 15 = 85.
    const justify_case cases[] = {
        {"left top", JUSTIFY_LEFT, JUSTIFY_TOP, 100, 100},
        {"left centre", JUSTIFY_LEFT, JUSTIFY_CENTRE, 100, 92},
        {"centre centre", JUSTIFY_CENTRE, JUSTIFY_CENTRE, 92, 92},
        {"right bottom", JUSTIFY_RIGHT, JUSTIFY_BOTTOM, 85, 85},
        {"centre top", JUSTIFY_CENTRE, JUSTIFY_TOP, 92, 100},
    };
    for (const justify_case& c : cases) {
        clear_screen();
        set_text_justify(c.horizontal, c.vertical);
        out_text_xy(100, 100, "\x01\x01");
        ink_box ink;
        ASSERT_TRUE(find_ink(0, 0, 639, 479, ink)) << c.name;
        // two boxes: columns 0-6 and 8-14, rows 1-13 of the text box
        EXPECT_EQ(ink.left, c.left) << c.name;
        // The second box starts 8 columns in and its right side is its column 6, hence 14.
        EXPECT_EQ(ink.right, c.left + 14) << c.name;
        EXPECT_EQ(ink.top, c.top + 1) << c.name;
        EXPECT_EQ(ink.bottom, c.top + 13) << c.name;
    }
    set_text_justify(JUSTIFY_LEFT, JUSTIFY_CENTRE);
    // The horizontal value is unknown and the vertical one valid, so this shows that the whole
    // call is dropped. The ink then starts at 100 - 8 + 1 = 93; had the top setting been taken, it
    // would start at 101.
    set_text_justify(7, JUSTIFY_TOP);
    clear_screen();
    out_text_xy(100, 100, "\x01");
    ink_box ink;
    ASSERT_TRUE(find_ink(0, 0, 639, 479, ink));
    EXPECT_EQ(ink.left, 100) << "an unknown justification is ignored";
    EXPECT_EQ(ink.top, 93);
}

TEST_F(TextTest, TextClipsAtTheEdges) {
    set_text_justify(JUSTIFY_LEFT, JUSTIFY_TOP);
    // The box covers columns -3 to 4 and rows -1 to 14, so its columns 3 to 7 are seen, and its
    // solid row 1 falls on screen row 0.
    out_text_xy(-3, -1, "\x01");
    EXPECT_EQ(screen_rows(0, 0, 4, 13), rows({
                                            "ffff0",
                                            "000f0",
                                            "000f0",
                                            "000f0",
                                            "000f0",
                                            "000f0",
                                            "000f0",
                                            "000f0",
                                            "000f0",
                                            "000f0",
                                            "000f0",
                                            "000f0",
                                            "ffff0",
                                            "00000",
                                        }));
    clear_screen();
    // Here columns 0 to 3 and rows 0 to 9 of the box remain: its left side shows, its right side
    // and bottom are cut off.
    out_text_xy(636, 470, "\x01");
    EXPECT_EQ(screen_rows(636, 470, 639, 479), rows({
                                                   "0000",
                                                   "ffff",
                                                   "f000",
                                                   "f000",
                                                   "f000",
                                                   "f000",
                                                   "f000",
                                                   "f000",
                                                   "f000",
                                                   "f000",
                                               }));
}

TEST_F(TextTest, TextFarOutsideOrVeryLongNeverWritesOutsideTheScreen) {
    clear_screen();
    auto before = video().pixels;
    // Values at and near the ends of int, where adding or taking away a text width or cell size
    // would overflow, and others that are merely far off the screen.
    const int far[] = {INT_MIN, INT_MIN + 7, -100000, 100000, INT_MAX - 7, INT_MAX};
    for (int h : {JUSTIFY_LEFT, JUSTIFY_CENTRE, JUSTIFY_RIGHT})
        for (int v : {JUSTIFY_BOTTOM, JUSTIFY_CENTRE, JUSTIFY_TOP}) {
            set_text_justify(h, v);
            for (int x : far) {
                // Six bytes, 48 pixels, mixing a double-byte character, a space, letters and a
                // lone lead byte. Each far value serves once as x and once as y, with the other
                // coordinate on the screen.
                out_text_xy(x, 240, "\x83\x4A AB\x81");
                out_text_xy(320, x, "\x83\x4A AB\x81");
            }
        }
    EXPECT_EQ(video().pixels, before);
    out_text_xy(0, 0, nullptr);
    EXPECT_EQ(video().pixels, before);

    // 100,000 boxes are 800,000 pixels wide, so right justified at 639 the text starts far left of
    // the screen and its tail must still appear.
    std::string long_text(100000, '\x01');
    set_text_justify(JUSTIFY_RIGHT, JUSTIFY_TOP);
    out_text_xy(639, 0, long_text.c_str());
    ink_box ink;
    ASSERT_TRUE(find_ink(0, 0, 639, 479, ink));
    // The last cell covers columns 632 to 639, and 640 is a multiple of 8, so a cell also begins
    // at column 0. The final box has its right side at 632 + 6 = 638.
    EXPECT_EQ(ink.left, 0);
    EXPECT_EQ(ink.right, 638);
    EXPECT_EQ(screen_rows(632, 1, 639, 1), "fffffff0\n") << "the last byte ends at x";
}

}  // namespace
