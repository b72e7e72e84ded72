// The fatal ends of the whole program, each in a child process checked from
// outside (exit status, standard error): every allocation of a run is made
// to fail in turn.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/program.h"
#include "heap_control.h"
#include "input.h"
#include "machine.h"
#include "tests/support/records.h"
#include "tests/support/screen.h"

namespace {

// The allocations of a run in the order the design makes them: the title
// strip's record and close box, the dialog's record and its two saved bands,
// then the dialog's close box, seven buttons and 256 cells.
enum class allocation { window, control, image };
std::vector<allocation> allocations_of_a_run() {
    std::vector<allocation> order = {allocation::window, allocation::control, allocation::window, allocation::image,
                                     allocation::image};
    order.insert(order.end(), 264, allocation::control);
    return order;
}

int failing_allocation = -1;

// The program as the user starts it; Esc ends it at the first pass.
void run_program_failing() {
    machine_reset();
    heap_fail_after(failing_allocation);
    input_push_key(27);
    char name[] = "POINTSMITH.EXE";
    char* argv[] = {name, nullptr};
    std::exit(program_entry(1, argv));
}

std::string allocations_report() { return std::to_string(heap_allocation_count()); }

TEST(FatalEnds, EveryAllocationThatFailsEndsTheProgramWithStatusOne) {
    const std::vector<allocation> order = allocations_of_a_run();
    for (std::size_t k = 0; k <= order.size(); ++k) {
        failing_allocation = static_cast<int>(k);
        const test_support::child_result result = test_support::run_in_child(run_program_failing, allocations_report);
        if (k == order.size()) {
            EXPECT_EQ(result.exit_status, 0) << "every allocation granted: a normal end";
            EXPECT_EQ(result.error_output, "");
            EXPECT_EQ(result.report, std::to_string(k)) << "the run makes exactly these allocations";
            continue;
        }
        const bool control = order[k] == allocation::control;
        EXPECT_EQ(result.exit_status, 1) << "allocation " << k;
        EXPECT_EQ(result.error_output, control ? test_support::OUT_OF_MEMORY_MESSAGE : "")
            << "allocation " << k << (control ? " (a control)" : " (a window record or a saved image)");
        EXPECT_EQ(result.report, std::to_string(k)) << "allocation " << k << ": ended at the first refusal";
    }
}

}  // namespace
