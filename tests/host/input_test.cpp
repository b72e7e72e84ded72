// The input queue: events reach the driver and the keyboard only at the
// program's entries into the platform, in order, and no press is lost.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <vector>

#include "display.h"
#include "machine/console.h"
#include "machine/interrupt.h"
#include "headless.h"
#include "input.h"
#include "machine.h"
#include "mouse_driver.h"
#include "video.h"

namespace {

struct reading {
    int buttons;
    int x;
    int y;
    bool operator==(const reading&) const = default;
};

std::ostream& operator<<(std::ostream& out, const reading& r) {
    return out << "{buttons " << r.buttons << " at " << r.x << ", " << r.y << "}";
}

reading read_mouse() {
    dos_regs regs;
    regs.ax = 3;
    dos_interrupt(0x33, regs);
    return {regs.bx, regs.cx, regs.dx};
}

std::vector<reading> read_mouse_times(int count) {
    std::vector<reading> readings;
    for (int i = 0; i < count; ++i) readings.push_back(read_mouse());
    return readings;
}

void call(int service) {
    dos_regs regs;
    regs.ax = static_cast<std::uint16_t>(service);
    dos_interrupt(0x33, regs);
}

class InputTest : public ::testing::Test {
protected:
    void SetUp() override {
        machine_reset();
        video().width = 640;
        video().height = 480;
        video().pixels.fill(7);
        call(0);
    }
};

TEST_F(InputTest, PressAndReleasePushedTogetherAreEachReadInOrder) {
    input_push_move(5, 5);
    input_push_buttons(1, 10, 20);
    input_push_buttons(0, 30, 40);
    input_push_buttons(2, 50, 60);
    input_push_buttons(0, 50, 60);
    const std::vector<reading> expected = {{0, 5, 5}, {1, 10, 20}, {0, 30, 40}, {2, 50, 60}, {0, 50, 60},
                                           {0, 50, 60}};
    EXPECT_EQ(read_mouse_times(6), expected);
    EXPECT_FALSE(input_pending());
}

TEST_F(InputTest, MovesAreHandedOverOneARead) {
    input_push_buttons(1, 10, 10);
    input_push_move(11, 10);
    input_push_move(11, 10);  // no new position: nothing to report
    input_push_move(12, 10);
    input_push_move(5000, 10);  // clamped to the edge
    input_push_move(7000, 10);  // the same edge pixel again
    input_push_buttons(0, 13, 10);
    const std::vector<reading> expected = {{1, 10, 10}, {1, 11, 10}, {1, 12, 10}, {1, 639, 10}, {0, 13, 10}};
    EXPECT_EQ(read_mouse_times(5), expected);
    EXPECT_FALSE(input_pending());
}

// The pointer routines read the mouse to choose the pointer's shape and
// define it at once (service 3, then 9): such a read reports nothing, so a
// change that lands in a redraw still reaches the program's next poll.
TEST_F(InputTest, AReadFollowedByAPointerDefinitionLeavesTheChangeForTheNextPoll) {
    struct burst_case {
        const char* name;
        std::vector<int> services;  // the driver calls between two polls
        std::vector<reading> polls;
    };
    const burst_case cases[] = {
        {"a hide and a show", {3, 9, 2, 3, 9, 1}, {{0, 320, 240}, {1, 10, 10}, {0, 10, 10}}},
        {"two redraws", {3, 9, 2, 3, 9, 1, 3, 9, 2, 3, 9, 1}, {{0, 320, 240}, {1, 10, 10}, {0, 10, 10}}},
        {"no driver call", {}, {{0, 320, 240}, {1, 10, 10}, {0, 10, 10}}},
    };
    for (const burst_case& c : cases) {
        machine_reset();
        call(0);
        std::vector<reading> polls;
        polls.push_back(read_mouse());
        // A quick click, both halves arriving while the program redraws.
        input_push_buttons(1, 10, 10);
        input_push_buttons(0, 10, 10);
        for (int pass = 0; pass < 2; ++pass) {
            for (const int service : c.services) {
                dos_regs regs;
                regs.ax = static_cast<std::uint16_t>(service);
                dos_interrupt(0x33, regs);
            }
            key_waiting();
            polls.push_back(read_mouse());
        }
        EXPECT_EQ(polls, c.polls) << c.name;
    }
}

TEST_F(InputTest, HoldKeepsTheStateForThatManyReads) {
    input_push_buttons(1, 100, 100);
    input_push_hold(3);
    input_push_buttons(0, 100, 100);
    const std::vector<reading> expected = {
        {1, 100, 100}, {1, 100, 100}, {1, 100, 100}, {1, 100, 100}, {0, 100, 100}};
    EXPECT_EQ(read_mouse_times(5), expected);
}

TEST_F(InputTest, NothingIsAppliedBeforeTheProgramEntersThePlatform) {
    input_push_move(100, 50);
    EXPECT_TRUE(input_pending());
    EXPECT_EQ(mouse_driver_x(), 320);
    EXPECT_EQ(key_waiting(), 0);
    EXPECT_FALSE(input_pending());
    EXPECT_EQ(mouse_driver_x(), 100);
    EXPECT_EQ(mouse_driver_y(), 50);
}

TEST_F(InputTest, AMoveRedrawsAVisiblePointerAtTheNextEntry) {
    call(1);
    ASSERT_EQ(video_pixel(320, 240), 0) << "the default arrow's tip";
    input_push_move(400, 300);
    EXPECT_EQ(video_pixel(320, 240), 0);
    key_waiting();
    EXPECT_EQ(video_pixel(320, 240), 7);
    EXPECT_EQ(video_pixel(400, 300), 0);
}

TEST_F(InputTest, ACharacterHoldsBackLaterEventsUntilItIsRead) {
    input_push_key('a');
    input_push_move(100, 100);
    EXPECT_EQ(key_waiting(), 1);
    EXPECT_EQ(read_mouse(), (reading{0, 320, 240}));
    EXPECT_EQ(read_key(), 'a');
    EXPECT_EQ(read_mouse(), (reading{0, 100, 100}));
}

TEST_F(InputTest, ReadKeyIsNotHeldBackByAnUnreadButtonChange) {
    input_push_buttons(1, 10, 10);
    input_push_hold(5);
    input_push_key('x');
    EXPECT_EQ(read_key(), 'x');
    EXPECT_EQ(read_mouse(), (reading{1, 10, 10}));
}

TEST_F(InputTest, ResetEmptiesTheQueue) {
    input_push_move(1, 1);
    input_push_key('q');
    input_reset();
    EXPECT_FALSE(input_pending());
    EXPECT_EQ(read_mouse(), (reading{0, 320, 240}));
}

// The headless display gives up on a program that polls for input that will
// never come, and only then: unseen input keeps the program going.
class IdleTest : public InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        headless_set_idle_limit(200);
    }
    void TearDown() override { headless_set_idle_limit(0); }
};

