// The input queue: events reach the driver and the keyboard only at the
// program's entries into the platform, as the driver's timeline reaches the
// time they happened. A polling program sees every move, a busy one only
// where the pointer is, and no press or release is lost. The tests' clock
// moves HEADLESS_READ_US at each mouse read.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <vector>

#include "display.h"
#include "headless.h"
#include "input.h"
#include "input_script.h"
#include "machine.h"
#include "machine/console.h"
#include "machine/interrupt.h"
#include "mouse_driver.h"
#include "video.h"
#include "window/frame_policy.h"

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

// What a polling program sees: the readings, each run of equal ones once,
// with how many reads each lasted.
struct seen {
    std::vector<reading> states;
    std::vector<int> reads;
};

seen poll_until_settled(int limit = 100000) {
    seen s;
    for (int i = 0; i < limit; ++i) {
        const reading r = read_mouse();
        if (s.states.empty() || !(s.states.back() == r)) {
            s.states.push_back(r);
            s.reads.push_back(0);
        }
        ++s.reads.back();
        if (!input_pending() && i > 0 && s.reads.back() > 1) break;
    }
    return s;
}

void call(int service) {
    dos_regs regs;
    regs.ax = static_cast<std::uint16_t>(service);
    dos_interrupt(0x33, regs);
}

// Reads in a button state's least life.
constexpr int LIFE_READS = BUTTON_MIN_LIFE_MS * 1000 / static_cast<int>(HEADLESS_READ_US);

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

TEST_F(InputTest, PressesAndReleasesPushedTogetherAreEachSeenInOrderAndLiveTheirTime) {
    input_push_move(5, 5);
    input_push_buttons(1, 10, 20);
    input_push_buttons(0, 30, 40);
    input_push_buttons(2, 50, 60);
    input_push_buttons(0, 50, 60);
    const seen s = poll_until_settled();
    const std::vector<reading> expected = {{0, 5, 5}, {1, 10, 20}, {0, 30, 40}, {2, 50, 60}, {0, 50, 60}};
    EXPECT_EQ(s.states, expected);
    for (std::size_t i = 1; i + 1 < s.reads.size(); ++i)
        EXPECT_GE(s.reads[i], LIFE_READS) << "reads of " << s.states[i];
    EXPECT_FALSE(input_pending());
}

// Events that arrive late (the window looks at the X connection once a
// millisecond) but happened while the program polled are each seen; events
// that happened while the program was busy merge into the last position,
// and still no press or release is lost.
TEST_F(InputTest, WhatAPollSeesIsToldByWhenEventsHappened) {
    struct timed_event {
        int buttons;  // -1: a move
        int x;
        int y;
        int at_us;    // after the first event
    };
    struct timeline_case {
        const char* name;
        int busy_us;  // the program is busy this long from the first event on; 0: it polls
        std::vector<timed_event> events;
        std::vector<reading> seen;
    };
    std::vector<timed_event> row;
    std::vector<reading> row_seen = {{0, 100, 100}};
    for (int cell = 0; cell < 16; ++cell) {
        row.push_back({-1, 100 + 11 * cell, 100, 500 * cell});
        if (cell > 0) row_seen.push_back({0, 100 + 11 * cell, 100});
    }
    const timeline_case cases[] = {
        {"a row of 16 cells crossed in 8 ms while polling", 0, row, row_seen},
        {"the same row crossed while the program is busy 3 s", 3000000, row, {{0, 265, 100}}},
        {"a drag across ten cells while busy",
         3000000,
         {{1, 100, 100, 0}, {-1, 122, 100, 100000}, {-1, 155, 100, 200000}, {-1, 199, 100, 300000},
          {0, 199, 100, 400000}},
         {{1, 100, 100}, {1, 199, 100}, {0, 199, 100}}},
        {"clicks 0 ms apart while busy",
         3000000,
         {{1, 10, 10, 0}, {0, 10, 10, 0}, {1, 20, 10, 0}, {0, 20, 10, 0}},
         {{1, 10, 10}, {0, 10, 10}, {1, 20, 10}, {0, 20, 10}}},
    };
    for (const timeline_case& c : cases) {
        SetUp();
        // The X server's clock is seen once, with no delay, before the events.
        read_mouse();
        const unsigned long server_start = 5000;
        input_note_server_time(server_start);
        input_push_move(320, 240);
        read_mouse_times(10);
        const unsigned long first = server_start + 1;
        if (c.busy_us > 0) {
            headless_busy(static_cast<std::uint64_t>(c.busy_us));
        } else {
            read_mouse_times(8000 / static_cast<int>(HEADLESS_READ_US) + 10);  // polling while they happen
        }
        // They reach the queue only now, all at once.
        for (const timed_event& e : c.events) {
            input_note_server_time(first + static_cast<unsigned long>(e.at_us / 1000));
            if (e.buttons < 0)
                input_push_move(e.x, e.y);
            else
                input_push_buttons(e.buttons, e.x, e.y);
        }
        const seen s = poll_until_settled();
        EXPECT_EQ(s.states, c.seen) << c.name;
    }
}

