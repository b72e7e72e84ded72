/*
 * Plays queued input into the cursor editor's dialog and checks the grid, the screen pixels and
 * the mouse driver's log afterwards. A test queues its whole script with click, press, move and
 * release before it starts the dialog, since nothing can be added while the editor loop runs.
 * Tests that look at the open dialog pass run_and_capture as the routine to run; it copies the
 * window, its controls and the pixels into the global captured before the dialog is taken down.
 * The others call open_editor_dialog and check what it leaves behind. Table tests call
 * start_machine before a case so that no grid cell, input or capture carries over.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "machine/console.h"
#include "editor/editor.h"
#include "editor/export.h"
#include "editor/grid.h"
#include "input.h"
#include "input_script.h"
#include "machine_fixture.h"
#include "toolkit/control.h"

namespace {

// Reads each held state needs to be seen by a poll: a pass that toggles a
// cell makes a handful of reads besides the poll's own.
constexpr int HOLD = 12;
constexpr int KEY_ESC = 27;
// Reads that the build of the dialog may take before a script starts.
constexpr int LEAD_IN = 100;

// What the dialog looked like just before it was taken down.
struct dialog_capture {
    video_memory screen{};
    window_rec window{};
    // Copies in list order, so a position here is the position in the dialog's list. The next
    // pointers inside still refer to the original records; walk the vector, not the pointers.
    std::vector<control_rec> controls;
    std::vector<int> build_services;  // driver services from editor_run's start to its return
    // Stays -1 until run_and_capture stores the real lock, so a test that expects 0 fails if the
    // routine never ran.
    std::int16_t lock_after = -1;
};
// run_and_capture takes no argument and returns nothing, so this global is its way to hand results
// to the test. start_machine empties it.
dialog_capture captured;

// Runs the real editor loop, then records the dialog while it is still on screen. The driver log
// and the lock are taken straight after editor_run, because the pointer_show calls further down
// could add entries of their own.
void run_and_capture()
{
    mouse_driver_log_clear();
    editor_run();
    captured.build_services = mouse_driver_services();
    captured.lock_after = pointer_lock;
    // The pointer is hidden while the screen is copied, so its image can't end up in the compared
    // pixels. This matters for scripts that end with the pointer still over a cell.
    pointer_show(0);
    captured.screen = video();
    pointer_show(1);
    captured.window = *current_window;
    captured.controls.clear();
    for (control_rec* control = current_window->controls; control != nullptr; control = control->next)
        captured.controls.push_back(*control);
}

// The pixels of the captured screen from (left, top) to (right, bottom).
std::string captured_rows(int left, int top, int right, int bottom)
{
    return test_support::memory_rows(captured.screen, left, top, right, bottom);
}

// Cells sit 11 pixels apart and both corners are included, so this returns 11 rows of 11 pixels,
// edges and all. Cell (3,4) starts at CLIENT_LEFT + 33, CLIENT_TOP + 44.
std::string captured_cell(int column, int row)
{
    const int left = CLIENT_LEFT + 11 * column;
    const int top = CLIENT_TOP + 11 * row;
    return captured_rows(left, top, left + 10, top + 10);
}

struct point {
    int x;
    int y;
};

// Offset 5 is the middle of the 11 pixels numbered 0 to 10, well inside the part of the cell that
// responds.
point cell_centre(int column, int row) { return {CLIENT_LEFT + 11 * column + 5, CLIENT_TOP + 11 * row + 5}; }

// Button centres are the layout offsets plus half the size, rounded down: the mask button at 0,176
// is 87 by 20, giving 43 and 186, and the cursor button at 88 gives 88 + 43 = 131. If the layout
// table in the first test changes, these must change with it.
constexpr point MASK_BUTTON = {CLIENT_LEFT + 43, CLIENT_TOP + 186};
constexpr point CURSOR_BUTTON = {CLIENT_LEFT + 131, CLIENT_TOP + 186};
constexpr point LEFT_BUTTON = {CLIENT_LEFT + 21, CLIENT_TOP + 207};
constexpr point RIGHT_BUTTON = {CLIENT_LEFT + 65, CLIENT_TOP + 207};
constexpr point UP_BUTTON = {CLIENT_LEFT + 109, CLIENT_TOP + 207};
constexpr point DOWN_BUTTON = {CLIENT_LEFT + 153, CLIENT_TOP + 207};
constexpr point CLOSE_BOX = {312, 112};
constexpr point SAVE_BUTTON = {CLIENT_LEFT + 87, CLIENT_TOP + 228};

// Queues the button going down at p and then enough mouse reads in that state for the editor to
// see it. Without the hold, the next event could replace the state before a poll came round.
void press(point p, int hold = HOLD)
{
    input_push_buttons(1, p.x, p.y);
    input_push_hold(hold);
}

void release(point p, int hold = HOLD)
{
    input_push_buttons(0, p.x, p.y);
    input_push_hold(hold);
}

// Changes the position and leaves the buttons as they were, so after press it is a drag. A hold of
// 0 queues the bare move, for a point that the pointer merely passes through.
void move(point p, int hold = HOLD)
{
    input_push_move(p.x, p.y);
    if (hold > 0)
        input_push_hold(hold);
}

void click(point p)
{
    press(p);
    release(p);
}

// The pointer goes back out of the dialog, then Esc ends the editor.
void finish()
{
    input_push_move(PARK_X, PARK_Y);
    input_push_key(KEY_ESC);
}

// Writes the grid as 16 lines from the top row down. display_grid is indexed column first, so x is
// the inner loop here although it is the first index.
std::string grid_text()
{
    std::string text;
    for (int y = 0; y < GRID_SIZE; ++y) {
        for (int x = 0; x < GRID_SIZE; ++x)
            text += display_grid[x][y] == CELL_TRANSPARENT ? '.' : display_grid[x][y] == CELL_CURSOR ? 'O' : '#';
        text += '\n';
    }
    return text;
}

// The grid text with the given cells set.
std::string grid_with(const std::vector<std::pair<point, char>>& cells)
{
    std::string text;
    for (int y = 0; y < GRID_SIZE; ++y)
        text += std::string(GRID_SIZE, '.') + '\n';
    // A text row is 16 marks and a line feed, 17 characters, so cell (3,4) is at 4 * 17 + 3 = 71.
    // A cell listed twice keeps its last mark.
    for (const auto& [cell, mark] : cells)
        text[cell.y * (GRID_SIZE + 1) + cell.x] = mark;
    return text;
}

// The machine as the shell leaves it for the editor: pointer shown, parked
// outside the dialog, lock clear.
class EditorTest : public machine_test {
protected:
    void SetUp() override { start_machine(); }

    // Called again by a table test before each of its cases. The script that
    // follows starts once the dialog is built.
    void start_machine()
    {
        // SetUp also comes through here, so the base TearDown runs once before any base SetUp and
        // has to cope with that. Anything a case changes itself, such as a grid cell or the colour
        // scheme, must be set after this call.
        machine_test::TearDown();
        machine_test::SetUp();
        pointer_show(1);
        captured = dialog_capture{};
        input_push_hold(LEAD_IN);
    }

    // For scripts queued after start_machine's lead-in. Tests that need Esc waiting from the very
    // first pass reset the input and call run_editor_dialog themselves.
    static void run_captured() { run_editor_dialog(run_and_capture); }
};

TEST_F(EditorTest, BuildsTheDialogWithItsControlsInListOrder)
{
    // Drops the lead-in hold, so the Esc is already waiting at the loop's first look at the
    // keyboard and the editor ends without polling the mouse.
    input_reset();
    input_push_key(KEY_ESC);
    run_editor_dialog(run_and_capture);

    // "カーソル編集表示"
    EXPECT_STREQ(captured.window.title, "\x83\x4a\x81\x5b\x83\x5c\x83\x8b\x95\xd2\x8f\x57\x95\x5c\x8e\xa6");
    EXPECT_EQ(captured.window.title_colour, 5);
    EXPECT_EQ(captured.window.left, 300);
    EXPECT_EQ(captured.window.top, 100);
    EXPECT_EQ(captured.window.width, 183);
    EXPECT_EQ(captured.window.height, 268);
    EXPECT_EQ(captured.window.client_left, CLIENT_LEFT);
    EXPECT_EQ(captured.window.client_top, CLIENT_TOP);

    // Eight buttons come first, then 16 * 16 cells: 8 + 256 = 264.
    ASSERT_EQ(captured.controls.size(), 264u);
    struct expected_button {
        const char* name;
        int x, y, width, height;
        action_routine action;
    };
    const expected_button buttons[] = {
        {"close box", 305 - CLIENT_LEFT, 105 - CLIENT_TOP, 15, 15, no_action},
        {"mask", 0, 176, 87, 20, no_action},
        {"cursor", 88, 176, 87, 20, no_action},
        {"left", 0, 197, 43, 20, shift_left},
        {"right", 44, 197, 43, 20, shift_right},
        {"up", 88, 197, 43, 20, shift_up},
        {"down", 132, 197, 43, 20, shift_down},
        {"save", 0, 218, 175, 20, save_as_c_source},
    };
    for (int position = 0; position < 8; ++position) {
        const expected_button& b = buttons[position];
        const control_rec& c = captured.controls[position];
        SCOPED_TRACE(b.name);
        EXPECT_EQ(c.left, CLIENT_LEFT + b.x);
        EXPECT_EQ(c.top, CLIENT_TOP + b.y);
        EXPECT_EQ(c.right, CLIENT_LEFT + b.x + b.width);
        EXPECT_EQ(c.bottom, CLIENT_TOP + b.y + b.height);
        EXPECT_EQ(c.action, b.action);
    }
    for (int row = 0; row < GRID_SIZE; ++row) {
        for (int column = 0; column < GRID_SIZE; ++column) {
            SCOPED_TRACE("cell " + std::to_string(column) + "," + std::to_string(row));
            // Cells follow the buttons row by row, so cell (3,4) is at 8 + 16 * 4 + 3 = 75. Code
            // that turns a control's position back into a cell depends on this order.
            const control_rec& c = captured.controls[8 + 16 * row + column];
            EXPECT_EQ(c.left, CLIENT_LEFT + 11 * column);
            EXPECT_EQ(c.top, CLIENT_TOP + 11 * row);
            EXPECT_EQ(c.right, c.left + 10);
            EXPECT_EQ(c.bottom, c.top + 10);
            EXPECT_EQ(c.action, no_action);
            EXPECT_EQ(c.pressed, 0);
            EXPECT_EQ(captured_cell(column, row), RAISED_7);
        }
    }
    for (const control_rec& c : captured.controls) {
        EXPECT_EQ(c.colour, 7);
        EXPECT_EQ(c.style, STYLE_BEVELLED);
    }
    // These are mouse driver services in call order: 2 hides the pointer, 1 shows it again and 3
    // reads the mouse. One hide and one show means the whole dialog is drawn under a single hide,
    // not one for each control.
    EXPECT_EQ(captured.build_services, (std::vector<int>{3, 9, 2, 3, 9, 1}))
        << "built with the pointer hidden once and the lock set; Esc before the first poll";
    EXPECT_EQ(captured.lock_after, 0);
}

TEST_F(EditorTest, TheButtonsCarryTheirLabels)
{
    input_reset();
    input_push_key(KEY_ESC);
    run_editor_dialog(run_and_capture);
    struct labelled {
        const char* name;
        const char* label;
        int x, y, width;
    };
    const labelled buttons[] = {
        {"mask", "\x83\x7d\x83\x58\x83\x4e", 0, 176, 87},
        {"cursor", "\x83\x4a\x81\x5b\x83\x5c\x83\x8b", 88, 176, 87},
        {"left arrow", "\x81\xa9", 0, 197, 43},
        {"right arrow", "\x81\xa8", 44, 197, 43},
        {"up arrow", "\x81\xaa", 88, 197, 43},
        {"down arrow", "\x81\xab", 132, 197, 43},
        {"save", "\x95\xdb\x91\xb6", 0, 218, 175},
    };
    for (const labelled& b : buttons) {
        // The reference face goes on the live screen after the dialog has ended, while the
        // button's pixels come from the capture, so the two can't overlap. Both areas include
        // their right and bottom lines, width + 1 by 21 pixels.
        SCOPED_TRACE(b.name);
        // The same face drawn on its own elsewhere: the label is all that can differ.
        draw_control_face(10, 30, static_cast<std::int16_t>(b.width), 20, 7, RAISED, b.label, STYLE_BEVELLED);
        const int left = CLIENT_LEFT + b.x;
        const int top = CLIENT_TOP + b.y;
        EXPECT_EQ(captured_rows(left, top, left + b.width, top + 20), screen_rows(10, 30, 10 + b.width, 50));
    }
}

TEST_F(EditorTest, TheSaveButtonWritesThePicture)
{
    // The save goes to a fixed name in the current directory, so the test works in a temporary one
    // and returns at the end.
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    char directory[] = "/tmp/pointsmith-editor-XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    ASSERT_EQ(chdir(directory), 0);

    click(cell_centre(0, 0));
    click(SAVE_BUTTON);
    finish();
    run_captured();

    std::ifstream in("ptr_shp.c", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str().size(), 1184u);
    // A cursor cell at (0,0) is the leftmost column, bit 15: it is cleared in the mask row
    // (0x7fff) and set in the cursor row (0x8000).
    EXPECT_NE(text.str().find("\t0x7fff,\t\t\t/* 0111111111111111 */\r\n"), std::string::npos);
    EXPECT_NE(text.str().find("\t0x8000,\t\t\t/* 1000000000000000 */\r\n"), std::string::npos);
    std::remove("ptr_shp.c");
    ASSERT_EQ(chdir(cwd), 0);
    rmdir(directory);
}

