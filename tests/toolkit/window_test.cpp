/*
 * Checks how windows and dialogs are created, drawn, listed and closed by comparing record fields,
 * screen pixels and mouse driver calls with expected values. Screen pictures are rows of hex
 * digits, one digit a pixel, read over rectangles that include both corners. What exists only
 * while a dialog is open is examined by the content routine passed to run_dialog; such routines
 * take no arguments, so they hand results back through globals in this namespace. Allocation
 * failures end the program and are therefore run in a child process, which sends back a text
 * report.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "heap_control.h"
#include "tests/support/pictures.h"
#include "tests/toolkit/toolkit_fixture.h"

namespace {

using test_support::fill_screen;
using test_support::repeat;
using test_support::rows;
using test_support::screen_rows;

// Shows as '1' in the pictures. Window frames are drawn in f, 7, 8 and the title colour, so a '1'
// marks a pixel that no window has touched.
constexpr int BACKGROUND = 1;
constexpr const char* STRIP_TITLE = "Pointsmith Ver 0.00 by Tarnwell";

using WindowTest = ToolkitTest;

// A plain area left of where the test dialogs open, on which saved bands
// can be laid out.
void fill_screen_left_of_dialog() {
    set_fill_style(FILL_SOLID, 14);
    bar(0, 0, 250, 479);
}

TEST_F(WindowTest, TitleStripGetsFaceTitleBarAndCloseBoxButNoWell) {
    fill_screen(BACKGROUND);
    window_rec* strip = create_window(0, 0, 639, 25, 9, STRIP_TITLE);

    // The client area is 8 narrower and 30 lower than the window: 639 - 8 = 631 and 25 - 30 = -5.
    // The negative height is kept as it is, not clamped to 0, and it is what leaves the strip
    // without a well.
    EXPECT_EQ(strip->client_width, 631);
    EXPECT_EQ(strip->client_height, -5);
    EXPECT_EQ(strip->right, 639);
    EXPECT_EQ(strip->bottom, 25);
    EXPECT_EQ(strip->requested_state, 1);
    EXPECT_EQ(strip->drawn_state, 1);
    EXPECT_EQ(strip->title, STRIP_TITLE);
    EXPECT_EQ(strip->title_colour, 9);
    EXPECT_EQ(current_window, strip);
    EXPECT_EQ(window_list.head, strip);
    // With one window in the list, the tail slot is the address of that window's own next link,
    // where the following window will be stored.
    EXPECT_EQ(window_list.tail_slot, &strip->next);

    EXPECT_EQ(screen_rows(0, 0, 23, 26), test_support::title_strip_left_end('1'));

    // Columns 633 to 639, from the top row down. The bar spans (3, 3) to (636, 22), so its light
    // right edge is the f in the fourth column of rows 4 to 21 and its bottom edge is row 22. The
    // window's dark edge is column 639 and row 25, and row 26 is background again.
    std::vector<std::string> right = {"fffffff", "7777778", "7777778", "8888778"};
    for (int y = 4; y <= 21; ++y) right.push_back("777f778");
    right.push_back("ffff778");
    right.push_back("7777778");
    right.push_back("7777778");
    right.push_back("8888888");
    right.push_back("1111111");
    EXPECT_EQ(screen_rows(633, 0, 639, 26), rows(right));
}

TEST_F(WindowTest, TitleIsCentredInTheSunkenTitleBar) {
    fill_screen(BACKGROUND);
    create_window(0, 0, 639, 25, 9, STRIP_TITLE);
    const std::vector<int> strip = test_support::snapshot();

    fill_screen(BACKGROUND);
    // Draws the expected bar directly, in the face colour 7 of an inactive title. The 31
    // characters take 248 pixels, so the text starts at 3 + (633 - 248) / 2 = 195, and at 196
    // after the one pixel shift of a sunken face.
    draw_control_face(3, 3, 633, 19, 7, SUNKEN, STRIP_TITLE, STYLE_BEVELLED);
    const std::vector<int> bar_alone = test_support::snapshot();
    // Compares the bar's interior only. Column 21 is the first one right of the close box, which
    // ends at 20, and the bar's own edges at 636 and 22 are left out.
    EXPECT_EQ(test_support::differences(bar_alone, strip, 21, 4, 635, 21), "");
}

TEST_F(WindowTest, ClientWellIsDrawnOnlyWhenTheClientAreaIsNotEmpty) {
    struct well_case {
        const char* name;
        std::int16_t w, h;
        bool well;
    };
    // The well's top left corner (left + 3, top + 25) is dark when it is
    // drawn; otherwise the face colour shows there.
    const well_case cases[] = {
        {"client area 92 x 70", 100, 100, true},
        {"client width 0", 8, 100, false},
        {"client width 1", 9, 100, true},
        {"client height 0", 100, 30, false},
        {"client height 1", 100, 31, true},
        {"client width -1", 7, 100, false},
    };
    for (const well_case& c : cases) {
        // Gives each case a fresh screen and window list. The framework also calls SetUp before
        // the test body and TearDown after it, so the fixture has to bear these extra calls.
        SetUp();
        fill_screen(BACKGROUND);
        window_rec* window = create_window(200, 200, c.w, c.h, 5, "");
        EXPECT_EQ(window->client_width, c.w - 8) << c.name;
        EXPECT_EQ(window->client_height, c.h - 30) << c.name;
        EXPECT_EQ(video_pixel(203, 225), c.well ? 8 : 7) << c.name;
        // The well's bottom edge is 3 above the window's bottom. At height 31 the well covers rows
        // 225 to 228, the smallest one drawn. Column 204 is used because 203 belongs to the dark
        // left edge.
        EXPECT_EQ(video_pixel(204, 200 + c.h - 3), c.well ? 15 : 7) << c.name << ": the well's bottom edge";
        TearDown();
    }
}

TEST_F(WindowTest, WindowsAreListedInOrderOfCreation) {
    window_rec* first = create_window(0, 0, 100, 100, 5, "a");
    window_rec* second = create_window(200, 0, 100, 100, 5, "b");
    EXPECT_EQ(window_list.head, first);
    EXPECT_EQ(first->next, second);
    EXPECT_EQ(second->next, nullptr);
    EXPECT_EQ(window_list.tail_slot, &second->next);
    EXPECT_EQ(current_window, second);
}

TEST_F(WindowTest, CloseBoxIsListPositionZero) {
    window_rec* window = create_window(100, 100, 193, 278, 5, "w");
    ASSERT_NE(window->controls, nullptr);
    // A continue_list of 1 appends after the close box that create_window has just added. With 0
    // the new control would be stored in window->controls itself and take the close box's place,
    // shifting the positions that poll_controls returns.
    add_client_control(0, 0, 10, 10, 7, "", 1, no_action, STYLE_BEVELLED);
    const control_rec* close_box = window->controls;
    EXPECT_EQ(close_box->left, 105);
    EXPECT_EQ(close_box->top, 105);
    EXPECT_EQ(close_box->right, 120);
    EXPECT_EQ(close_box->bottom, 120);
    EXPECT_EQ(close_box->action, &no_action);
    ASSERT_NE(close_box->next, nullptr);
    // Client coordinates (0, 0) land at the client origin, 4 right of and 26 below the window's
    // corner.
    EXPECT_EQ(close_box->next->left, 104) << "the added control follows the close box";
    EXPECT_EQ(close_box->next->top, 126);
}

TEST_F(WindowTest, SecondTitleBarDrawingDrawsNothing) {
    window_rec* window = create_window(100, 100, 193, 278, 5, "w");
    show_pointer_at(600, 400);
    // Creation leaves both states at 1, the inactive look. This call on the current window turns
    // both to 0, so the next call finds nothing left to change.
    draw_title_bar(window);
    EXPECT_EQ(window->requested_state, 0);
    EXPECT_EQ(window->drawn_state, 0);
    // Row 121 lies between the close box's bottom at 120 and the bar's edge at 122, and the one
    // letter title is far to the right, so the bar's plain fill shows here.
    EXPECT_EQ(video_pixel(110, 121), 5) << "the active bar shows the title colour";
    const std::vector<int> before = test_support::snapshot();
    // Cleared so that the log holds only what the second call asks of the driver. An empty log
    // then shows that the pointer was not even hidden and shown again.
    mouse_driver_log_clear();

    draw_title_bar(window);
    EXPECT_EQ(test_support::differences(before, test_support::snapshot(), 0, 0, 639, 479), "");
    EXPECT_TRUE(mouse_driver_log().empty());
}

TEST_F(WindowTest, ClientBevelBoxIsRelativeToTheClientOrigin) {
    fill_screen(BACKGROUND);
    draw_bevel_box(304, 126, 10, 10, 7, RAISED);
    const std::vector<int> expected = test_support::snapshot();

    fill_screen(BACKGROUND);
    // A record with nothing but a client origin is enough, because the box is placed from
    // client_left and client_top alone.
    window_rec dialog{};
    dialog.client_left = 304;
    dialog.client_top = 126;
    current_window = &dialog;
    draw_client_bevel_box(0, 0, 10, 10, 7, RAISED);
    // The record lives on this function's stack, so the global must let go of it before the test
    // returns.
    current_window = nullptr;
    EXPECT_EQ(test_support::differences(expected, test_support::snapshot(), 0, 0, 639, 479), "");
}

// What the content routine of a dialog saw.
struct dialog_view {
    window_rec* window = nullptr;
    std::string top_left, top_right, bottom_left, bottom_right;
    std::string corner_top_right, corner_bottom_left;
    // Starts at 1 because 0 is the driver's value for a shown pointer; a view that was never
    // filled in cannot pass for a good one.
    int visibility = 1;
    int controls = 0;
};
dialog_view seen;

// Runs as the dialog's content, while its pixels are on screen. The pictures must be taken here,
// since run_dialog puts the old background back before it returns.
void look_at_dialog() {
    seen.window = current_window;
    seen.visibility = mouse_driver_visibility();
    for (control_rec* c = current_window->controls; c != nullptr; c = c->next) ++seen.controls;
    seen.top_left = screen_rows(298, 98, 310, 110);
    seen.top_right = screen_rows(478, 98, 494, 112);
    seen.bottom_left = screen_rows(298, 360, 312, 379);
    seen.bottom_right = screen_rows(478, 360, 494, 379);
    seen.corner_top_right = screen_rows(484, 100, 493, 109);
    seen.corner_bottom_left = screen_rows(300, 369, 309, 378);
}

TEST_F(WindowTest, DialogDrawsWindowShadowAndActiveTitleBar) {
    fill_screen(BACKGROUND);
    window_rec* strip = create_window(0, 0, 639, 25, 9, STRIP_TITLE);
    show_pointer_at(620, 460);
    seen = dialog_view{};

    run_dialog(300, 100, 193, 278, 5, "X", look_at_dialog);

    ASSERT_NE(seen.window, nullptr);
    EXPECT_NE(seen.window, strip);
    EXPECT_EQ(seen.window->left, 300);
    // The 193 by 278 passed to run_dialog includes a shadow of 10 pixels to the right and below.
    // The window itself is 183 by 268, ending at (483, 368), and its client area is 183 - 8 = 175
    // by 268 - 30 = 238.
    EXPECT_EQ(seen.window->right, 483);
    EXPECT_EQ(seen.window->bottom, 368);
    EXPECT_EQ(seen.window->client_left, 304);
    EXPECT_EQ(seen.window->client_top, 126);
    EXPECT_EQ(seen.window->client_width, 175);
    EXPECT_EQ(seen.window->client_height, 238);
    EXPECT_EQ(seen.window->drawn_state, 0);
    EXPECT_EQ(seen.controls, 1) << "the close box alone";
    EXPECT_EQ(seen.visibility, 0) << "content runs with the pointer shown";
    // After closing, the strip is current again and alone in the list, with the tail slot back on
    // its next link.
    EXPECT_EQ(current_window, strip);
    EXPECT_EQ(window_list.head, strip);
    EXPECT_EQ(strip->next, nullptr);
    EXPECT_EQ(window_list.tail_slot, &strip->next);

    EXPECT_EQ(seen.top_left, rows({
                                 "1111111111111",
                                 "1111111111111",
                                 "11fffffffffff",
                                 "11f7777777777",
                                 "11f7777777777",
                                 "11f7788888888",
                                 "11f7785555555",
                                 "11f7785ffffff",
                                 "11f7785f77777",
                                 "11f7785f77777",
                                 "11f7785f77777",
                                 "11f7785f77777",
                                 "11f7785f77777",
                             }));
    std::vector<std::string> top_right = {repeat('1', 17), repeat('1', 17),
                                          "ffffff" + repeat('1', 11)};
    top_right.push_back("777778" + repeat('1', 11));
    top_right.push_back("777778" + repeat('1', 11));
    top_right.push_back("888778" + repeat('1', 11));
    // The shadow is the window's rectangle moved 10 right and 10 down, so beside the window it
    // starts at row 110. Rows 104 to 109 still show background there.
    for (int y = 104; y <= 109; ++y) top_right.push_back("55f778" + repeat('1', 11));
    for (int y = 110; y <= 112; ++y) top_right.push_back("55f778" + repeat('8', 10) + "1");
    EXPECT_EQ(seen.top_right, rows(top_right));

    std::vector<std::string> bottom_left;
    for (int y = 360; y <= 364; ++y) bottom_left.push_back("11f778" + repeat('7', 9));
    bottom_left.push_back("11f778" + repeat('f', 9));
    bottom_left.push_back("11f" + repeat('7', 12));
    bottom_left.push_back("11f" + repeat('7', 12));
    bottom_left.push_back("11f" + repeat('8', 12));
    // Below the window the shadow starts at column 310, leaving the ten columns 300 to 309 as
    // background.
    for (int y = 369; y <= 378; ++y) bottom_left.push_back(repeat('1', 12) + "888");
    bottom_left.push_back(repeat('1', 15));
    EXPECT_EQ(seen.bottom_left, rows(bottom_left));

    std::vector<std::string> bottom_right;
    // The window's dark right edge at 483 and the shadow from 484 to 493 share colour 8, so they
    // appear as one run of eleven.
    for (int y = 360; y <= 364; ++y) bottom_right.push_back("77f77" + repeat('8', 11) + "1");
    bottom_right.push_back("fff77" + repeat('8', 11) + "1");
    bottom_right.push_back("77777" + repeat('8', 11) + "1");
    bottom_right.push_back("77777" + repeat('8', 11) + "1");
    for (int y = 368; y <= 378; ++y) bottom_right.push_back(repeat('8', 16) + "1");
    bottom_right.push_back(repeat('1', 17));
    EXPECT_EQ(seen.bottom_right, rows(bottom_right));

    // The two 10 by 10 corners that lie inside the dialog's rectangle but under neither window nor
    // shadow must keep the background.
    std::vector<std::string> untouched(10, repeat('1', 10));
    EXPECT_EQ(seen.corner_top_right, rows(untouched));
    EXPECT_EQ(seen.corner_bottom_left, rows(untouched));
}

void do_nothing() {}

TEST_F(WindowTest, ClosingADialogPutsBackEveryPixelWithThePointerOverIt) {
    struct band_case {
        std::int16_t height;
    };
    // An even and an odd height, because the saved background is divided at half the height and
    // the rounding differs.
    for (const band_case c : {band_case{278}, band_case{277}}) {
        SetUp();
        test_support::paint_pattern();
        const std::vector<int> background = test_support::snapshot();
        show_pointer_at(305, 240);  // over the split of the two bands
        const std::vector<int> with_pointer = test_support::snapshot();

        run_dialog(300, 100, 193, c.height, 5, "X", do_nothing);

        EXPECT_EQ(test_support::differences(with_pointer, test_support::snapshot(), 0, 0, 639, 479),
                  "")
            << "h " << c.height << ", pointer shown again";
        // The first comparison could still pass if pointer pixels had been saved as background,
        // since the pointer covers the same spot. Hiding it uncovers what was really put back.
        pointer_show(0);
        EXPECT_EQ(test_support::differences(background, test_support::snapshot(), 0, 0, 639, 479),
                  "")
            << "h " << c.height << ", pointer hidden: no pointer pixels were saved with the screen";
        EXPECT_EQ(current_window, nullptr);
        TearDown();
    }
}

// Puts the dialog's two saved bands side by side at the left of the screen,
// the upper one at (0, 0) and the lower one at (0, 200).
void put_saved_bands_aside() {
    // The images belong to the open dialog, so this has to run as its content. At most 140 rows
    // are put at row 0, so the upper band ends before the lower one starts at 200, and both stay
    // left of the dialog at column 300.
    put_image(0, 0, current_window->top_image, PUT_COPY);
    put_image(0, 200, current_window->bottom_image, PUT_COPY);
}

TEST_F(WindowTest, TheSavedBandsSplitTheDialogRectangleAtHalfItsHeight) {
    struct split_case {
        std::int16_t height;
        int upper_rows;  // rows y to y + half
        int lower_rows;  // rows y + half + 1 to y + h
    };
    // Half is an integer division. For 278 it is 139, giving rows 100 to 239 (140) and 240 to 378
    // (139); for 277 it is 138, giving rows 100 to 238 and 239 to 377, 139 each.
    for (const split_case c : {split_case{278, 140, 139}, split_case{277, 139, 139}}) {
        SetUp();
        test_support::paint_pattern();
        // On a plain colour, a band with a row or column too many or too few shows up as a
        // difference.
        fill_screen_left_of_dialog();
        std::vector<int> expected = test_support::snapshot();
        const std::vector<int> before = expected;
        const int width = video().width;
        auto copy_band = [&](int to_y, int from_y, int rows) {
            // A width of 193 covers 194 columns, since both ends of a rectangle are included; the
            // same holds for the rows counted in the table.
            for (int r = 0; r < rows; ++r)
                for (int col = 0; col <= 193; ++col)
                    expected[static_cast<std::size_t>((to_y + r) * width + col)] =
                        before[static_cast<std::size_t>((from_y + r) * width + 300 + col)];
        };
        copy_band(0, 100, c.upper_rows);
        copy_band(200, 100 + c.upper_rows, c.lower_rows);

        run_dialog(300, 100, 193, c.height, 5, "X", put_saved_bands_aside);

        EXPECT_EQ(test_support::differences(expected, test_support::snapshot(), 0, 0, 250, 479), "")
            << "h " << c.height << ": upper band of " << c.upper_rows << " rows, lower band of "
            << c.lower_rows;
        TearDown();
    }
}

void paint_inside_dialog() {
    set_fill_style(FILL_SOLID, 14);
    // Covers the dialog's whole rectangle, including the shadow and the two corners the dialog
    // does not draw on, so closing has to restore all of it.
    bar(300, 100, 493, 378);
}

TEST_F(WindowTest, DialogLeavesEverythingOutsideItsRectangleAlone) {
    test_support::paint_pattern();
    const std::vector<int> background = test_support::snapshot();
    run_dialog(300, 100, 193, 278, 5, "X", paint_inside_dialog);
    EXPECT_EQ(test_support::differences(background, test_support::snapshot(), 0, 0, 639, 479), "");
}

// Replays the driver log's show and hide services on a counter that starts
// visible; true when it reaches 0 again before the last service.
bool pointer_reappears_between(const std::vector<int>& services) {
    // Service 1 shows the pointer and service 2 hides it. The sequence 2, 2, 1, 1 counts -1, -2,
    // -1 before its last service and gives false; 2, 1, 2, 1 is back at 0 after its second service
    // and gives true, which on screen would be a flicker.
    int counter = 0;
    int last = -1;
    for (std::size_t i = 0; i < services.size(); ++i)
        if (services[i] == 1 || services[i] == 2) last = static_cast<int>(i);
    // Stops short of the last show or hide, because the closing show is meant to bring the counter
    // back to 0. With no such service in the log, last stays -1 and the result is false.
    for (int i = 0; i < last; ++i) {
        if (services[static_cast<std::size_t>(i)] == 2) --counter;
        // Like the driver's own counter, this one does not rise above 0 on surplus shows.
        if (services[static_cast<std::size_t>(i)] == 1 && counter < 0) ++counter;
        if (counter == 0 && services[static_cast<std::size_t>(i)] == 1) return true;
    }
    return false;
}

std::vector<int> services_seen_by_content;
// Copies the services at the moment the content starts, before closing the dialog adds its own.
void record_services() { services_seen_by_content = mouse_driver_services(); }

TEST_F(WindowTest, DrawingRoutinesHideThePointerOnceAroundNestedRequests) {
    window_rec* window = create_window(10, 40, 200, 100, 5, "w");
    show_pointer_at(50, 50);

    draw_window_frame(window);
    auto services = mouse_driver_services();
    EXPECT_GT(services.size(), 6u) << "the title bar's own hide and show nest inside";
    EXPECT_FALSE(pointer_reappears_between(services)) << "draw_window_frame";
    EXPECT_EQ(mouse_driver_visibility(), 0);

    mouse_driver_log_clear();
    // Makes the drawn state differ from the requested one. Otherwise draw_title_bar would return
    // without drawing and the check would pass on an empty log.
    window->drawn_state = 1;
    draw_title_bar(window);
    EXPECT_FALSE(pointer_reappears_between(mouse_driver_services())) << "draw_title_bar";
    EXPECT_EQ(mouse_driver_visibility(), 0);

    mouse_driver_log_clear();
    run_dialog(300, 100, 193, 278, 5, "X", record_services);
    EXPECT_FALSE(pointer_reappears_between(services_seen_by_content)) << "run_dialog opening";
    // The last request before the content runs is a show, which gives the content a visible
    // pointer.
    EXPECT_EQ(services_seen_by_content.back(), 1);
    EXPECT_EQ(mouse_driver_visibility(), 0);
}

TEST_F(WindowTest, UnderTheLockWindowsDrawWithoutDriverCalls) {
    pointer_lock_set();
    create_window(0, 0, 639, 25, 9, STRIP_TITLE);
    run_dialog(300, 100, 193, 278, 5, "X", do_nothing);
    EXPECT_TRUE(mouse_driver_log().empty());
}

// Describes the state in which the child ended. The expected text in the test is compared with
// this string whole, so both must keep the same wording and order.
std::string heap_report() {
    return "allocations=" + std::to_string(heap_allocation_count()) +
           " visibility=" + std::to_string(mouse_driver_visibility()) +
           " services=" + std::to_string(mouse_driver_log().size());
}

void create_window_without_memory() {
    // The argument is the number of allocations that still succeed; 0 makes the very next one
    // fail.
    heap_fail_after(0);
    mouse_driver_log_clear();
    create_window(0, 0, 639, 25, 9, STRIP_TITLE);
}

void dialog_without_record() {
    heap_fail_after(0);
    mouse_driver_log_clear();
    run_dialog(300, 100, 193, 278, 5, "X", do_nothing);
}

void dialog_without_upper_band() {
    // The dialog allocates its record first, then the image of the upper band, then that of the
    // lower. One success therefore gets past the record and fails on the upper band.
    heap_fail_after(1);
    mouse_driver_log_clear();
    run_dialog(300, 100, 193, 278, 5, "X", do_nothing);
}

void dialog_without_lower_band() {
    heap_fail_after(2);
    mouse_driver_log_clear();
    run_dialog(300, 100, 193, 278, 5, "X", do_nothing);
}

TEST_F(WindowTest, FailedAllocationsEndTheProgramSilently) {
    struct fatal_case {
        const char* name;
        void (*body)();
        int allocations;
    };
    const fatal_case cases[] = {
        {"window record", create_window_without_memory, 0},
        {"dialog record", dialog_without_record, 0},
        {"upper band", dialog_without_upper_band, 1},
        {"lower band", dialog_without_lower_band, 2},
    };
    show_pointer_at(400, 200);
    for (const fatal_case& c : cases) {
        test_support::paint_pattern();
        // The body ends in an exit with status 1, so it needs a process of its own for the loop to
        // go on to the next case.
        const test_support::child_result result = test_support::run_in_child(c.body, heap_report);
        EXPECT_EQ(result.exit_status, 1) << c.name;
        // Window failures print nothing, unlike add_control, which writes a message to stderr
        // before it exits with the same status.
        EXPECT_EQ(result.error_output, "") << c.name;
        EXPECT_EQ(result.report, "allocations=" + std::to_string(c.allocations) +
                                     " visibility=0 services=0")
            << c.name << ": nothing drawn, the pointer not hidden";
    }
}

}  // namespace
