// The machine of the editor benchmark: the deliverables' machine with no
// window. Nothing is shown and nothing waits; like a deliverable, it keeps
// no record of driver calls.
#include "display.h"

const char* const display_title = "editor_bench";

void display_open() {}
void display_close() {}
bool display_pump(const pump_facts&) {
    return false;
}
void display_present() {}