TEST_F(EditorTest, TheArrowAndSaveButtonsLeaveTheGridToTheirActions)
{
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    char directory[] = "/tmp/pointsmith-editor-XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    ASSERT_EQ(chdir(directory), 0);

    struct button_case {
        const char* name;
        point button;
    };
    const button_case cases[] = {
        {"left", LEFT_BUTTON}, {"right", RIGHT_BUTTON}, {"up", UP_BUTTON},
        {"down", DOWN_BUTTON}, {"save", SAVE_BUTTON},
    };
    // Left of the grid's top row: the background, then the window's light
    // edge, two face pixels and the well's dark edge.
    std::string left_of_row_0;
    for (int y = 0; y < 11; ++y)
        left_of_row_0 += std::string(51, '0') + "f778\n";
    for (const button_case& c : cases) {
        SCOPED_TRACE(c.name);
        start_machine();
        click(c.button);
        finish();
        run_captured();
        EXPECT_EQ(grid_text(), grid_with({})) << "a blank picture stays blank";
        // The strip starts at 304 - 5 * 11 = 249. The arrow and save buttons hold list positions 3
        // to 7, and if the loop took them for cells by subtracting 8 it would paint columns -5 to
        // -1 of row 0, exactly here. The expected row is 51 background pixels (249 to 299) and the
        // window's first four (300 to 303).
        EXPECT_EQ(captured_rows(249, CLIENT_TOP, 303, CLIENT_TOP + 10), left_of_row_0);
        for (int row = 0; row < GRID_SIZE; ++row)
            for (int column = 0; column < GRID_SIZE; ++column)
                EXPECT_EQ(captured_cell(column, row), RAISED_7) << "cell " << column << "," << row;
    }
    std::remove("ptr_shp.c");
    ASSERT_EQ(chdir(cwd), 0);
    rmdir(directory);
}

