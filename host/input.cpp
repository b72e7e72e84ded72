// The input queue: what the user did, applied to the mouse driver and the
// keyboard buffer as the driver's timeline reaches it, only when the program
// enters the platform. When a frame may go out is the display's frame
// policy's to say; what the queue tells it is what the program did.
#include "input.h"

#include <algorithm>

#include "clock.h"
#include "display.h"
#include "input_queue.h"
#include "machine_parts.h"
#include "video.h"

input_queue_rec input_queue;

namespace {

constexpr std::uint64_t BUTTON_MIN_LIFE_US = static_cast<std::uint64_t>(BUTTON_MIN_LIFE_MS) * 1000u;
constexpr std::uint64_t TIMELINE_MAX_LAG_US = static_cast<std::uint64_t>(TIMELINE_MAX_LAG_MS) * 1000u;
// A gap between two entries long enough to ask whether the host kept the
// machine from a CPU meanwhile.
constexpr std::uint64_t CPU_WAIT_GAP_US = 250;

input_queue_rec& q = input_queue;

// b - a, or 0 where a waits for the host counted late has put the clock
// behind an earlier reading.
std::uint64_t since(std::uint64_t a, std::uint64_t b) {
    return b > a ? b - a : 0;
}

// The program's own time: real time less what the display took while the
// program was busy and less the host's waits for a CPU outside it (a wait
// that fell in the display's work is in the display's time already).
// Button states live in it.
std::uint64_t program_us(std::uint64_t now) {
    const std::uint64_t other = q.platform_us + (q.cpu_wait_us - q.display_cpu_wait_us);
    return now > other ? now - other : 0;
}

// The timeline's time: real time less the waits for the user and the
// host's waits for a CPU (a program that the host does not run is not busy
// either). A wait ends
// when the user acts, but what wakes it may come late and all at once (the
// X server delivers in bursts): it is handed over as it happened. Behind
// pending events the timeline keeps the clock's pace, so the queue drains
// and the program goes idle again.
std::uint64_t timeline_clock_us(std::uint64_t now) {
    const std::uint64_t other = q.waited_us + q.cpu_wait_us;
    return now > other ? now - other : 0;
}

// Asks the host how long it has kept the process from a CPU, and adds what
// that grew by since it was last asked to the waits; returns that, 0 when
// the growth is not ours to take (it may have fallen in a wait for the user).
std::uint64_t take_cpu_wait() {
    const std::uint64_t total = clock_cpu_wait_us();
    std::uint64_t kept = 0;
    if (q.cpu_wait_unknown)
        q.cpu_wait_unknown = false;
    else if (total > q.cpu_wait_seen_us)
        kept = total - q.cpu_wait_seen_us;
    q.cpu_wait_us += kept;
    q.cpu_wait_seen_us = total;
    return kept;
}

// Notes the host's waits for a CPU, asking only after a gap in which the
// program ran (after a wait for the user, the next wait's gap asks).
void note_cpu_wait(std::uint64_t now) {
    if (q.last_pump_waited) {
        // What the host kept from the machine since the last count may have
        // fallen in the wait: it is not counted.
        q.cpu_wait_unknown = true;
    } else if (now - q.last_entry_us >= CPU_WAIT_GAP_US) {
        take_cpu_wait();
    }
    q.last_entry_us = now;
}

// After a long piece of the display's work for a busy program: the host's
// waits since the last count are taken now, and as much of them as the
// work lasted is the display's (counted once, in its time).
void note_cpu_wait_in_display(std::uint64_t took) {
    if (q.cpu_wait_unknown) return;
    q.display_cpu_wait_us += std::min(take_cpu_wait(), took);
}

void push(input_event event) {
    const std::uint64_t now = clock_now_us();
    std::uint64_t when = now;
    if (q.note_valid) {
        when = q.noted_us;
        q.note_valid = false;
    }
    // Kept in order: an event never happened before the one pushed ahead of
    // it, and mouse events at least a report apart. Characters typed at
    // once are all there at once.
    if (!q.events.empty() || q.last_when_us != 0) {
        const std::uint64_t spacing = event.kind == input_event_kind::key ? 0 : EVENT_SPACING_US;
        if (when < q.last_when_us + spacing) when = q.last_when_us + spacing;
    }
    event.when_us = when;
    q.last_when_us = when;
    q.events.push_back(event);
}

// Whether the button change at the front may be applied: the state it ends
// has been read and has lived its time.
bool button_state_done(std::uint64_t now) {
    if (q.unreported) return false;
    return !q.life_running || since(q.life_from_us, program_us(now)) >= BUTTON_MIN_LIFE_US;
}

// Applies what the timeline has reached. Waiting for a key, the program
// reads no mouse: then everything that has happened is applied and button
// states need no reader.
void apply(std::uint64_t now, bool waiting_for_key) {
    const std::uint64_t running = timeline_clock_us(now);
    if (q.events.empty()) {
        // Nothing pending: the timeline rests at the last event, and a new
        // one is reached as soon as it has happened.
        q.timeline_at_us = running;
        q.resting = true;
        if (!q.keys_due.empty() && keyboard_count() == 0) {
            keyboard_put(q.keys_due.front());
            q.keys_due.pop_front();
        }
        return;
    }
    std::uint64_t line = q.timeline_us + since(q.timeline_at_us, running);
    // From rest the timeline jumps to the first event. A polling program
    // sees every move in its turn: the timeline passes one move at a time,
    // each once a read has returned the one before and the program's pass
    // has ended since (it tests for a key between its polls: the other reads
    // of a pass, such as a redraw's to choose the pointer's shape, take no
    // move that its poll would not see). Then it goes to the next event at
    // once and no further, however long the pass took (two moves of one
    // millisecond of the X server's lie a tenth of one apart); until then a
    // move waits. A program that never tests for a key ends a pass at each
    // read. Behind the events still pending the timeline otherwise runs on
    // at the clock's pace, and moves made while nobody read merge.
    const std::uint64_t next = q.events.front().when_us;
    const bool may_step = q.read_since_event && (q.pass_since_read || !q.has_passes);
    if (q.resting) line = std::max(line, next);
    else if (may_step) line = next;
    if (!may_step && !q.unreported) {
        for (const input_event& e : q.events) {
            if (e.kind != input_event_kind::move) continue;
            if (line >= e.when_us && e.when_us > 0) line = e.when_us - 1;
            break;
        }
    }
    q.resting = false;
    if (line + TIMELINE_MAX_LAG_US < now) line = now - TIMELINE_MAX_LAG_US;
    if (waiting_for_key || line > now) line = now;
    q.timeline_us = line;
    q.timeline_at_us = running;

    bool moved = false;
    int move_x = 0;
    int move_y = 0;
    while (!q.events.empty()) {
        const input_event& e = q.events.front();
        if (e.when_us > line) break;
        if (!waiting_for_key && q.unreported) break;
        if (e.kind == input_event_kind::buttons) {
            if (!waiting_for_key && !button_state_done(now)) break;
            moved = false;
            mouse_driver_apply_buttons(e.a, e.x, e.y);
            q.unreported = true;
            q.life_running = false;
            q.button_changed = true;
        } else if (e.kind == input_event_kind::move) {
            // Moves the timeline passes at once merge into the last.
            moved = true;
            move_x = e.x;
            move_y = e.y;
        } else {
            q.keys_due.push_back(e.a);
        }
        q.events.pop_front();
    }
    if (!q.keys_due.empty() && keyboard_count() == 0) {
        keyboard_put(q.keys_due.front());
        q.keys_due.pop_front();
    }
    if (moved) mouse_driver_apply_move(move_x, move_y);
    if (moved || q.unreported) {
        q.read_since_event = false;
        q.pass_since_read = false;
    }
    if (waiting_for_key) {
        q.unreported = false;
        q.life_running = false;
    }
}

// The facts of this entry for the display, and the pump itself; the time
// it took is the display's, not the program's.
// Returns the clock after the pump.
std::uint64_t pump(std::uint64_t now, bool pass_end, bool waiting_for_key, bool entry_is_key = true) {
    const std::uint32_t generation = video().generation;
    if (generation != q.frame_generation && !q.change_noted) {
        q.change_noted = true;
        q.changed_at_us = now;
    }
    pump_facts facts;
    facts.pass_end = pass_end;
    facts.button_changed = q.button_changed;
    facts.program_drew = mouse_driver_program_drew();
    facts.us_since_change = q.change_noted ? now - q.changed_at_us : 0;
    // Idle: the program only polls. Not while anything waits to be applied
    // or read, or while its last pass drew.
    facts.idle = waiting_for_key || (pass_end && entry_is_key && !input_pending() && !q.unreported && keyboard_count() == 0 &&
                                     generation == q.pass_generation);
    facts.key_test = entry_is_key;
    if (entry_is_key) q.pass_generation = generation;
    const bool shown = display_pump(facts);
    const std::uint64_t after = clock_now_us();
    if (shown) {
        q.button_changed = false;
        q.change_noted = false;
        q.frame_generation = video().generation;
        mouse_driver_frame_shown();
    }
    // A button state's life runs in real time, but not while the display
    // works for the program (a frame presented between a redraw's read and
    // the next poll); waiting for the user is time like any other.
    if (facts.idle) {
        q.waited_us += after - now;
    } else {
        q.platform_us += after - now;
        if (after - now >= CPU_WAIT_GAP_US) note_cpu_wait_in_display(after - now);
    }
    q.last_pump_waited = facts.idle;
    return after;
}

}  // namespace

