#include "app/program.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/drivers.h"
#include "machine/graphics.h"
#include "headless.h"
#include "heap_control.h"
#include "machine.h"
#include "mouse_driver.h"
#include "tests/app/editor_stand_in.h"
#include "tests/support/pictures.h"
#include "tests/support/records.h"
#include "tests/support/screen.h"
#include "toolkit/draw.h"
#include "toolkit/window.h"

namespace {

// pointer_lock as the program finds it when it is loaded, read before any
// test (or fixture) can have touched it.
const std::int16_t lock_at_load = pointer_lock;

using test_support::repeat;
using test_support::rows;

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        machine_reset();
        test_support::free_toolkit_records();
        colour_scheme = 0;
        // The lock is 0 by the time the dialog opens, so another start in the same process needs
        // the loaded value put back.
        pointer_lock = lock_at_load;
        editor_seen = editor_view{};
    }
    void TearDown() override {
        test_support::free_toolkit_records();
        colour_scheme = 0;
    }
};

// Runs the option scan on the arguments after a program name.
std::int16_t scheme_after(std::vector<const char*> arguments) {
    colour_scheme = 0;
    std::vector<char*> argv;
    std::vector<std::string> storage;
    storage.emplace_back("POINTSMITH.EXE");
    for (const char* a : arguments) storage.emplace_back(a);
    // Pointers are taken only once storage is complete: a later emplace_back could move the
    // strings and leave argv dangling.
    for (std::string& s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);
    scan_options(static_cast<int>(storage.size()), argv.data());
    return colour_scheme;
}

TEST_F(ProgramTest, OptionScanSelectsTheAlternativeSchemeOnlyFromSlashArguments) {
    struct option_case {
        const char* name;
        std::vector<const char*> arguments;
        std::int16_t scheme;
    };
    // The scan goes on past a slash argument without an m, but stops at the first argument that
    // does not begin with a slash, an empty one included. So /a then /m gives 1, while /a, an
    // empty string and /m gives 0.
    const option_case cases[] = {
        {"no arguments", {}, 0},
        {"/M", {"/M"}, 1},
        {"/m", {"/m"}, 1},
        {"/xm", {"/xm"}, 1},
        {"/Mm", {"/Mm"}, 1},
        {"a slash alone", {"/"}, 0},
        {"/x", {"/x"}, 0},
        {"M without a slash", {"M"}, 0},
        {"-m", {"-m"}, 0},
        {"abc ends the scan before /M", {"abc", "/M"}, 0},
        {"/a then /m", {"/a", "/m"}, 1},
        {"/a then empty then /m", {"/a", "", "/m"}, 0},
        {"M later in a slash argument", {"/abcM"}, 1},
        {"a slash not first", {"x/m"}, 0},
    };
    for (const option_case& c : cases) {
        EXPECT_EQ(scheme_after(c.arguments), c.scheme) << c.name;
    }
    char program_name[] = "/m";
    char* only_name[] = {program_name, nullptr};
    colour_scheme = 0;
    scan_options(1, only_name);
    EXPECT_EQ(colour_scheme, 0) << "the program's name is never examined";
}

int run_program(std::vector<const char*> arguments = {}) {
    std::vector<std::string> storage = {"POINTSMITH.EXE"};
    for (const char* a : arguments) storage.emplace_back(a);
    std::vector<char*> argv;
    for (std::string& s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);
    return program_entry(static_cast<int>(storage.size()), argv.data());
}

TEST_F(ProgramTest, StartUpDrawsTheStripWithoutDriverCallsThenShowsTheHand) {
    mouse_driver_set(400, 300, 0);
    EXPECT_EQ(run_program(), 0);

    ASSERT_EQ(editor_seen.calls, 1);
    EXPECT_TRUE(editor_seen.graphics_open);
    // These are mouse driver function numbers: 0 resets, 3 reads position and buttons, 9 defines
    // the pointer's shape and 1 shows it. The second 9 follows the read because the shape depends
    // on the left button.
    EXPECT_EQ(editor_seen.services, (std::vector<int>{0, 9, 3, 9, 1}))
        << "reset and define when graphics open, nothing while the strip is drawn, then one show";
    // The driver keeps a counter: 0 means visible and a negative value hidden.
    EXPECT_EQ(editor_seen.visibility, 0);
    EXPECT_EQ(editor_seen.lock, 0);
    EXPECT_EQ(editor_seen.shape, &HAND_POINTER);
    EXPECT_EQ(editor_seen.hot_x, 4);
    // A null window has to stop the test here, since the checks below read through the pointer.
    ASSERT_NE(editor_seen.current, nullptr);
    EXPECT_EQ(editor_seen.list_head, editor_seen.current) << "the title strip, current and listed";
    EXPECT_EQ(editor_seen.current->left, 0);
    EXPECT_EQ(editor_seen.current->right, 639);
    EXPECT_EQ(editor_seen.current->bottom, 25);
    EXPECT_EQ(editor_seen.current->title_colour, 9);
    EXPECT_STREQ(editor_seen.current->title, "Pointsmith Ver 0.00 by Tarnwell");
    EXPECT_EQ(editor_seen.current->next, nullptr);

    EXPECT_EQ(editor_seen.strip_rows, test_support::title_strip_left_end('0'))
        << "the title strip's left end on a cleared screen";
}

TEST_F(ProgramTest, LeftButtonHeldAtStartShowsThePressingHandFirst) {
    mouse_driver_set(400, 300, 1);
    EXPECT_EQ(run_program(), 0);
    EXPECT_EQ(editor_seen.shape, &PRESS_POINTER);
    EXPECT_EQ(editor_seen.hot_x, 2);
    // The driver's own hot spot is checked as well as the program's record, to show that the new
    // shape reached the driver.
    EXPECT_EQ(editor_seen.driver_hot_x, 2);
}