TEST_F(InputTest, AProgramWithSlowPassesStillSeesEveryMoveOfAFastRow) {
    // Sixteen moves 0.5 ms apart reach the queue together, 8 ms late; two
    // of each of the X server's milliseconds lie a tenth of one apart. A
    // program whose passes (a key test, a poll, then what the poll asks
    // for) take 0.7 ms still sees each in its turn at its poll: also when it
    // hides and shows the pointer between its polls, and when it reads the
    // mouse again as it does so, as a control redrawn does to choose the
    // pointer's shape.
    struct pass_case {
        const char* name;
        int redraws;         // pointer hides and shows after the poll
        bool read_to_redraw;  // each preceded by a read
    };
    for (const pass_case c : {pass_case{"polls only", 0, false}, pass_case{"hides and shows the pointer", 2, false},
                              pass_case{"reads again to hide and show it", 2, true}}) {
        SetUp();
        read_mouse();
        input_note_server_time(5000);
        input_push_move(320, 240);
        read_mouse_times(10);
        read_mouse_times(8000 / static_cast<int>(HEADLESS_READ_US) + 10);
        for (int cell = 0; cell < 16; ++cell) {
            input_note_server_time(5001 + static_cast<unsigned long>(cell / 2));
            input_push_move(100 + 11 * cell, 100);
        }
        std::vector<int> columns;
        for (int i = 0; i < 100 && (input_pending() || columns.empty() || columns.back() != 265); ++i) {
            key_waiting();
            const reading r = read_mouse();
            if (columns.empty() || columns.back() != r.x) columns.push_back(r.x);
            for (int e = 0; e < c.redraws; ++e) {
                headless_busy(700 / (c.redraws + 1));
                if (c.read_to_redraw) read_mouse();
                call(e % 2 == 0 ? 2 : 1);
            }
            headless_busy(700 / (c.redraws + 1));
        }
        std::vector<int> want;
        for (int cell = 0; cell < 16; ++cell) want.push_back(100 + 11 * cell);
        EXPECT_EQ(columns, want) << c.name;
    }
}

TEST_F(InputTest, AClickLivesItsTimeOnceWhenTheHostKeepsTheProcessFromACpuWhileTheDisplayWorks) {
    // Every entry's display work is held up 1 ms by the host: that is the
    // display's time, not the program's, and not to be taken off twice. The
    // press, read at once, still lives BUTTON_MIN_LIFE_MS of the program's
    // own passes (0.3 ms each), not for ever.
    read_mouse();
    headless_set_pump_hook([] { headless_cpu_wait(1000); });
    input_push_buttons(1, 10, 10);
    input_push_buttons(0, 10, 10);
    int held = 0;
    bool released = false;
    for (int pass = 0; pass < 200 && !released; ++pass) {
        key_waiting();
        const int buttons = read_mouse().buttons;
        if (buttons != 0) ++held;
        released = held > 0 && buttons == 0;
        headless_busy(200);
    }
    headless_set_pump_hook(nullptr);
    EXPECT_TRUE(released);
    const int passes_of_life = BUTTON_MIN_LIFE_MS * 1000 / 300;
    EXPECT_GE(held, passes_of_life);
    EXPECT_LE(held, passes_of_life + 2);
}

