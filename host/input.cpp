// The input queue: what the user did, applied to the mouse driver and the
// keyboard buffer only when the program enters the platform.
#include "input.h"

#include <chrono>
#include <cstddef>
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

// A program that is drawing enters the platform between its drawing calls
// (each hide or show of the pointer reads the mouse and defines the pointer)
// a few times in a row with nothing new. It draws with the pointer hidden,
// and hide and show requests nest, so a run of quiet entries with the
// pointer hidden can come from the middle of a drawing: then the screen must
// also have stood still a while. With the pointer shown, more quiet entries
// than a redraw makes between two drawing calls are enough. The screen is
// then taken as finished: it may be shown, and a little later the display
// may block until the user acts.
constexpr int QUIET_ENTRIES_BEFORE_SHOW = 6;
constexpr int QUIET_ENTRIES_BEFORE_WAIT = 8;
constexpr auto STILL_SCREEN_WHILE_HIDDEN = std::chrono::milliseconds(2);
using clock_type = std::chrono::steady_clock;

struct queue_state {
    std::deque<input_event> events;
    bool unreported = false;     // a move or button change no read has reported yet
    bool read_in_doubt = false;  // the last driver call was a read: reported unless a definition follows
    int hold_reads = 0;          // service 3 reads still to pass
    unsigned long pushes = 0;    // events pushed so far, to notice new ones
    int quiet_entries = 0;
    std::uint32_t seen_generation = 0;  // video memory as of the last entry
    clock_type::time_point screen_changed{};  // when the last entry found it changed
};

queue_state queue;

void push(const input_event& event) {
    queue.events.push_back(event);
    ++queue.pushes;
}

bool blocked(bool waiting_for_key) {
    if (keyboard_count() > 0) return true;
    if (waiting_for_key) return false;
    return queue.unreported || queue.hold_reads > 0;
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
            if (mouse_driver_apply_move(event.x, event.y)) queue.unreported = true;
            break;
        case event_kind::buttons:
            mouse_driver_apply_buttons(event.a, event.x, event.y);
            queue.unreported = true;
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
        queue.unreported = false;
        queue.read_in_doubt = false;
        queue.hold_reads = 0;
    }
}

void input_note_mouse_read() {
    queue.read_in_doubt = true;
    if (queue.hold_reads > 0) --queue.hold_reads;
}

void platform_enter(platform_entry entry) {
    // The read before this entry reported the driver's state to the program,
    // unless the program only wanted the button to choose the pointer's shape.
    if (queue.read_in_doubt) {
        queue.read_in_doubt = false;
        if (entry != platform_entry::mouse_define) queue.unreported = false;
    }
    if (video().generation != queue.seen_generation) {
        queue.seen_generation = video().generation;
        queue.quiet_entries = 0;
        queue.screen_changed = clock_type::now();
    }
    bool may_show = queue.quiet_entries >= QUIET_ENTRIES_BEFORE_SHOW;
    if (may_show && !mouse_driver_pointer_shown())
        may_show = clock_type::now() - queue.screen_changed >= STILL_SCREEN_WHILE_HIDDEN;
    const bool settled = queue.events.empty() && !queue.unreported && keyboard_count() == 0;
    const bool may_wait = may_show && settled && queue.quiet_entries >= QUIET_ENTRIES_BEFORE_WAIT;
    const unsigned long pushes_before = queue.pushes;
    display_pump(may_show, may_wait);
    const std::size_t waiting_before = queue.events.size();
    input_apply(false);
    if (queue.pushes != pushes_before || queue.events.size() != waiting_before) {
        queue.quiet_entries = 0;
    } else if (queue.quiet_entries < QUIET_ENTRIES_BEFORE_WAIT) {
        ++queue.quiet_entries;
    }
}

void input_reset() {
    queue = queue_state{};
}
