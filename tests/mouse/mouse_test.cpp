/*
 * Checks the pointer code by what reaches a mouse driver that logs each call's service number and
 * register words and keeps a shape, a hot spot and a visibility counter. A typical test places the
 * mouse with mouse_driver_set, makes a request, then compares the log and the driver's state with
 * the expected values. pointer_lock, pointer_desc, mouse_regs and the driver are globals shared by
 * the tests, so the fixtures put them back to a known state first. The log has to be emptied after
 * any setup call, because the expected service lists name every call since the last clear.
 */
#include "mouse/mouse.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "machine.h"
#include "mouse_driver.h"
#include "tests/support/pictures.h"

namespace {

// Bits of the driver's button word, so they can be combined: LEFT | RIGHT is 3. The same word
// comes back in bx after a poll.
constexpr int LEFT = 1;
constexpr int RIGHT = 2;
constexpr int MIDDLE = 4;

using picture = test_support::pointer_picture;
using test_support::HAND_PICTURE;
using test_support::PRESS_PICTURE;

// The picture row that a shape's mask and cursor words spell.
std::string row_of(const pointer_shape& shape, int row) {
    // A shape is 16 mask words followed by 16 cursor words, so a row's cursor word lies 16 after
    // its mask word. For example, mask 0xE1FF with cursor 0x0C00 spells "...#OO#.........".
    std::string text;
    for (int column = 0; column < 16; ++column) {
        // Bit 15 is the leftmost pixel, column 0.
        const unsigned bit = 0x8000u >> column;
        const bool mask = (shape[static_cast<std::size_t>(row)] & bit) != 0;
        const bool cursor = (shape[static_cast<std::size_t>(row + 16)] & bit) != 0;
        // '?' stands for both bits set. No picture holds that character, so such a pixel fails the
        // comparison.
        text += mask ? (cursor ? '?' : '.') : (cursor ? 'O' : '#');
    }
    return text;
}

class MouseTest : public ::testing::Test {
protected:
    void SetUp() override {
        machine_reset();
        // Tests on this fixture start locked; InitWorksUnderTheLock depends on it.
        pointer_lock = 1;
        pointer_desc = {&HAND_POINTER, 4, 1};
        mouse_regs = dos_regs{};
    }
};

// The driver reset and HAND_POINTER defined; the log cleared after it.
class InitialisedMouseTest : public MouseTest {
protected:
    void SetUp() override {
        MouseTest::SetUp();
        mouse_init();
        // pointer_show calls nothing while the lock is set, so it must be open before the show and
        // hide tests.
        pointer_lock_clear();
        mouse_driver_log_clear();
    }
};

TEST(PointerShapes, EveryWordMatchesItsPictureRow) {
    struct named_shape {
        const char* name;
        const pointer_shape& shape;
        const picture& rows;
    };
    for (const named_shape& s : {named_shape{"HAND_POINTER", HAND_POINTER, HAND_PICTURE},
                                 named_shape{"PRESS_POINTER", PRESS_POINTER, PRESS_PICTURE}}) {
        for (int row = 0; row < 16; ++row) {
            EXPECT_EQ(row_of(s.shape, row), s.rows[static_cast<std::size_t>(row)])
                << s.name << " row " << row;
        }
    }
}

TEST_F(MouseTest, InitResetsThenDefinesTheHandAndLeavesThePointerHidden) {
    // The left button is held to prove that initialising defines the hand whatever the buttons
    // say.
    mouse_driver_set(100, 50, LEFT);
    mouse_init();

    EXPECT_EQ(mouse_driver_services(), (std::vector<int>{0, 9}));
    EXPECT_EQ(mouse_driver_shape(), HAND_POINTER);
    EXPECT_EQ(mouse_driver_hot_x(), 4);
    EXPECT_EQ(mouse_driver_hot_y(), 1);
    // The counter stands at -1 after a reset, and the pointer is visible once a show brings it to
    // 0.
    EXPECT_EQ(mouse_driver_visibility(), -1);
    EXPECT_EQ(pointer_desc.shape, &HAND_POINTER);
    EXPECT_EQ(pointer_desc.hot_x, 4);
    EXPECT_EQ(pointer_desc.hot_y, 1);
}

TEST_F(MouseTest, InitWorksUnderTheLock) {
    ASSERT_NE(pointer_lock, 0);
    mouse_init();
    EXPECT_EQ(mouse_driver_services(), (std::vector<int>{0, 9}));
}

TEST_F(InitialisedMouseTest, ShowRequestsFollowTheLeftButtonAndTheValueAsked) {
    struct show_case {
        const char* name;
        int buttons;
        std::int16_t value;
        const pointer_shape* shape;
        int hot_x;
        int service;  // 1 show, 2 hide
    };
    // Only the value 1 shows; 0, 2 and -1 all hide. Only the left bit picks the shape: button
    // words 1 and 7 give the press pointer, while 0, 2 and 4 give the hand.
    constexpr show_case cases[] = {
        {"show, button up", 0, 1, &HAND_POINTER, 4, 1},
        {"show, left down", LEFT, 1, &PRESS_POINTER, 2, 1},
        {"hide, button up", 0, 0, &HAND_POINTER, 4, 2},
        {"hide, left down", LEFT, 0, &PRESS_POINTER, 2, 2},
        {"value 2 hides", 0, 2, &HAND_POINTER, 4, 2},
        {"value -1 hides", LEFT, -1, &PRESS_POINTER, 2, 2},
        {"right button alone", RIGHT, 1, &HAND_POINTER, 4, 1},
        {"middle button alone", MIDDLE, 1, &HAND_POINTER, 4, 1},
        {"all three buttons", LEFT | RIGHT | MIDDLE, 1, &PRESS_POINTER, 2, 1},
    };
    for (const show_case& c : cases) {
        // Each case needs an empty log and a fresh counter, which the single SetUp run by the
        // framework would give only to the first.
        SetUp();
        // Start from the other shape so that a missing redefinition shows.
        pointer_desc = c.shape == &HAND_POINTER ? pointer_desc_rec{&PRESS_POINTER, 2, 1}
                                                : pointer_desc_rec{&HAND_POINTER, 4, 1};
        mouse_driver_set(200, 150, c.buttons);
        const int visibility = mouse_driver_visibility();

        pointer_show(c.value);

        // The order matters: service 3 reads the buttons, 9 defines the shape they select, and
        // only then is the pointer shown or hidden.
        EXPECT_EQ(mouse_driver_services(), (std::vector<int>{3, 9, c.service})) << c.name;
        EXPECT_EQ(pointer_desc.shape, c.shape) << c.name;
        EXPECT_EQ(pointer_desc.hot_x, c.hot_x) << c.name;
        EXPECT_EQ(pointer_desc.hot_y, 1) << c.name;
        EXPECT_EQ(mouse_driver_shape(), *c.shape) << c.name;
        EXPECT_EQ(mouse_driver_hot_x(), c.hot_x) << c.name;
        EXPECT_EQ(mouse_driver_hot_y(), 1) << c.name;
        EXPECT_EQ(mouse_driver_visibility(), c.service == 1 ? visibility + 1 : visibility - 1)
            << c.name;
    }
}

TEST_F(InitialisedMouseTest, UnderTheLockShowAndHideMakeNoDriverCall) {
    pointer_show(1);
    ASSERT_EQ(mouse_driver_visibility(), 0);
    mouse_driver_log_clear();
    // With the left button down, a request that slipped past the lock would also change the shape
    // to the press pointer.
    mouse_driver_set(10, 10, LEFT);

    pointer_lock_set();
    EXPECT_EQ(pointer_lock, 1);
    pointer_show(0);
    pointer_show(1);
    pointer_show(0);

    EXPECT_TRUE(mouse_driver_log().empty());
    EXPECT_EQ(mouse_driver_visibility(), 0);
    EXPECT_EQ(pointer_desc.shape, &HAND_POINTER);
    EXPECT_EQ(pointer_desc.hot_x, 4);

    pointer_lock_clear();
    EXPECT_EQ(pointer_lock, 0);
    EXPECT_TRUE(mouse_driver_log().empty()) << "setting and clearing the lock call the driver";
    pointer_show(0);
    // Requests made under the lock are dropped, not queued: only this hide reaches the driver
    // after unlocking.
    EXPECT_EQ(mouse_driver_services(), (std::vector<int>{3, 9, 2}));
}

TEST_F(InitialisedMouseTest, AnyNonZeroLockValueCountsAsSet) {
    // A negative value catches a test for 1 or for greater than zero.
    pointer_lock = -7;
    pointer_show(1);
    EXPECT_TRUE(mouse_driver_log().empty());
}

TEST_F(InitialisedMouseTest, HideAndShowNestThroughTheDriverCounter) {
    pointer_show(1);
    ASSERT_EQ(mouse_driver_visibility(), 0);
    // From 0 the counter goes to -1, -2 and back to -1, still hidden; the last show returns it to
    // 0.
    pointer_show(0);
    pointer_show(0);
    pointer_show(1);
    EXPECT_LT(mouse_driver_visibility(), 0) << "hide, hide, show leaves the pointer hidden";
    pointer_show(1);
    EXPECT_EQ(mouse_driver_visibility(), 0) << "the second show makes it visible";
}

TEST_F(InitialisedMouseTest, TheShapeChangesOnlyAtShowAndHideRequests) {
    pointer_show(1);
    mouse_driver_set(300, 200, LEFT);
    mouse_state state{};
    mouse_poll(state);
    EXPECT_EQ(state.button, 1);
    EXPECT_EQ(mouse_driver_shape(), HAND_POINTER) << "a press alone redefines nothing";

    // The pair leaves the counter where it was, at 0, while picking up the held button.
    pointer_show(0);
    pointer_show(1);
    EXPECT_EQ(mouse_driver_shape(), PRESS_POINTER);
    EXPECT_EQ(mouse_driver_hot_x(), 2);
}

TEST_F(InitialisedMouseTest, PollReadsLeftButtonAndPositionAndKeepsThePrevious) {
    mouse_state state{};
    mouse_driver_set(123, 45, LEFT | RIGHT);
    mouse_poll(state);
    EXPECT_EQ(state.button, 1);
    EXPECT_EQ(state.x, 123);
    EXPECT_EQ(state.y, 45);

    // The same state record is polled again, so its first readings must move to the previous
    // fields before new ones replace them.
    mouse_driver_set(7, 300, RIGHT);
    mouse_poll(state);
    EXPECT_EQ(state.button, 0) << "the right button alone is not the left";
    EXPECT_EQ(state.x, 7);
    EXPECT_EQ(state.y, 300);
    EXPECT_EQ(state.previous_button, 1);
    EXPECT_EQ(state.previous_x, 123);
    EXPECT_EQ(state.previous_y, 45);

    EXPECT_EQ(mouse_driver_services(), (std::vector<int>{3, 3}));
    // mouse_regs keeps the whole button word, 2 here, although state.button is 0.
    EXPECT_EQ(mouse_regs.bx, RIGHT);
    EXPECT_EQ(mouse_regs.cx, 7);
    EXPECT_EQ(mouse_regs.dx, 300);
}

TEST_F(InitialisedMouseTest, PollReadsTheMouseUnderTheLock) {
    pointer_lock_set();
    mouse_driver_set(50, 60, LEFT);
    mouse_state state{};
    mouse_poll(state);
    EXPECT_EQ(mouse_driver_services(), (std::vector<int>{3}));
    EXPECT_EQ(state.button, 1);
    EXPECT_EQ(state.x, 50);
    EXPECT_EQ(state.y, 60);
}

TEST_F(InitialisedMouseTest, DefinePassesTheHotSpotOfTheDescriptionAndTheShape) {
    // set_pointer receives only the shape; the hot spot comes from pointer_desc, x in bx and y in
    // cx.
    pointer_desc = {&PRESS_POINTER, 2, 1};
    mouse_regs.bx = 0x1234;
    set_pointer(pointer_desc.shape);

    ASSERT_EQ(mouse_driver_log().size(), 1u);
    EXPECT_EQ(mouse_driver_log()[0].service, 9);
    EXPECT_EQ(mouse_driver_log()[0].bx, 2);
    EXPECT_EQ(mouse_driver_log()[0].cx, 1);
    EXPECT_EQ(mouse_driver_shape(), PRESS_POINTER);
    EXPECT_EQ(mouse_regs.bx, 0x1234) << "set_pointer leaves mouse_regs alone";
}

TEST_F(InitialisedMouseTest, CallPassesTheThreeWordsAndNotTheService) {
    mouse_regs.bx = 11;
    mouse_regs.cx = 22;
    mouse_regs.dx = 33;
    // A reset overwrites bx with 3, so the 11 in the log proves the words were taken before the
    // call's results were copied back.
    const std::uint16_t status = mouse_call(0, mouse_regs);
    ASSERT_EQ(mouse_driver_log().size(), 1u);
    EXPECT_EQ(mouse_driver_log()[0].bx, 11);
    EXPECT_EQ(mouse_driver_log()[0].cx, 22);
    EXPECT_EQ(mouse_driver_log()[0].dx, 33);
    EXPECT_EQ(status, 0xFFFF) << "the reset's status word comes back";
    EXPECT_EQ(mouse_regs.ax, 0) << "the service number is not stored in the record";
    EXPECT_EQ(mouse_regs.bx, 3) << "result words are copied back";
}

}  // namespace