void input_note_server_time(unsigned long server_ms) {
    const std::uint64_t now = clock_now_us();
    const auto stamp = static_cast<std::uint32_t>(server_ms);
    if (!q.server_known) {
        q.server_known = true;
        q.server_ms = stamp;
        q.server_offset_us = static_cast<std::int64_t>(now) - q.server_ms * 1000;
    } else {
        // The stamps wrap at 32 bits: steps are taken as signed.
        q.server_ms += static_cast<std::int32_t>(stamp - q.server_last_ms);
        const std::int64_t offset = static_cast<std::int64_t>(now) - q.server_ms * 1000;
        if (offset < q.server_offset_us) q.server_offset_us = offset;
    }
    q.server_last_ms = stamp;
    const std::int64_t when = q.server_ms * 1000 + q.server_offset_us;
    q.noted_us = when < 0 ? 0 : (static_cast<std::uint64_t>(when) > now ? now : static_cast<std::uint64_t>(when));
    q.note_valid = true;
}

void input_push_move(int x, int y) {
    push({input_event_kind::move, 0, x, y, 0});
}

void input_push_buttons(int buttons, int x, int y) {
    push({input_event_kind::buttons, buttons, x, y, 0});
}

void input_push_key(int character) {
    push({input_event_kind::key, character, 0, 0, 0});
}

bool input_pending() {
    return !q.events.empty() || !q.keys_due.empty();
}

void input_note_mouse_read() {
    q.read_since_event = true;
    if (!q.unreported) return;
    q.unreported = false;
    q.life_running = true;
    q.life_from_us = program_us(clock_now_us());
}

void platform_enter(platform_entry entry) {
    const std::uint64_t now = clock_now_us();
    note_cpu_wait(now);
    if (entry == platform_entry::key) {
        q.has_passes = true;
        if (q.read_since_event) q.pass_since_read = true;
    }
    // The screen is whole where the program tests for a key, and where it
    // hands a file to the disk: what it drew before a long save is shown.
    const std::uint64_t after =
        pump(now, entry == platform_entry::key || entry == platform_entry::file, false, entry == platform_entry::key);
    apply(after, false);
}

void platform_wait_for_key() {
    platform_enter(platform_entry::key);
    while (keyboard_count() == 0) {
        apply(clock_now_us(), true);
        if (keyboard_count() != 0) break;
        pump(clock_now_us(), true, true);
    }
}
