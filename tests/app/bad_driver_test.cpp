/*
 * Starts the whole program in a child process and checks how early a refused graphics driver ends
 * it. The child's exit status and error output are compared, then counters gathered by
 * start_report.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/program.h"
#include "headless.h"
#include "machine.h"
#include "mouse_driver.h"
#include "tests/app/editor_stand_in.h"
#include "tests/support/records.h"
#include "tests/support/screen.h"
#include "video.h"

namespace {

void start_program() {
    char name[] = "POINTSMITH.EXE";
    char option[] = "/m";
    char* argv[] = {name, option, nullptr};
    program_entry(2, argv);
}

// Each counter belongs to a later stage of the start-up, so a nonzero one tells how far the
// program got.
std::string start_report() {
    return "displays=" + std::to_string(headless_open_count()) +
           " services=" + std::to_string(mouse_driver_log().size()) +
           " video_width=" + std::to_string(video().width) +
           " editor=" + std::to_string(editor_seen.calls);
}

TEST(RefusedDriver, EndsWithStatusOneBeforeTouchingScreenOrMouse) {
    machine_reset();
    const test_support::child_result result = test_support::run_in_child(start_program, start_report);
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.error_output, "") << "nothing is printed";
    EXPECT_EQ(result.report, "displays=0 services=0 video_width=0 editor=0");
}

}  // namespace
