/*
 * Checks how controls take presses, redraw their edges and link into window lists, by setting the
 * mouse state and reading back pixels, actions and driver calls. The fixture makes a window whose
 * list already holds one control at position 0, so the first control a test adds is at position 1,
 * the number a poll returns when it is pressed. Actions leave their trace in a shared list that
 * SetUp empties. Where a test compares the driver's log, it clears the log just before the step
 * under test, or earlier calls would be counted too.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "heap_control.h"
#include "tests/toolkit/toolkit_fixture.h"

namespace {

using test_support::fill_screen;

constexpr int BACKGROUND = 1;
// Differs from the face colour 7, the edge colours 8 and 15 and the background, so a refilled face
// cannot be mistaken for an untouched one.
constexpr int INTERIOR_MARK = 3;

// The actions take no arguments, so each leaves its own number here; the order of the numbers is
// the order in which the actions ran.
std::vector<int> actions_run;
void action_a() { actions_run.push_back(1); }
void action_b() { actions_run.push_back(2); }
void action_c() { actions_run.push_back(3); }

// Holds the window under test. SetUp paints the background before it creates the window, because
// filling the screen afterwards would wipe the window's picture.
class ControlTest : public ToolkitTest {
protected:
    void SetUp() override {
        ToolkitTest::SetUp();
        actions_run.clear();
        fill_screen(BACKGROUND);
        window = create_window(10, 40, 300, 300, 5, "w");
    }

    // The window's control at a list position.
    control_rec* control_at(int position) {
        // Position 0 is the control that came with the window. A position past the end gives null,
        // so tests that rely on an added control may assert on the result first.
        control_rec* c = window->controls;
        for (int i = 0; i < position && c != nullptr; ++i) c = c->next;
        return c;
    }

    window_rec* window = nullptr;
};

// Builds a reading by hand, so update_control can be tested without the driver. The casts keep
// negative coordinates negative in the 16-bit fields.
mouse_state reading(int x, int y, int button) {
    mouse_state state{};
    state.x = static_cast<std::int16_t>(x);
    state.y = static_cast<std::int16_t>(y);
    state.button = static_cast<std::int16_t>(button);
    return state;
}

// A press needs a released control, the button down and the point inside; a release needs a
// pressed control and either the button up or the point outside. Other combinations change
// nothing, and only the press returns 1 and runs the action.
TEST_F(ControlTest, UpdateFollowsTheStateTable) {
    struct update_case {
        const char* name;
        std::int8_t pressed_before;
        int x, y, button;
        std::int8_t pressed_after;
        int returns;
        int actions;
        int corner;  // device colour of the top left corner afterwards; 7: not redrawn
    };
    // The control covers (100, 100) to (120, 120).
    const update_case cases[] = {
        {"released, inside", 0, 110, 110, 1, 1, 1, 1, 8},
        {"released, outside", 0, 200, 200, 1, 0, 0, 0, 7},
        {"released, inside with the button up", 0, 110, 110, 0, 0, 0, 0, 7},
        {"pressed, inside", 1, 110, 110, 1, 1, 0, 0, 7},
        {"pressed, outside", 1, 200, 110, 1, 0, 0, 0, 15},
        {"pressed, released inside", 1, 110, 110, 0, 0, 0, 0, 15},
    };
    for (const update_case& c : cases) {
        // Each case starts from a fresh window, so its control is at position 1 again and
        // actions_run is empty.
        SetUp();
        show_pointer_at(400, 400);
        add_control(100, 100, 20, 20, 7, "", 1, action_a, STYLE_BEVELLED);
        control_rec* control = control_at(1);
        ASSERT_NE(control, nullptr) << c.name;
        control->pressed = c.pressed_before;
        // Paint the corner and a pixel inside so that a redraw and a fill show.
        video_plot(100, 100, 7);
        // Colour 7 at the corner is neither edge colour: after the update 8 there means sunken, 15
        // raised, and 7 that no edge was drawn.
        video_plot(110, 110, INTERIOR_MARK);
        mouse_driver_log_clear();

        EXPECT_EQ(update_control(control, reading(c.x, c.y, c.button)), c.returns) << c.name;
        EXPECT_EQ(control->pressed, c.pressed_after) << c.name;
        EXPECT_EQ(static_cast<int>(actions_run.size()), c.actions) << c.name;
        EXPECT_EQ(video_pixel(100, 100), c.corner) << c.name;
        EXPECT_EQ(video_pixel(110, 110), INTERIOR_MARK) << c.name << ": the face is not refilled";
        const bool redrawn = c.corner != 7;
        // One redraw gives this whole sequence, the hide and then the show; an update that changes
        // nothing must leave the log empty.
        const std::vector<int> hide_and_show = {3, 9, 2, 3, 9, 1};
        EXPECT_EQ(mouse_driver_services(), redrawn ? hide_and_show : std::vector<int>()) << c.name;
        if (redrawn) {
            // The corner at the lower right has the opposite edge colour: 15 when the top left is
            // 8, and 8 when it is 15.
            EXPECT_EQ(video_pixel(120, 120), c.corner == 8 ? 15 : 8) << c.name;
        }
        TearDown();
    }
}

TEST_F(ControlTest, OnlyTheStrictInteriorResponds) {
    struct point_case {
        int x, y;
        int inside;
    };
    // The control covers (100, 100) to (120, 120): edge lines do not count.
    constexpr point_case cases[] = {
        {100, 110, 0}, {120, 110, 0}, {110, 100, 0}, {110, 120, 0}, {100, 100, 0},
        {120, 120, 0}, {101, 110, 1}, {119, 110, 1}, {110, 101, 1}, {110, 119, 1},
        {101, 101, 1}, {119, 119, 1}, {99, 110, 0},  {121, 110, 0},
    };
    add_control(100, 100, 20, 20, 7, "", 1, action_a, STYLE_BEVELLED);
    control_rec* control = control_at(1);
    for (const point_case& c : cases) {
        // A control that is already pressed returns 0 even for a point inside, so without this
        // reset (119, 110) would fail right after (101, 110).
        control->pressed = 0;
        EXPECT_EQ(update_control(control, reading(c.x, c.y, 1)), c.inside)
            << "(" << c.x << "," << c.y << ")";
    }
}

// The control runs from -30 to -10 on both axes, so -20 lies strictly inside, while 5 is past the
// right and bottom edges.
TEST_F(ControlTest, NegativeCoordinatesCompareSigned) {
    add_control(-30, -30, 20, 20, 7, "", 1, action_a, STYLE_BEVELLED);
    control_rec* control = control_at(1);
    EXPECT_EQ(update_control(control, reading(-20, -20, 1)), 1);
    control->pressed = 0;
    EXPECT_EQ(update_control(control, reading(5, 5, 1)), 0);
}

// One poll both releases the control that the pointer left and presses the one it entered. The
// result names the pressed one, and the release neither runs an action nor counts as a result.
TEST_F(ControlTest, PollReturnsThePressedOneWhenAnotherIsReleased) {
    add_control(100, 100, 20, 20, 7, "", 1, action_a, STYLE_BEVELLED);
    add_control(150, 100, 20, 20, 7, "", 1, action_b, STYLE_BEVELLED);
    mouse_driver_set(110, 110, 1);
    mouse_state state{};
    ASSERT_EQ(poll_controls(window, state), 1);

    mouse_driver_set(160, 110, 1);
    EXPECT_EQ(poll_controls(window, state), 2);
    EXPECT_EQ(control_at(1)->pressed, 0);
    EXPECT_EQ(control_at(2)->pressed, 1);
    EXPECT_EQ(video_pixel(100, 100), 15) << "the released one is raised again";
    EXPECT_EQ(video_pixel(150, 100), 8) << "the pressed one is sunken";
    EXPECT_EQ(actions_run, (std::vector<int>{1, 2}));

    mouse_driver_set(160, 110, 0);
    EXPECT_EQ(poll_controls(window, state), -1) << "a poll with releases only";
    mouse_driver_log_clear();
    EXPECT_EQ(poll_controls(window, state), -1) << "a poll where nothing changes";
    EXPECT_EQ(mouse_driver_services(), (std::vector<int>{3})) << "one reading, no drawing";
}

// The point (120, 120) lies in both 100 to 140 and 110 to 150, so both controls are pressed in one
// poll and the later position, 2, is returned. The actions log 3 and then 1, so the order comes
// from the list and not from the numbers.
TEST_F(ControlTest, OverlappingPressesRunBothActionsInListOrder) {
    add_control(100, 100, 40, 40, 7, "", 1, action_c, STYLE_BEVELLED);
    add_control(110, 110, 40, 40, 7, "", 1, action_a, STYLE_BEVELLED);
    add_control(300, 300, 10, 10, 7, "", 1, action_b, STYLE_BEVELLED);
    mouse_driver_set(120, 120, 1);
    mouse_state state{};
    EXPECT_EQ(poll_controls(window, state), 2);
    EXPECT_EQ(actions_run, (std::vector<int>{3, 1}));

    EXPECT_EQ(poll_controls(window, state), -1) << "holding still does not repeat";
    EXPECT_EQ(actions_run.size(), 2u);
}

// What an action saw of the pointer and of its control's face when it ran.
int visibility_in_action = 1;
int corner_in_action = -1;
// Samples the state while the action is running; after the poll returns, the test could no longer
// tell whether the redraw came before the action or after it.
void look_at_the_pressed_control() {
    visibility_in_action = mouse_driver_visibility();
    corner_in_action = video_pixel(100, 100);
}

TEST_F(ControlTest, TheActionRunsAfterTheSunkenRedrawWithThePointerShown) {
    add_control(100, 100, 20, 20, 7, "", 1, look_at_the_pressed_control, STYLE_BEVELLED);
    show_pointer_at(400, 400);
    // Start values that the expected results cannot match: a shown pointer reads 0 and a sunken
    // corner 8, so an action that never ran makes the test fail.
    visibility_in_action = 1;
    corner_in_action = -1;
    mouse_driver_set(110, 110, 1);
    mouse_state state{};

    EXPECT_EQ(poll_controls(window, state), 1);
    EXPECT_EQ(visibility_in_action, 0) << "the pointer is visible again when the action starts";
    EXPECT_EQ(corner_in_action, 8) << "the edges are already sunken";
}

// What counts is the button being down at the poll, not its going down. Leaving with the button
// held releases the control, and coming back presses it again, so the action runs twice.
TEST_F(ControlTest, ThePressNeedsNoButtonTransition) {
    mouse_driver_set(110, 110, 1);
    add_control(100, 100, 20, 20, 7, "", 1, action_a, STYLE_BEVELLED);
    EXPECT_EQ(poll_current_window(), 1) << "created under the held button, pressed at the poll";
    mouse_driver_set(50, 50, 1);
    EXPECT_EQ(poll_current_window(), -1);
    mouse_driver_set(112, 112, 1);
    EXPECT_EQ(poll_current_window(), 1) << "moving in with the button held presses again";
    EXPECT_EQ(actions_run, (std::vector<int>{1, 1}));
}

TEST_F(ControlTest, FlatControlDrawsNothingButStillHidesAndShows) {
    add_control(100, 100, 20, 20, 7, "", 1, action_a, STYLE_FLAT);
    const std::vector<int> before = test_support::snapshot();
    mouse_state state{};

    mouse_driver_set(110, 110, 1);
    mouse_driver_log_clear();
    EXPECT_EQ(poll_controls(window, state), 1);
    EXPECT_EQ(actions_run, (std::vector<int>{1}));
    // The first 3 is the poll's own reading; the other six calls are the hide and show around one
    // redraw, made even though a flat control has no edges to draw.
    EXPECT_EQ(mouse_driver_services(), (std::vector<int>{3, 3, 9, 2, 3, 9, 1}));
    EXPECT_EQ(test_support::differences(before, test_support::snapshot(), 0, 0, 639, 479), "");

    mouse_driver_set(50, 50, 1);
    mouse_driver_log_clear();
    EXPECT_EQ(poll_controls(window, state), -1);
    EXPECT_EQ(control_at(1)->pressed, 0);
    EXPECT_EQ(mouse_driver_services(), (std::vector<int>{3, 3, 9, 2, 3, 9, 1}));
    EXPECT_EQ(test_support::differences(before, test_support::snapshot(), 0, 0, 639, 479), "");
}

// The window at (10, 40) has its client origin 4 to the right and 26 down, so client point (0, 0)
// becomes (14, 66), and the size of 10 puts the far corner at (24, 76).
TEST_F(ControlTest, ClientControlsAreMovedByTheClientOrigin) {
    add_client_control(0, 0, 10, 10, 7, "", 1, action_a, STYLE_BEVELLED);
    const control_rec* cell = control_at(1);
    EXPECT_EQ(cell->left, 14);
    EXPECT_EQ(cell->top, 66);
    EXPECT_EQ(cell->right, 24);
    EXPECT_EQ(cell->bottom, 76);
    EXPECT_EQ(cell->pressed, 0);
    EXPECT_EQ(cell->colour, 7);
    EXPECT_EQ(video_pixel(14, 66), 15) << "drawn raised at the moved position";
    EXPECT_EQ(video_pixel(24, 76), 8);
}

// With continue_list 1 a control is linked through control_tail_slot, which creating the second
// window moved to that window's list. Setting current_window back does not move the slot, so the
// control still lands in the second list.
TEST_F(ControlTest, ContinuingExtendsThePreviousListNotTheCurrentWindow) {
    window_rec* first = window;
    window_rec* second = create_window(400, 40, 200, 200, 5, "second");
    current_window = first;
    add_control(100, 100, 20, 20, 7, "", 1, action_a, STYLE_BEVELLED);
    EXPECT_EQ(first->controls->next, nullptr) << "the first window's list is untouched";
    ASSERT_NE(second->controls->next, nullptr);
    EXPECT_EQ(second->controls->next->left, 100);

    // Starting the list afresh overwrites the head without freeing the old records, so the test
    // keeps the old head and gives them back itself.
    control_rec* const dropped = first->controls;
    add_control(200, 200, 20, 20, 7, "", 0, action_b, STYLE_BEVELLED);
    test_support::free_controls(dropped);
    EXPECT_EQ(first->controls->left, 200) << "continue_list 0 starts current_window's list afresh";
    EXPECT_EQ(first->controls->next, nullptr);
    EXPECT_EQ(control_tail_slot, &first->controls->next);
}

// With no tail slot to extend, continue_list 1 falls back to the head of current_window's list.
// The window's own control is freed first, since clearing the head loses the only way to reach it.
TEST_F(ControlTest, ContinuingWithNoListYetStartsTheCurrentWindowsList) {
    test_support::free_controls(window->controls);
    window->controls = nullptr;
    control_tail_slot = nullptr;
    add_control(100, 100, 20, 20, 7, "", 1, action_a, STYLE_BEVELLED);
    ASSERT_NE(window->controls, nullptr);
    EXPECT_EQ(window->controls->left, 100);
}

TEST_F(ControlTest, PollingNoWindowReadsTheMouseAndFindsNothing) {
    current_window = nullptr;
    mouse_driver_log_clear();
    EXPECT_EQ(poll_current_window(), -1);
    EXPECT_EQ(mouse_driver_services(), (std::vector<int>{3}));
}

// Runs in the child process. The log is cleared after the heap is set to fail, so the report
// counts only driver calls made by add_control or later.
void control_without_memory() {
    heap_fail_after(0);
    mouse_driver_log_clear();
    add_control(100, 100, 20, 20, 7, "", 1, no_action, STYLE_BEVELLED);
}

// Runs at the child's exit and reaches the parent as text through a pipe, because the child's log
// is not visible in the parent's memory.
std::string services_report() { return "services=" + std::to_string(mouse_driver_log().size()); }

TEST_F(ControlTest, FailedControlAllocationPrintsTheMessageAndExits) {
    show_pointer_at(400, 400);
    const test_support::child_result result =
        test_support::run_in_child(control_without_memory, services_report);
    // A body that returned would end the child with 99, so status 1 shows that add_control itself
    // ended the program.
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.error_output, test_support::OUT_OF_MEMORY_MESSAGE);
    EXPECT_EQ(result.report, "services=0") << "nothing drawn after the failure";
}

}  // namespace
