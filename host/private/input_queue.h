// The input queue's own record, for the parts of the machine that share it:
// the queue itself (input.cpp) and the tests' machine, which scripts it
// (holds, a reset). Not for the program's code.
#pragma once

#include <cstdint>
#include <deque>

enum class input_event_kind { move, buttons, key };

struct input_event {
    input_event_kind kind = input_event_kind::move;
    int a = 0;  // button bits or character
    int x = 0;
    int y = 0;
    std::uint64_t when_us = 0;  // when it happened, on the machine's clock
};

struct input_queue_rec {
    std::deque<input_event> events;  // in the order and at the times they happened
    std::uint64_t last_when_us = 0;  // the time of the latest event pushed
    // Characters the timeline has reached: handed to the keyboard buffer one
    // at a time, each once the one before has been read, while the mouse
    // events behind them go on.
    std::deque<int> keys_due;
    // The X server's clock: its millisecond stamps, unwrapped, and how far
    // the machine's clock is ahead of it (the least seen, so that no event
    // is placed after it arrived).
    bool server_known = false;
    std::uint32_t server_last_ms = 0;
    std::int64_t server_ms = 0;
    std::int64_t server_offset_us = 0;
    bool note_valid = false;  // the next push takes noted_us
    std::uint64_t noted_us = 0;
    // The driver's timeline: how far it has got, and its clock (real time
    // less the waits for the user) when it got there.
    std::uint64_t timeline_us = 0;
    std::uint64_t timeline_at_us = 0;
    bool resting = true;           // nothing was pending at the last entry
    bool read_since_event = true;  // a read has returned what the last event applied left
    bool pass_since_read = true;   // and the program has tested for a key since
    bool has_passes = false;       // the program tests for keys: its passes end there
    std::uint64_t platform_us = 0;  // spent in the display while the program was busy, in all
    std::uint64_t waited_us = 0;    // spent in the display waiting for the user, in all
    std::uint64_t cpu_wait_us = 0;       // the host kept the machine from a CPU, in all (as counted)
    std::uint64_t display_cpu_wait_us = 0;  // of those, while the display worked for a busy program
    std::uint64_t cpu_wait_seen_us = 0;  // the host's own count when last asked
    std::uint64_t last_entry_us = 0;     // the clock at the last entry
    bool last_pump_waited = false;       // the last pump waited for the user
    bool cpu_wait_unknown = false;       // the host's count since then is not ours to take
    // The button state as the program has seen it.
    bool unreported = false;         // applied, not yet returned by a read
    bool life_running = false;       // a read has returned it ...
    std::uint64_t life_from_us = 0;  // ... at this much of the program's time
    // For the frames.
    bool button_changed = false;        // a button change applied since the last frame
    std::uint32_t pass_generation = 0;  // video memory at the end of the last pass
    std::uint32_t frame_generation = 0; // video memory at the last frame
    std::uint64_t changed_at_us = 0;    // when video memory first changed after it
    bool change_noted = false;
};

extern input_queue_rec input_queue;