TEST_F(InputTest, ThreeHundredClicksAtOnceAreThreeHundredPressesAndReleases) {
    read_mouse();
    input_note_server_time(100);
    input_push_move(50, 50);
    read_mouse();
    headless_busy(2000000);
    for (int i = 0; i < 300; ++i) {
        input_note_server_time(200);
        input_push_buttons(1, 50, 50);
        input_note_server_time(200);
        input_push_buttons(0, 50, 50);
    }
    int presses = 0;
    int releases = 0;
    int last = 0;
    for (int i = 0; i < 1000000 && (input_pending() || last != 0); ++i) {
        const int buttons = read_mouse().buttons;
        if (buttons != last) ++(buttons != 0 ? presses : releases);
        last = buttons;
    }
    EXPECT_EQ(presses, 300);
    EXPECT_EQ(releases, 300);
}

// The pointer routines read the mouse to choose the pointer's shape and
// define it at once (service 3, then 9): a change that such a read returns
// first still reaches the program's next poll, as it lives its time.
TEST_F(InputTest, AChangeFirstReadByARedrawStillReachesTheNextPoll) {
    struct burst_case {
        const char* name;
        std::vector<int> services;  // the driver calls between two polls
    };
    const burst_case cases[] = {
        {"a hide and a show", {3, 9, 2, 3, 9, 1}},
        {"two redraws", {3, 9, 2, 3, 9, 1, 3, 9, 2, 3, 9, 1}},
        {"no driver call", {}},
    };
    for (const burst_case& c : cases) {
        machine_reset();
        call(0);
        std::vector<reading> polls;
        polls.push_back(read_mouse());
        // A quick click, both halves arriving while the program redraws.
        input_push_buttons(1, 10, 10);
        input_push_buttons(0, 10, 10);
        for (int pass = 0; pass < 2 * LIFE_READS; ++pass) {
            for (const int service : c.services) call(service);
            key_waiting();
            const reading r = read_mouse();
            if (!(polls.back() == r)) polls.push_back(r);
        }
        const std::vector<reading> expected = {{0, 320, 240}, {1, 10, 10}, {0, 10, 10}};
        EXPECT_EQ(polls, expected) << c.name;
    }
}

// The life runs in real time: a state that the program has read and then
// waited on (idle, blocked in the display) has lived it.
TEST_F(InputTest, AButtonStateHasLivedItsTimeWhileTheProgramWaited) {
    input_push_buttons(1, 100, 100);
    EXPECT_EQ(read_mouse(), (reading{1, 100, 100}));
    for (int i = 0; i < 2 * LIFE_READS; ++i) key_waiting();  // idle: each waits for the user
    input_push_buttons(0, 100, 100);
    key_waiting();
    EXPECT_EQ(read_mouse(), (reading{0, 100, 100})) << "the release waited for a life already lived";
}