TEST_F(EditorTest, AClickOnATransparentCellInCursorModePaintsItSunkenThenRaised)
{
    // No release is queued: Esc arrives with the button still down, so the capture shows the cell
    // in its held state. The second half adds the release to see the edges change back.
    press(cell_centre(3, 4));
    input_push_key(KEY_ESC);
    run_captured();
    EXPECT_EQ(grid_text(), grid_with({{{3, 4}, 'O'}}));
    EXPECT_EQ(captured_cell(3, 4), SUNKEN_F) << "held down";
    EXPECT_EQ(captured_cell(2, 4), RAISED_7);

    start_machine();
    click(cell_centre(3, 4));
    finish();
    run_captured();
    EXPECT_EQ(grid_text(), grid_with({{{3, 4}, 'O'}}));
    EXPECT_EQ(captured_cell(3, 4), RAISED_F) << "released: raised edges, the fill stays";
}

TEST_F(EditorTest, TogglingFollowsThePaintMode)
{
    struct toggle_case {
        const char* name;
        bool mask_mode;
        cell_state before;
        char after;
        const std::string* picture;
    };
    // A cell already in the state that the mode paints becomes transparent; one in either other
    // state takes the mode's state. So a mask cell clicked in cursor mode turns into a cursor cell
    // in one click, without passing through transparent.
    const toggle_case cases[] = {
        {"cursor mode, transparent", false, CELL_TRANSPARENT, 'O', &RAISED_F},
        {"cursor mode, cursor", false, CELL_CURSOR, '.', &RAISED_7},
        {"cursor mode, mask", false, CELL_MASK, 'O', &RAISED_F},
        {"mask mode, transparent", true, CELL_TRANSPARENT, '#', &RAISED_8},
        {"mask mode, cursor", true, CELL_CURSOR, '#', &RAISED_8},
        {"mask mode, mask", true, CELL_MASK, '.', &RAISED_7},
    };
    for (const toggle_case& c : cases) {
        SCOPED_TRACE(c.name);
        start_machine();
        // Set before the dialog opens, so the case also needs the editor to start from the
        // existing picture instead of clearing it.
        display_grid[6][9] = c.before;
        if (c.mask_mode)
            click(MASK_BUTTON);
        click(cell_centre(6, 9));
        finish();
        run_captured();
        EXPECT_EQ(grid_text(), grid_with({{{6, 9}, c.after}}));
        EXPECT_EQ(captured_cell(6, 9), *c.picture);
    }
}

