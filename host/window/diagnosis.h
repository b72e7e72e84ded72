// Why no window can be had, said in one line on standard error that names
// the program and the display; the process then ends with status 1.
#pragma once

#include <X11/Xlib.h>

#include <string>

// The display that DISPLAY names ("" when unset).
const char* display_name();

// True when neither DISPLAY nor WAYLAND_DISPLAY names a display.
bool no_display_named();

// "<program>: cannot open a window: <why>", status 1.
[[noreturn]] void cannot_open(const char* why);

// "<program>: cannot open a window on display <name>: <why>", status 1.
[[noreturn]] void cannot_reach(const std::string& why);

// Why the X server named by DISPLAY cannot be reached, found by trying its
// local socket once more; `said` is the window library's own reason, used
// where nothing better is found.
std::string why_unreachable(const std::string& said);

// Xlib's handler for a lost connection: one line and status 1; never returns.
int on_lost_display(Display*);
