#include "frame_policy.h"

namespace {

constexpr std::uint64_t FRAME_PERIOD_US = FRAME_PERIOD_MS * 1000;
// A wait with no frame due; signals end it at once through their pipe.
constexpr int IDLE_WAIT_MS = 1000;

}  // namespace

bool frame_policy_look_due(std::uint64_t us_since_look) {
    return us_since_look >= FRAME_POLICY_LOOK_INTERVAL_US;
}

frame_facts frame_facts_of(const pump_facts& pump) {
    frame_facts facts;
    facts.pass_end = pump.pass_end;
    facts.button_changed = pump.button_changed;
    facts.program_drew = pump.program_drew;
    facts.idle = pump.idle;
    facts.us_since_change = pump.us_since_change;
    return facts;
}

frame_step frame_policy_step(const frame_facts& facts) {
    frame_step step;
    if (facts.stale) {
        if (facts.first) {
            // The window appears with the program's whole first screen.
            step.show_now = facts.pass_end;
        } else if (facts.us_since_change >= FRAME_PERIOD_US) {
            // A change held a whole period: shown wherever the program is.
            step.show_now = true;
        } else if (facts.pass_end) {
            if (facts.overdue) {
                // The window lost what it showed.
                step.show_now = true;
            } else if (facts.button_changed) {
                // A press or release is answered at once; they come no
                // faster than a button state lives.
                step.show_now = true;
            } else if (facts.program_drew && facts.ms_since_drawn_frame >= FRAME_PERIOD_MS) {
                // The program's drawing (a cell toggled in a drag) at once,
                // but no more than once a period beside the regular frames.
                step.show_now = true;
                step.drawn_frame = true;
            } else if (facts.ms_since_frame >= FRAME_PERIOD_MS) {
                step.show_now = true;
            } else if (facts.idle) {
                // Too soon after the last frame: wait for the user until it is due.
                step.wait_ms = static_cast<int>(FRAME_PERIOD_MS - facts.ms_since_frame);
                step.show_after_wait = true;
                return step;
            }
        }
    }
    if (facts.idle) step.wait_ms = IDLE_WAIT_MS;
    return step;
}