TEST_F(EditorTest, ACellTogglesOncePerEntryOfTheHeldButton)
{
    struct script_case {
        const char* name;
        // A plain function pointer, so the lambdas can't capture anything. It is called after
        // start_machine, which puts its events behind the lead-in.
        void (*script)();
        std::string expected;
    };
    const script_case cases[] = {
        {"held still for long", [] {
             press(cell_centre(8, 8), 200);
             release(cell_centre(8, 8));
         }, grid_with({{{8, 8}, 'O'}})},
        {"pressed again after a release", [] {
             click(cell_centre(8, 8));
             click(cell_centre(8, 8));
         }, grid_with({})},
        {"out onto the edge ring and back while held", [] {
             press(cell_centre(8, 8));
             // 88 is 8 * 11, the left edge column of cell (8,8), and 93 is the middle of its
             // height. Touching the edge counts as leaving the cell, so the return toggles it a
             // second time and it ends transparent.
             move({CLIENT_LEFT + 88, CLIENT_TOP + 93});
             move(cell_centre(8, 8));
             release(cell_centre(8, 8));
         }, grid_with({})},
        {"a drag enters every cell it is seen in, also one crossed with no hold", [] {
             // Cell (1,0) is entered twice and ends transparent, while (0,0), (2,0) and (3,0) are
             // entered once and stay painted. (2,0) has no hold, so the editor must notice it on a
             // single reading.
             press(cell_centre(0, 0));
             move(cell_centre(1, 0));
             move(cell_centre(2, 0), 0);
             move(cell_centre(3, 0));
             move(cell_centre(1, 0));
             release(cell_centre(1, 0));
         }, grid_with({{{0, 0}, 'O'}, {{2, 0}, 'O'}, {{3, 0}, 'O'}})},
        {"a drag from the background into the grid", [] {
             press({200, 300});
             move(cell_centre(5, 5));
             move(cell_centre(5, 6));
             release(cell_centre(5, 6));
         }, grid_with({{{5, 5}, 'O'}, {{5, 6}, 'O'}})},
        {"a drag onto an arrow button rotates once", [] {
             // The press paints (0,0), then the held button slides onto the arrow and moves the
             // picture to (1,0). A button therefore reacts to being entered with the mouse button
             // down, not just to a press that begins on it.
             press(cell_centre(0, 0));
             move(RIGHT_BUTTON, 60);
             release(RIGHT_BUTTON);
         }, grid_with({{{1, 0}, 'O'}})},
    };
    for (const script_case& c : cases) {
        SCOPED_TRACE(c.name);
        start_machine();
        c.script();
        finish();
        run_captured();
        EXPECT_EQ(grid_text(), c.expected);
    }
}

