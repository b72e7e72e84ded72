// What the user does, on a timeline: pointer moves, button changes and
// characters, each with the time it happened, from the window or from a
// test script. The mouse driver and the console take them only when the
// program calls into the platform (a driver service, the key test, a
// character read), so the program sees them at its own calls and never from
// another thread; what it sees there is told by time alone:
//
// - a service 3 read returns the driver's state at the moment of the call:
//   the events are applied as the driver's timeline reaches the time they
//   happened. The timeline runs with the clock, not while the display waits
//   for the user nor while the host keeps the process from a CPU, never
//   ahead of the clock and never more than TIMELINE_MAX_LAG_MS behind;
//   while nothing is pending it rests at the last event, and when an event
//   comes it jumps to it. It passes one move at a time, each once a read
//   has returned the one before and the program has tested for a key since
//   (a program that never does ends a pass at each read), and then at
//   once. So a program that polls sees every move at its poll, one after
//   another, whatever else it reads in its pass, and moves made while it
//   was busy (a slow save, a stop) merge into the last position;
// - no click is lost: a button state, once applied, is seen by at least one
//   read, at the position where the button changed, and then lives at least
//   BUTTON_MIN_LIFE_MS of the program's time before the next button change
//   is applied, as a physical switch does;
// - characters go into the keyboard buffer as the timeline reaches them and
//   never hold the mouse back.
#pragma once

#include <cstdint>

// How long a button state lives at least, in the program's time, once a
// read has seen it (a mouse's switch does not bounce faster).
constexpr int BUTTON_MIN_LIFE_MS = 5;

// The timeline never trails the clock by more than this: past it, what
// happened earlier merges, so the pointer never lags the user by more.
constexpr int TIMELINE_MAX_LAG_MS = 16;

// Mouse events that arrive with the same time, or out of order, are taken
// to be this far apart (a mouse reports no faster).
constexpr int EVENT_SPACING_US = 100;

// The next event pushed happened at this time of the X server (its
// millisecond timestamps): the queue maps the server's clock onto the
// machine's. Without a note an event happened when it is pushed.
void input_note_server_time(unsigned long server_ms);

// Mouse moved to (x, y), screen pixels (clamped by the driver).
void input_push_move(int x, int y);

// The button bits became `buttons` (bit 0 left, 1 right, 2 middle), at (x, y).
void input_push_buttons(int buttons, int x, int y);

// A character typed (an extended key is pushed as 0, then its code).
void input_push_key(int character);

// True while events are waiting to be applied.
bool input_pending();

// How the program enters the platform.
enum class platform_entry {
    key,         // the key test or a character read: a pass of the program's loop is over
    mouse_read,  // mouse driver service 3
    mouse_other, // any other mouse driver service
    file,        // a file created or committed: the disk may keep the program a while
};

// Called at every entry of the program into the platform: lets the display
// collect what the user did and show the screen, then applies what is due.
// May block, when the program is idle, until the user does something.
void platform_enter(platform_entry entry);
