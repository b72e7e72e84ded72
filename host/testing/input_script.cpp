/*
 * Steers the queue's timeline for test scripts, and empties queue and keyboard buffer.
 */
#include "input_script.h"

#include "clock.h"
#include "headless.h"
#include "input_queue.h"
#include "machine_parts.h"

void input_push_hold(int reads) {
    if (reads <= 0) return;
    const std::uint64_t now = clock_now_us();
    // A timeline lying in the past is first brought up to now, so the hold counts from now.
    if (input_queue.last_when_us < now) input_queue.last_when_us = now;
    input_queue.last_when_us += static_cast<std::uint64_t>(reads) * HEADLESS_READ_US;
}

void input_reset() {
    input_queue = input_queue_rec{};
}

void keyboard_reset() {
    keyboard_buffer.clear();
}