TEST_F(EditorTest, OnlyTheNineByNineInteriorOfACellResponds)
{
    struct spot_case {
        int x, y;
        const char* expected_cell;  // "none" or "column,row"
    };
    // Cell (0,0) covers x 304 to 314 and y 126 to 136, and its interior is 305 to 313 by 127 to
    // 135. The first four spots are the interior's corners. The rest step onto the edges and over
    // into the neighbours: x 314 and 315 are the touching edges of two cells, and 316 is the first
    // pixel of (1,0) that responds.
    const spot_case cases[] = {
        {305, 127, "0,0"}, {313, 135, "0,0"}, {313, 127, "0,0"}, {305, 135, "0,0"},
        {304, 130, "none"}, {314, 130, "none"}, {309, 126, "none"}, {309, 136, "none"},
        {315, 130, "none"}, {316, 130, "1,0"}, {309, 137, "none"}, {309, 138, "0,1"},
    };
    for (const spot_case& c : cases) {
        SCOPED_TRACE("at " + std::to_string(c.x) + "," + std::to_string(c.y));
        start_machine();
        click({c.x, c.y});
        finish();
        run_captured();
        std::string toggled = "none";
        for (int x = 0; x < GRID_SIZE; ++x)
            for (int y = 0; y < GRID_SIZE; ++y)
                if (display_grid[x][y] != CELL_TRANSPARENT)
                    toggled = std::to_string(x) + "," + std::to_string(y);
        EXPECT_EQ(toggled, c.expected_cell);
    }
}

