// What the user does, in arrival order: pointer moves, button changes and
// characters, from the window or from a test script. The mouse driver and
// the console take events from here only when the program calls into the
// platform (a driver service, the key test, a character read), so the
// program sees them at its own polls and never from another thread.
//
// Nothing is lost: events are handed over one at a time. After a move that
// changed the position, or a button change, nothing more is applied until a
// service 3 read has reported it, and after a character until it has been
// read, so every position the pointer was seen at and every press and
// release reaches the program's reads, in order, with the buttons as they
// were there. A read that the program follows at once with a pointer
// definition (service 9) only picks the pointer's shape for a redraw and
// reports nothing: the change stays for the program's next real read.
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

// How the program enters the platform.
enum class platform_entry {
    key,            // the key test or a character read
    mouse_read,     // mouse driver service 3
    mouse_define,   // mouse driver service 9
    mouse_other,    // any other mouse driver service
};

// Called at every entry of the program into the platform: lets the display
// collect what the user did and show the screen, then applies what may be
// applied. May block, when nothing has happened for a while, until
// something does.
void platform_enter(platform_entry entry);

// Empties the queue.
void input_reset();
