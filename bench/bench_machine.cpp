// The machine of the editor benchmark: the deliverables' machine with no
// window. Nothing is shown and nothing waits; like a deliverable, it keeps
// no record of driver calls and plans no heap failures.
#include "display.h"
#include "machine_parts.h"

const char* const display_title = "editor_bench";

void display_open() {}
void display_close() {}
void display_pump(bool, bool) {}
void display_present() {}

void test_port_driver_call(const dos_regs&) {}
bool test_port_may_allocate() {
    return true;
}
void test_port_allocated() {}