TEST_F(EditorTest, PressingTheModeInForceChangesNothing)
{
    // A run with no clicks gives the reference picture. The area reaches down to 218 + 20 = 238,
    // the bottom of the save button, so both mode buttons are inside it.
    finish();
    run_captured();
    const std::string untouched = captured_rows(CLIENT_LEFT, CLIENT_TOP, CLIENT_LEFT + 175, CLIENT_TOP + 238);

    start_machine();
    click(CURSOR_BUTTON);
    finish();
    run_captured();
    EXPECT_EQ(grid_text(), grid_with({}));
    EXPECT_EQ(captured_rows(CLIENT_LEFT, CLIENT_TOP, CLIENT_LEFT + 175, CLIENT_TOP + 238), untouched);

    start_machine();
    // Mask is pressed twice on purpose: if a press switched to the other mode instead of selecting
    // its own, the second would return to cursor mode and (2,3) would come out as 'O'.
    click(MASK_BUTTON);
    click(MASK_BUTTON);
    click(cell_centre(2, 3));
    click(CURSOR_BUTTON);
    click(cell_centre(4, 3));
    finish();
    run_captured();
    EXPECT_EQ(grid_text(), grid_with({{{2, 3}, '#'}, {{4, 3}, 'O'}}));
}

TEST_F(EditorTest, AnArrowButtonRotatesOncePerPressHoweverLongItIsHeld)
{
    struct arrow_case {
        const char* name;
        point button;
        point moved_to;
    };
    const arrow_case cases[] = {
        {"left", LEFT_BUTTON, {6, 7}},
        {"right", RIGHT_BUTTON, {8, 7}},
        {"up", UP_BUTTON, {7, 6}},
        {"down", DOWN_BUTTON, {7, 8}},
    };
    for (const arrow_case& c : cases) {
        SCOPED_TRACE(c.name);
        start_machine();
        click(cell_centre(7, 7));
        // 300 reads cover many passes of the loop, so an arrow that repeated while held would
        // carry the cell well past its neighbour.
        press(c.button, 300);
        release(c.button);
        finish();
        run_captured();
        EXPECT_EQ(grid_text(), grid_with({{c.moved_to, 'O'}}));
        EXPECT_EQ(captured_cell(7, 7), RAISED_7);
        EXPECT_EQ(captured_cell(c.moved_to.x, c.moved_to.y), RAISED_F);
    }
}

TEST_F(EditorTest, UnderTheAlternativeSchemePaintedAndRotatedMasksDiffer)
{
    colour_scheme = 1;
    click(MASK_BUTTON);
    click(cell_centre(2, 2));
    click(RIGHT_BUTTON);
    // Painted after the rotation, so that this cell keeps the look of a painted one while the
    // earlier cell shows how a rotation redraws a mask cell.
    click(cell_centre(5, 5));
    finish();
    run_captured();
    EXPECT_EQ(grid_text(), grid_with({{{3, 2}, '#'}, {{5, 5}, '#'}}));
    EXPECT_EQ(captured_cell(2, 2), ALT_RAISED_0);
    EXPECT_EQ(captured_cell(3, 2), ALT_RAISED_7) << "rotated mask cell, logical 8";
    EXPECT_EQ(captured_cell(5, 5), ALT_RAISED_4) << "painted mask cell, logical 4";
}

TEST_F(EditorTest, TheCloseBoxEndsTheEditorOnPress)
{
    // The hold is far longer than the loop needs to react, so an editor that waited for the
    // release would use it up and the checks below would fail.
    press(CLOSE_BOX, 1000);
    release(CLOSE_BOX);
    finish();
    open_editor_dialog();
    EXPECT_EQ(mouse_driver_buttons() & 1, 1) << "ended while the button is still down";
    EXPECT_TRUE(input_pending()) << "the release and the Esc are still to come";
}

