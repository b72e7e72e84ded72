/*
 * Runs the four grid shifts on known pictures and checks the resulting cell states, the cells
 * repainted and the mouse calls made. A table gives sparse cells before and after a shift;
 * display_grid is filled from it, the screen is covered with a colour no cell uses, and whatever
 * differs afterwards was drawn by the shift. Expected and actual results both become text through
 * grid_text and describe, so a failure prints a readable picture. The order matters: fill the
 * grid, cover the screen, clear the mouse log, then shift. A second test checks that shifts undo
 * each other, a third that repainting follows cell state rather than pixels.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/grid.h"
#include "machine_fixture.h"

namespace {

// A cell written sparsely as column, row and state. The grids are indexed [x][y], column first.
struct placed_cell {
    int x;
    int y;
    cell_state state;
};

// The picture is borrowed, not owned: it points at one of the shared picture constants, which
// outlive the table.
struct repaint {
    int x;
    int y;
    const std::string* picture;
};

// One row of the shift table. The repainted list must run by y and then by x, because it is
// compared element by element with drawn_cells, which scans in that order.
struct shift_case {
    const char* name;
    void (*shift)();
    std::vector<placed_cell> before;
    std::vector<placed_cell> after;  // every other cell transparent
    std::vector<repaint> repainted;  // in row order
};

std::vector<placed_cell> full_column(int x, cell_state state)
{
    std::vector<placed_cell> cells;
    for (int y = 0; y < GRID_SIZE; ++y)
        cells.push_back({x, y, state});
    return cells;
}

std::vector<placed_cell> full_row(int y, cell_state state)
{
    std::vector<placed_cell> cells;
    for (int x = 0; x < GRID_SIZE; ++x)
        cells.push_back({x, y, state});
    return cells;
}

// Turns the column-first grid into lines of text, so y is the outer loop here. A cell that is
// neither transparent nor cursor shows as '#', which in these tests means mask.
std::string grid_text(const cell_state (&grid)[GRID_SIZE][GRID_SIZE])
{
    std::string text;
    for (int y = 0; y < GRID_SIZE; ++y) {
        for (int x = 0; x < GRID_SIZE; ++x)
            text += grid[x][y] == CELL_TRANSPARENT ? '.' : grid[x][y] == CELL_CURSOR ? 'O' : '#';
        text += '\n';
    }
    return text;
}

std::string grid_text(const std::vector<placed_cell>& cells)
{
    // Empty braces set the cells to the enumerator with value 0, so unlisted cells count as
    // transparent only while CELL_TRANSPARENT is that value. If a cell is listed twice, the later
    // entry wins.
    cell_state grid[GRID_SIZE][GRID_SIZE] = {};
    for (const placed_cell& cell : cells)
        grid[cell.x][cell.y] = cell.state;
    return grid_text(grid);
}

// Finds a picture by comparing its pixels, not its address, so cells read back from the screen get
// the same name as the constants. Returns null when the pixels match none of them.
const char* picture_name(const std::string& rows)
{
    static const std::vector<std::pair<const char*, const std::string*>> known = {
        {"raised 7", &RAISED_7},         {"raised 15", &RAISED_F},
        {"raised 8", &RAISED_8},         {"sunken 7", &SUNKEN_7},
        {"sunken 15", &SUNKEN_F},        {"sunken 8", &SUNKEN_8},
        {"alt raised 0", &ALT_RAISED_0}, {"alt raised 4", &ALT_RAISED_4},
        {"alt raised 7", &ALT_RAISED_7},
    };
    for (const auto& [name, picture] : known)
        if (*picture == rows)
            return name;
    return nullptr;
}

// GCC 12 at -O3 reports -Wrestrict inside std::string's operator+ here (GCC
// bug 105329, a false positive of the inlined memcpy); the code is sound.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ == 12
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
// The expected RAISED_7 at column 0, row 5 becomes "(0,5) raised 7", and so does a screen cell
// with those pixels. An unknown picture is spelled out pixel by pixel, so a mismatch can be seen
// in the failure message.
std::string describe(int x, int y, const std::string& rows)
{
    const char* name = picture_name(rows);
    return "(" + std::to_string(x) + "," + std::to_string(y) + ") " +
           (name != nullptr ? std::string(name) : "unexpected pixels:\n" + rows);
}
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ == 12
#pragma GCC diagnostic pop
#endif

// A dialog-like window whose client area starts at (304, 126), current while
// a shift runs, as the editor dialog is inside its poll.
class GridTest : public machine_test {
protected:
    window_rec window{};

    void SetUp() override
    {
        machine_test::SetUp();
        window.client_left = CLIENT_LEFT;
        window.client_top = CLIENT_TOP;
        window.client_width = 175;
        window.client_height = 238;
        // The window is a member of the fixture, so this pointer is good only while the test
        // object lives.
        current_window = &window;
    }

    // Covers the grid with device colour 3, which no cell uses, so that every
    // cell drawn afterwards shows.
    static void cover_grid()
    {
        set_fill_style(FILL_SOLID, 3);
        // Cells lie 11 pixels apart, so sixteen of them take 176 pixels, 0 to 175 with both
        // corners included.
        bar(CLIENT_LEFT, CLIENT_TOP, CLIENT_LEFT + 175, CLIENT_TOP + 175);
    }

    // The cells whose pixels are no longer all colour 3, row by row.
    static std::vector<std::string> drawn_cells()
    {
        // One differing pixel is enough to count a cell as drawn, so partial repaints are caught
        // too.
        const std::string untouched = cell_picture("33333333333", "33333333333", "33333333333");
        std::vector<std::string> drawn;
        for (int y = 0; y < GRID_SIZE; ++y)
            for (int x = 0; x < GRID_SIZE; ++x)
                if (cell_on_screen(x, y) != untouched)
                    drawn.push_back(describe(x, y, cell_on_screen(x, y)));
        return drawn;
    }
};

TEST_F(GridTest, ShiftsMoveThePictureAndRepaintExactlyTheChangedCells)
{
    // Only cells whose state changes belong in the last list. With cursors at columns 5 and 6
    // moved right, column 6 holds a cursor before and after, so just 5 and 7 are repainted. A full
    // row or column, or a blank picture, therefore expects no repaint at all.
    const std::vector<shift_case> cases = {
        {"left wraps column 0 to 15", shift_left, {{0, 5, CELL_CURSOR}}, {{15, 5, CELL_CURSOR}},
         {{0, 5, &RAISED_7}, {15, 5, &RAISED_F}}},
        {"right wraps column 15 to 0, mask moves one right", shift_right,
         {{15, 2, CELL_CURSOR}, {3, 3, CELL_MASK}},
         {{0, 2, CELL_CURSOR}, {4, 3, CELL_MASK}},
         {{0, 2, &RAISED_F}, {15, 2, &RAISED_7}, {3, 3, &RAISED_7}, {4, 3, &RAISED_8}}},
        {"up wraps row 0 to 15", shift_up, {{7, 0, CELL_MASK}}, {{7, 15, CELL_MASK}},
         {{7, 0, &RAISED_7}, {7, 15, &RAISED_8}}},
        {"down wraps row 15 to 0", shift_down, {{9, 15, CELL_CURSOR}}, {{9, 0, CELL_CURSOR}},
         {{9, 0, &RAISED_F}, {9, 15, &RAISED_7}}},
        {"right over a neighbour of the same state", shift_right,
         {{5, 5, CELL_CURSOR}, {6, 5, CELL_CURSOR}},
         {{6, 5, CELL_CURSOR}, {7, 5, CELL_CURSOR}},
         {{5, 5, &RAISED_7}, {7, 5, &RAISED_F}}},
        {"down turns a cursor and a mask into each other", shift_down,
         {{2, 8, CELL_CURSOR}, {2, 9, CELL_MASK}},
         {{2, 9, CELL_CURSOR}, {2, 10, CELL_MASK}},
         {{2, 8, &RAISED_7}, {2, 9, &RAISED_F}, {2, 10, &RAISED_8}}},
        {"up on a full column", shift_up, full_column(4, CELL_CURSOR), full_column(4, CELL_CURSOR), {}},
        {"down on a full column", shift_down, full_column(11, CELL_MASK), full_column(11, CELL_MASK), {}},
        {"left on a full row", shift_left, full_row(8, CELL_MASK), full_row(8, CELL_MASK), {}},
        {"right on a full row", shift_right, full_row(0, CELL_CURSOR), full_row(0, CELL_CURSOR), {}},
        {"left on the blank picture", shift_left, {}, {}, {}},
        {"right on the blank picture", shift_right, {}, {}, {}},
        {"up on the blank picture", shift_up, {}, {}, {}},
        {"down on the blank picture", shift_down, {}, {}, {}},
    };
    for (const shift_case& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs once for the whole table, so the previous case's cells must be wiped here.
        for (auto& column : display_grid)
            for (auto& cell : column)
                cell = CELL_TRANSPARENT;
        for (const placed_cell& cell : c.before)
            display_grid[cell.x][cell.y] = cell.state;
        cover_grid();
        // Cleared last, so the log compared below holds only what the shift itself asked of the
        // driver.
        mouse_driver_log_clear();

        c.shift();

        EXPECT_EQ(grid_text(display_grid), grid_text(c.after));
        EXPECT_EQ(grid_text(work_grid), grid_text(display_grid));
        std::vector<std::string> expected;
        for (const repaint& r : c.repainted)
            expected.push_back(describe(r.x, r.y, *r.picture));
        EXPECT_EQ(drawn_cells(), expected);
        // Service 2 hides the pointer and 1 shows it, so the exact list also fixes that the hide
        // comes first. It holds for blank pictures too, where nothing is repainted.
        EXPECT_EQ(mouse_driver_services(), (std::vector<int>{3, 9, 2, 3, 9, 1}))
            << "the pointer is hidden and shown once per shift";
        // The pointer starts hidden at -1; one hide and one show go to -2 and back, so any other
        // result means an unbalanced pair.
        EXPECT_EQ(mouse_driver_visibility(), -1);
    }
}

TEST_F(GridTest, AShiftAndItsOppositeOrSixteenAlikeGiveBackThePicture)
{
    // Runs first as often as first_count says, then the second shift once unless it is null.
    struct round_trip {
        const char* name;
        void (*first)();
        void (*then)();
        int first_count;
    };
    const std::vector<round_trip> cases = {
        {"left then right", shift_left, shift_right, 1},
        {"right then left", shift_right, shift_left, 1},
        {"up then down", shift_up, shift_down, 1},
        {"down then up", shift_down, shift_up, 1},
        {"sixteen left", shift_left, nullptr, 16},
        {"sixteen right", shift_right, nullptr, 16},
        {"sixteen up", shift_up, nullptr, 16},
        {"sixteen down", shift_down, nullptr, 16},
    };
    for (const round_trip& c : cases) {
        SCOPED_TRACE(c.name);
        // A fixed pattern of all three states that one step visibly changes: (0,0) gives 0, (1,0)
        // gives 7 % 3 = 1 and (1,1) gives 11 % 3 = 2.
        for (int x = 0; x < GRID_SIZE; ++x)
            for (int y = 0; y < GRID_SIZE; ++y)
                display_grid[x][y] = static_cast<cell_state>((x * 7 + y * y * 3 + x * y) % 3);
        const std::string before = grid_text(display_grid);
        for (int i = 0; i < c.first_count; ++i) {
            c.first();
            // Without this check a shift that did nothing would pass. It looks after the first
            // step only, since the sixteenth brings the picture home.
            if (i == 0) {
                EXPECT_NE(grid_text(display_grid), before) << "the picture did move";
            }
        }
        if (c.then != nullptr)
            c.then();
        EXPECT_EQ(grid_text(display_grid), before);
    }
}

TEST_F(GridTest, APaintedMaskCellMovedOntoANonMaskCellIsDrawnInColour8)
{
    colour_scheme = 1;
    cover_grid();
    // Cells (2,2) and (3,2) begin at client x 22 and 33, 11 pixels a cell. After the shift (3,2)
    // receives a mask where a mask was, so its colour 4 face must survive, while (2,2) and (4,2)
    // change state and are redrawn.
    display_grid[2][2] = CELL_MASK;
    display_grid[3][2] = CELL_MASK;
    // As the editor leaves two cells painted as mask pixels, after release.
    draw_client_bevel_box(22, 22, 10, 10, 4, RAISED);
    draw_client_bevel_box(33, 22, 10, 10, 4, RAISED);

    shift_right();

    EXPECT_EQ(cell_on_screen(2, 2), ALT_RAISED_0) << "emptied cell, face colour 7";
    EXPECT_EQ(cell_on_screen(3, 2), ALT_RAISED_4) << "mask onto mask: not repainted";
    EXPECT_EQ(cell_on_screen(4, 2), ALT_RAISED_7) << "mask onto transparent: colour 8";
}

}  // namespace