TEST_F(InputTest, HoldKeepsTheStateForThatManyReads) {
    input_push_buttons(1, 100, 100);
    input_push_hold(3 * LIFE_READS);
    input_push_buttons(0, 100, 100);
    const seen s = poll_until_settled();
    const std::vector<reading> expected = {{1, 100, 100}, {0, 100, 100}};
    EXPECT_EQ(s.states, expected);
    EXPECT_GE(s.reads[0], 3 * LIFE_READS);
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

TEST_F(InputTest, AnUnreadCharacterNeverHoldsTheMouseBack) {
    input_push_key('a');
    input_push_move(100, 100);
    input_push_buttons(1, 110, 100);
    EXPECT_EQ(key_waiting(), 1);
    const seen s = poll_until_settled();
    const std::vector<reading> expected = {{0, 100, 100}, {1, 110, 100}};
    EXPECT_EQ(s.states, expected);
    EXPECT_EQ(read_key(), 'a');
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
            for (;;) {
                key_waiting();
                read_mouse();
            }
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
        {"a button change not yet read", [] { input_push_buttons(1, 5, 5); }},
        {"a hold still to pass", [] {
             input_push_hold(3000);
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

TEST_F(IdleTest, AProgramThatDrawsOnEveryPassIsNeverMadeToWait) {
    EXPECT_EXIT(
        {
            for (int i = 0; i < 2000; ++i) {
                video_plot(i % 640, 0, i % 16);
                key_waiting();
                read_mouse();
            }
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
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

// Frames, on the tests' display, which follows the window's frame policy.
class FrameTest : public InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        display_open();
        call(1);
        key_waiting();  // the first frame
        ASSERT_EQ(headless_frames(), 1);
    }
};

TEST_F(FrameTest, AFrameGoesOutAtThePassEndNotInTheMiddleOfADrawing) {
    input_push_buttons(1, 100, 100);
    read_mouse();  // the program sees the press and redraws
    call(2);
    video_plot(5, 5, 1);
    call(1);
    EXPECT_EQ(headless_frames(), 1) << "shown from the middle of a redraw";
    key_waiting();
    EXPECT_EQ(headless_frames(), 2) << "a pass that answered a press ends";
}

TEST_F(FrameTest, AProgramThatDrawsOnEveryPassIsStillShown) {
    const int passes = 2000;  // a read each: 200 ms of the tests' clock
    for (int i = 0; i < passes; ++i) {
        video_plot(i % 640, 1, i % 16);
        key_waiting();
        read_mouse();
    }
    const long frames = headless_frames() - 1;
    const long periods = passes * static_cast<long>(HEADLESS_READ_US) / 1000 / static_cast<long>(FRAME_PERIOD_MS);
    EXPECT_GE(frames, periods);
    EXPECT_LE(frames, 2 * periods + 2) << "at most a regular and an immediate frame a period";
}

TEST_F(FrameTest, AProgramThatNeverTestsForAKeyIsShownWithinAFramePeriod) {
    // A long action: it draws, then keeps the platform busy without a pass end.
    video_plot(7, 7, 2);
    int reads = 0;
    while (headless_frames() == 1 && reads < 1000) {
        read_mouse();
        ++reads;
    }
    EXPECT_EQ(headless_frames(), 2);
    EXPECT_LE(reads * static_cast<int>(HEADLESS_READ_US), static_cast<int>(FRAME_PERIOD_MS) * 1000 + 200);
}

// The rule itself, case by case.
TEST(FramePolicyTest, WhenAFrameGoesOut) {
    struct policy_case {
        const char* name;
        frame_facts facts;
        bool show_now;
        int wait_ms;
    };
    auto facts = [](bool pass_end, bool button, bool drew, bool idle, std::uint64_t since_change_us,
                    std::uint64_t since_frame_ms, std::uint64_t since_drawn_ms) {
        frame_facts f;
        f.pass_end = pass_end;
        f.button_changed = button;
        f.program_drew = drew;
        f.idle = idle;
        f.stale = true;
        f.us_since_change = since_change_us;
        f.ms_since_frame = since_frame_ms;
        f.ms_since_drawn_frame = since_drawn_ms;
        return f;
    };
    frame_facts unchanged;
    unchanged.idle = true;
    frame_facts first = facts(true, false, false, false, 0, 0, 0);
    first.first = true;
    first.overdue = true;
    frame_facts first_mid_drawing = first;
    first_mid_drawing.pass_end = false;
    first_mid_drawing.us_since_change = 50000;
    frame_facts damaged = facts(true, false, false, false, 100, 2, 2);
    damaged.overdue = true;
    const policy_case cases[] = {
        {"nothing changed, idle: wait for the user", unchanged, false, 1000},
        {"the first frame, at the first pass end", first, true, -1},
        {"never a first frame from the middle of the start-up", first_mid_drawing, false, -1},
        {"the window lost what it showed", damaged, true, -1},
        {"the pointer moved 2 ms after a frame, idle pass end: held", facts(true, false, false, true, 100, 2, 99),
         false, 14},
        {"the pointer moved, a period after the frame", facts(true, false, false, false, 100, 16, 99), true, -1},
        {"a press 2 ms after a pointer frame", facts(true, true, true, false, 100, 2, 2), true, -1},
        {"a cell toggled 2 ms after a pointer frame", facts(true, false, true, false, 100, 2, 99), true, -1},
        {"a second toggle within the period: held", facts(true, false, true, false, 100, 2, 2), false, -1},
        {"in the middle of a drawing", facts(false, true, true, false, 15999, 99, 99), false, -1},
        {"a change unshown a whole period, mid-drawing", facts(false, false, true, false, 16000, 99, 99), true, -1},
    };
    for (const policy_case& c : cases) {
        const frame_step step = frame_policy_step(c.facts);
        EXPECT_EQ(step.show_now || step.show_after_wait, c.show_now || c.wait_ms == 14) << c.name;
        EXPECT_EQ(step.show_now, c.show_now) << c.name;
        EXPECT_EQ(step.wait_ms, c.wait_ms) << c.name;
    }
}

}  // namespace