TEST_F(EditorTest, OnlyTheDialogsControlsRespondWhileItRuns)
{
    make_window_list_empty();
    window_rec* strip = create_window(0, 0, 639, 25, 9, "Pointsmith Ver 0.00 by Tarnwell");
    // The strip's corner is at 0,0, and in the dialog the box's centre is 12 pixels in from the
    // corner (312 - 300, 112 - 100), so the same offset hits the strip's close box.
    const point strip_close_box = {12, 12};
    const std::string strip_before = screen_rows(0, 0, 639, 25);

    press(strip_close_box);
    release(strip_close_box);
    click(cell_centre(3, 2));
    finish();
    open_editor_dialog();

    EXPECT_EQ(grid_text(), grid_with({{{3, 2}, 'O'}})) << "the strip's close box did not end the editor";
    EXPECT_EQ(strip->controls->pressed, 0) << "the strip's controls are not polled";
    EXPECT_EQ(screen_rows(0, 0, 639, 25), strip_before) << "nor redrawn";
    EXPECT_EQ(current_window, strip);

    // The controls go first because their address is held in the strip, which can't be read once
    // it is freed. current_window is cleared last so that it doesn't keep pointing at the freed
    // record.
    heap_free(strip->controls);
    heap_free(strip);
    current_window = nullptr;
    make_window_list_empty();
}

TEST_F(EditorTest, OneCharacterIsReadPerPassAndOnly27Ends)
{
    struct key_case {
        const char* name;
        std::vector<int> keys;
        int polls;
        int left_over;  // the character still waiting afterwards, or -1
    };
    // A pass reads the keyboard before the mouse, so each character ahead of the 27 costs one poll
    // and the 27 itself costs none. An extended key arrives as two characters, 0 and its code, and
    // takes two passes. In {0, 27, 'x'} the code 27 ends the editor like a real Esc and leaves 'x'
    // unread.
    const key_case cases[] = {
        {"Esc alone", {27}, 0, -1},
        {"a letter first", {'a', 27}, 1, -1},
        {"two letters first", {'a', 'b', 27}, 2, -1},
        {"an extended key first", {0, 75, 27}, 2, -1},
        {"27 as the code of a longer sequence", {0, 27, 'x'}, 1, 'x'},
        {"27 + 128 is not Esc", {155, 27}, 1, -1},
    };
    for (const key_case& c : cases) {
        SCOPED_TRACE(c.name);
        start_machine();
        input_reset();
        for (int key : c.keys)
            input_push_key(key);
        run_editor_dialog(run_and_capture);
        // The first six services belong to building the dialog, as the first test pins down, and
        // what follows comes from the loop. The check on the size must come before begin() + 6,
        // which would otherwise run past the end.
        ASSERT_GE(captured.build_services.size(), 6u);
        std::vector<int> after_build(captured.build_services.begin() + 6, captured.build_services.end());
        EXPECT_EQ(after_build, std::vector<int>(c.polls, 3)) << "one mouse reading per pass";
        EXPECT_EQ(grid_text(), grid_with({}));
        if (c.left_over < 0) {
            EXPECT_FALSE(key_waiting());
        } else {
            ASSERT_TRUE(key_waiting());
            EXPECT_EQ(read_key(), c.left_over);
        }
    }
}

TEST_F(EditorTest, TheScreenUnderTheDialogIsRestoredWhenItEnds)
{
    // Twelve bands of 25 lines in different colours fill y 90 to 389, a margin around the dialog's
    // 300 to 483 by 100 to 368. A restore that was shifted or cut short would show up as a wrong
    // colour.
    for (int band = 0; band < 12; ++band) {
        set_fill_style(FILL_SOLID, band + 1);
        bar(290, 90 + band * 25, 500, 90 + band * 25 + 24);
    }
    const std::string before = screen_rows(290, 90, 500, 389);
    window_rec previous{};
    current_window = &previous;

    click(cell_centre(1, 1));
    click(RIGHT_BUTTON);
    finish();
    open_editor_dialog();

    EXPECT_EQ(screen_rows(290, 90, 500, 389), before);
    EXPECT_EQ(current_window, &previous);
    EXPECT_EQ(grid_text(), grid_with({{{2, 1}, 'O'}})) << "the picture outlives the dialog";
    EXPECT_EQ(mouse_driver_visibility(), 0);
}

}  // namespace
