// What the user does, in arrival order: pointer moves, button changes and
// characters, from the window or from a test script. The mouse driver and
// the console take events from here only when the program calls into the
// platform (a driver service, the key test, a character read), so the
// program sees them at its own polls and never from another thread.
//
// No press is lost: applying events stops after a button change until a
// service 3 read has reported it, and after a character until it has been
// read, so a press and release that arrive together are each seen in order
// at the position where they happened.
#pragma once

// Mouse moved to (x, y), screen pixels (clamped by the driver).
void input_push_move(int x, int y);

// The button bits became `buttons` (bit 0 left, 1 right, 2 middle), at (x, y).
void input_push_buttons(int buttons, int x, int y);

// A character typed (an extended key is pushed as 0, then its code).
void input_push_key(int character);

// Test scripts only: the events behind this one wait until `reads` more
// service 3 reads have happened (the user holding still).
void input_push_hold(int reads);

// True while events are waiting to be applied.
bool input_pending();

// Called at every entry of the program into the platform: lets the display
// collect what the user did and show the screen, then applies what may be
// applied. May block, when nothing has happened for a while, until
// something does.
void platform_enter();

// Empties the queue.
void input_reset();
