// The test port of a deliverable: nothing is recorded and nothing fails on
// purpose (the tests' machine, headless.cpp, is the one that watches).
#include "machine_parts.h"

void test_port_driver_call(const dos_regs&) {}

bool test_port_may_allocate() {
    return true;
}

void test_port_allocated() {}
