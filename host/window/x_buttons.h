// The buttons, from the X server's own events and the state masks they
// carry: a release that happened where the window could not see it is
// noticed at the next button event or crossing, and on a focus change or
// while a button is held outside the window the server is asked. The
// pointer's moves are passed on here too, so that a button change is pushed
// where the pointer last was.
#pragma once

#include <X11/Xlib.h>

// Starts tracking for the window `window` on `display`, all buttons up.
void x_buttons_begin(Display* display, Window window);

// The pointer moved to (window_x, window_y): a move is pushed.
void x_buttons_pointer_at(int window_x, int window_y);

// The pointer entered (leaving false) or left the window, the buttons
// being `mask` (the server's state mask); true when that was a change.
bool x_buttons_crossing(bool leaving, unsigned mask, int window_x, int window_y);

// A button went down or up, the buttons before it being `mask`; true when
// the user did something (a button change was pushed).
bool x_buttons_button(bool pressed, unsigned button, unsigned mask, int window_x, int window_y);

// Focus or crossing changed: the server is asked at the next check.
void x_buttons_ask_soon();

// Asks the server when that is due; true when the buttons were not as last
// pushed.
bool x_buttons_check();
