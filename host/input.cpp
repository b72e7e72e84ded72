// The input queue: what the user did, applied to the mouse driver and the
// keyboard buffer only when the program enters the platform.
#include "input.h"

#include <chrono>
#include <cstdint>
#include <deque>

#include "display.h"
#include "machine_parts.h"
#include "video.h"

namespace {

enum class event_kind { move, buttons, key, hold };

struct input_event {
    event_kind kind = event_kind::move;
    int a = 0;  // x, button bits, character or reads
    int x = 0;
    int y = 0;
};

// The display may block only once the program has entered this many times
// in a row finding nothing new and the screen has stood still this long: a
// program that is drawing enters the platform between its drawing calls
// (hiding and showing the pointer), and must not be made to wait there.
constexpr int QUIET_ENTRIES_BEFORE_WAIT = 8;
constexpr auto STILL_SCREEN_BEFORE_WAIT = std::chrono::milliseconds(2);
using clock_type = std::chrono::steady_clock;

struct queue_state {
    std::deque<input_event> events;
    bool button_unreported = false;  // a button change no service 3 has reported
    int hold_reads = 0;              // service 3 reads still to pass
    unsigned long pushes = 0;        // events pushed so far, to notice new ones
    int quiet_entries = 0;
    std::uint32_t seen_generation = 0;  // video memory as of the last entry
    clock_type::time_point screen_changed{};
};

queue_state queue;

void push(const input_event& event) {
    queue.events.push_back(event);
    ++queue.pushes;
}

bool blocked(bool waiting_for_key) {
    if (keyboard_count() > 0) return true;
    if (waiting_for_key) return false;
    return queue.button_unreported || queue.hold_reads > 0;
}

}  // namespace

void input_push_move(int x, int y) {
    push({event_kind::move, 0, x, y});
}

void input_push_buttons(int buttons, int x, int y) {
    push({event_kind::buttons, buttons, x, y});
}

void input_push_key(int character) {
    push({event_kind::key, character, 0, 0});
}

void input_push_hold(int reads) {
    push({event_kind::hold, reads, 0, 0});
}

bool input_pending() {
    return !queue.events.empty();
}

void input_apply(bool waiting_for_key) {
    while (!queue.events.empty() && !blocked(waiting_for_key)) {
        const input_event event = queue.events.front();
        queue.events.pop_front();
        switch (event.kind) {
        case event_kind::move:
            mouse_driver_apply_move(event.x, event.y);
            break;
        case event_kind::buttons:
            mouse_driver_apply_buttons(event.a, event.x, event.y);
            queue.button_unreported = true;
            break;
        case event_kind::key:
            keyboard_put(event.a);
            break;
        case event_kind::hold:
            queue.hold_reads = event.a > 0 ? event.a : 0;
            break;
        }
    }
    if (waiting_for_key) {
        queue.button_unreported = false;
        queue.hold_reads = 0;
    }
}

void input_note_mouse_read() {
    queue.button_unreported = false;
    if (queue.hold_reads > 0) --queue.hold_reads;
}

void platform_enter() {
    const clock_type::time_point now = clock_type::now();
    if (video().generation != queue.seen_generation) {
        queue.seen_generation = video().generation;
        queue.screen_changed = now;
        queue.quiet_entries = 0;
    }
    const bool may_wait = queue.events.empty() && !queue.button_unreported && keyboard_count() == 0 &&
                          queue.quiet_entries >= QUIET_ENTRIES_BEFORE_WAIT &&
                          now - queue.screen_changed >= STILL_SCREEN_BEFORE_WAIT;
    const unsigned long pushes_before = queue.pushes;
    const std::size_t pending_before = queue.events.size();
    display_pump(may_wait);
    input_apply(false);
    const bool nothing_new = queue.pushes == pushes_before && queue.events.size() == pending_before;
    if (!nothing_new) {
        queue.quiet_entries = 0;
    } else if (queue.quiet_entries < QUIET_ENTRIES_BEFORE_WAIT) {
        ++queue.quiet_entries;
    }
}

void input_reset() {
    queue = queue_state{};
}
