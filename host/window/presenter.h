// Shows video memory in the window: only the tiles that changed since the
// last frame are converted and sent, the whole window after a change of
// mode, palette or size, or when the window lost what it showed. The window
// is mapped with its first complete frame, so no black or partial frame is
// ever seen.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "layout.h"

// Starts presenting a screen of width x height into `window` (still hidden).
void presenter_begin(SDL_Window* window, int width, int height);

// The screen became width x height (a new mode): everything again.
void presenter_resize(int width, int height);

// The window is gone.
void presenter_end();

// The window lost what it showed: everything again.
void presenter_damage();

// True when the window does not show what video memory holds.
bool presenter_stale();

// True when a frame must go out whatever the frame period: nothing shown
// yet, or the window lost what it showed.
bool presenter_overdue();

// True once the first frame has gone out (and the window is mapped).
bool presenter_shown();

// Milliseconds since the last frame went out.
std::uint64_t presenter_ms_since_frame();

// Sends a frame now.
void presenter_present();

// Where the screen sits in the window as it now is.
layout presenter_layout();
int presenter_width();
int presenter_height();
