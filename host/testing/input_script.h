// The input queue as test scripts steer it.
#pragma once

// The events pushed after this one happen `reads` mouse reads later (the
// user holding still that long).
void input_push_hold(int reads);

// Empties the queue and puts its timeline back to power-on.
void input_reset();

// Empties the keyboard buffer.
void keyboard_reset();

// Characters in the keyboard buffer, not yet read.
int keyboard_count();