TEST_F(IdleTest, PollingWithNothingToComeAborts) {
    EXPECT_DEATH(
        {
            for (;;) key_waiting();
        },
        "headless machine: the program waits for input that the test never sent");
}

TEST_F(IdleTest, ReadKeyWithNothingToComeAborts) {
    EXPECT_DEATH(read_key(), "headless machine: the program waits for input that the test never sent");
}

TEST_F(IdleTest, UnseenInputNeverCountsAsIdle) {
    struct unseen_case {
        const char* name;
        void (*push)();
    };
    const unseen_case cases[] = {
        {"an unread character", [] { input_push_key('k'); }},
        {"an unreported button change", [] { input_push_buttons(1, 5, 5); }},
        {"a hold still to pass", [] {
             input_push_hold(3);
             input_push_move(9, 9);
         }},
    };
    for (const unseen_case& c : cases) {
        EXPECT_EXIT(
            {
                c.push();
                for (int i = 0; i < 5000; ++i) key_waiting();
                std::exit(0);
            },
            ::testing::ExitedWithCode(0), "")
            << c.name;
    }
}

TEST_F(IdleTest, AProgramThatIsDrawingIsNeverMadeToWait) {
    // Between its drawing calls a program enters the platform many times in
    // a row with nothing new (each hide or show reads the mouse and defines
    // the pointer): the display must not block there, only once the screen
    // has stood still.
    EXPECT_EXIT(
        {
            for (int i = 0; i < 2000; ++i) {
                video_plot(i % 640, 0, i % 16);
                for (int call_number = 0; call_number < 10; ++call_number) read_mouse();
            }
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// A window shows the screen only once the program has gone quiet: never
// between the drawing calls of a redraw (each hide and show reads the mouse
// and defines the pointer), and soon once the program only polls.
TEST_F(IdleTest, TheScreenIsShownOnlyOnceTheProgramHasGoneQuiet) {
    const std::vector<int> hide = {3, 9, 2};
    const std::vector<int> show = {3, 9, 1};
    auto calls = [](const std::vector<int>& services) {
        for (const int service : services) call(service);
    };
    call(1);
    const long before = headless_show_pumps();
    for (int round = 0; round < 200; ++round) {
        calls(hide);
        video_plot(round % 640, 10, round % 16);
        calls(show);
        calls(hide);  // an item that draws nothing new
        calls(show);
        if (round % 3 == 0) input_push_move(100 + round % 50, 100);
        key_waiting();
        read_mouse();
    }
    EXPECT_EQ(headless_show_pumps(), before) << "shown from the middle of a redraw";
    int entries = 0;
    while (headless_show_pumps() == before && entries < 100) {
        key_waiting();
        read_mouse();
        entries += 2;
    }
    EXPECT_LE(entries, 8) << "entries before an idle program's screen is shown";
}

TEST_F(IdleTest, ResetClearsTheDisplayCounters) {
    display_open();
    display_close();
    display_open();
    EXPECT_EQ(headless_open_count(), 2);
    EXPECT_TRUE(headless_is_open());
    machine_reset();
    EXPECT_EQ(headless_open_count(), 0);
    EXPECT_FALSE(headless_is_open());
}

}  // namespace
