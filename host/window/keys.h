// The keyboard of the window: key presses as the characters the machine's
// keyboard buffer takes (an extended key as 0, then its DOS/V scan code).
// Printable ASCII, the control characters of Esc, Enter, Backspace, Tab and
// Ctrl+letter, and the extended keys; every other key gives nothing.
#pragma once

#include <X11/Xlib.h>

// A key went down: its keycode and the modifier state.
void keys_press(Display* display, unsigned keycode, unsigned state);