TEST_F(ProgramTest, ThePointerLockIsSetWhenTheProgramIsLoaded) {
    EXPECT_NE(lock_at_load, 0);
}

TEST_F(ProgramTest, NormalEndHidesThePointerAndClosesGraphics) {
    EXPECT_EQ(run_program(), 0);
    EXPECT_LT(headless_visibility_at_close(), 0) << "the pointer is hidden before graphics close";
    const std::vector<int> services = mouse_driver_services();
    ASSERT_GE(services.size(), 3u);
    EXPECT_EQ(std::vector<int>(services.end() - 3, services.end()), (std::vector<int>{3, 9, 2}));
    EXPECT_EQ(mouse_driver_visibility(), -1);
    EXPECT_EQ(max_x(), -1) << "graphics closed";
    EXPECT_FALSE(headless_is_open());
    EXPECT_EQ(headless_open_count(), 1);
}

TEST_F(ProgramTest, TheAlternativeSchemeColoursTheStrip) {
    EXPECT_EQ(run_program({"/m"}), 0);
    EXPECT_EQ(colour_scheme, 1);
    // Each row is 24 pixels and a newline, 25 characters in all. Offsets 0 to 24 are therefore the
    // top row, and offset 25 starts the second row with one light edge pixel followed by the face.
    EXPECT_EQ(editor_seen.strip_rows.substr(0, 25), repeat('f', 24) + "\n");
    EXPECT_EQ(editor_seen.strip_rows.substr(25, 3), "f00") << "face 7 shows as device 0";
}

TEST_F(ProgramTest, TextIsJustifiedLeftAndCentredVertically) {
    EXPECT_EQ(run_program(), 0);

    int driver = DETECT;
    int mode = 0;
    // The run above has closed graphics, so they are opened again to draw the reference samples.
    open_graphics(&driver, &mode, "");
    // The drawing steps and coordinates must stay the same as in open_editor_dialog, or the
    // samples would differ for reasons other than justification.
    auto sample = [](int horizontal, int vertical) {
        set_text_justify(horizontal, vertical);
        set_fill_style(FILL_SOLID, 1);
        bar(80, 150, 140, 250);
        set_colour(15);
        out_text_xy(100, 200, "X");
        return test_support::screen_rows(80, 150, 140, 250);
    };
    const std::string left_centre = sample(JUSTIFY_LEFT, JUSTIFY_CENTRE);
    const std::string left_top = sample(JUSTIFY_LEFT, JUSTIFY_TOP);
    close_graphics();
    // If both settings gave the same picture, a match with left_centre would prove nothing about
    // the vertical setting.
    ASSERT_NE(left_centre, left_top);
    EXPECT_EQ(editor_seen.text_sample, left_centre);
}

TEST_F(ProgramTest, OpeningGraphicsLeavesASolidFillInLogicalColourZero) {
    for (const std::int16_t scheme : {std::int16_t{0}, std::int16_t{1}}) {
        // The framework calls SetUp and TearDown once for the whole test, so they are called by
        // hand to give each scheme a fresh machine. SetUp also zeroes colour_scheme, so the scheme
        // is assigned after it.
        SetUp();
        colour_scheme = scheme;
        graphics_open();
        set_colour(15);
        line(0, 0, 639, 479);  // marks (15, 15) so that a fill in colour 0 shows
        // No fill style is set before this bar, so it uses the one graphics_open left behind.
        bar(10, 10, 20, 20);
        EXPECT_EQ(video_pixel(15, 15), 0) << "scheme " << scheme << ": the library's default fill is replaced";
        EXPECT_EQ(mouse_driver_services(), (std::vector<int>{0, 9})) << "then the mouse is reset";
        close_graphics();
        TearDown();
    }
}

TEST_F(ProgramTest, GraphicsModeDoesNothingForOtherValues) {
    graphics_mode(2);
    graphics_mode(-1);
    EXPECT_TRUE(mouse_driver_log().empty());
    EXPECT_EQ(headless_open_count(), 0);
}

void start_without_memory() {
    // The argument is the number of allocations granted before the first refusal, so 0 refuses the
    // title strip's window record.
    heap_fail_after(0);
    char name[] = "POINTSMITH.EXE";
    char* argv[] = {name, nullptr};
    program_entry(1, argv);
}

void start_without_control_memory() {
    // One grant lets the window record through and refuses the strip's close box. That is a
    // control, and a failed control prints a message where a failed window record prints none.
    heap_fail_after(1);
    char name[] = "POINTSMITH.EXE";
    char* argv[] = {name, nullptr};
    program_entry(1, argv);
}

std::string start_report() {
    // max_x is negative while graphics are closed, and the comparison prints as 1 or 0.
    return "graphics=" + std::to_string(max_x() >= 0) + " editor=" + std::to_string(editor_seen.calls);
}

TEST_F(ProgramTest, FatalEndsDuringStartUpExitWithStatusOne) {
    const test_support::child_result no_window = test_support::run_in_child(start_without_memory, start_report);
    EXPECT_EQ(no_window.exit_status, 1);
    EXPECT_EQ(no_window.error_output, "");
    EXPECT_EQ(no_window.report, "graphics=1 editor=0") << "graphics are not closed on a fatal end";

    const test_support::child_result no_control =
        test_support::run_in_child(start_without_control_memory, start_report);
    EXPECT_EQ(no_control.exit_status, 1);
    EXPECT_EQ(no_control.error_output, test_support::OUT_OF_MEMORY_MESSAGE);
    EXPECT_EQ(no_control.report, "graphics=1 editor=0");
}

}  // namespace
