#include "frame_policy.h"

namespace {

constexpr std::uint64_t FRAME_MS = 16;
// A wait with no frame due; signals end it at once through their pipe.
constexpr int IDLE_WAIT_MS = 1000;

}  // namespace

bool frame_policy_look_due(std::uint64_t us_since_look) {
    return us_since_look >= FRAME_POLICY_LOOK_INTERVAL_US;
}

// At most one frame a frame period, except the first and after damage; a
// frame held back is shown when it becomes due, unless the user acts first.
frame_step frame_policy_step(const frame_facts& facts) {
    frame_step step;
    if (!facts.may_show) return step;
    if (facts.stale && !facts.overdue && facts.ms_since_frame < FRAME_MS) {
        if (facts.may_wait) {
            step.wait_ms = static_cast<int>(FRAME_MS - facts.ms_since_frame);
            step.show_after_wait = true;
        }
        return step;
    }
    step.show_now = facts.stale;
    if (facts.may_wait) step.wait_ms = IDLE_WAIT_MS;
    return step;
}
