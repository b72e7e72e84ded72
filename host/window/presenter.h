// Shows video memory in the window: only the tiles that changed since the
// last frame are converted and sent, the whole window after a change of
// mode, palette or size, or when the window lost what it showed. Video
// memory is converted into an image of the screen's own size (in shared
// memory where the X server can see it); the X server scales it into the
// window (RENDER, nearest pixel), so the cost on our side does not grow with
// the window. The window is mapped with its first frame, drawn after the
// map: the window has no background, so the screen shows nothing of it
// until the frame is there.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>

#include "layout.h"
#include "pixel_format.h"

struct presenter_target {
    Display* display = nullptr;
    Window window = 0;
    Visual* visual = nullptr;
    int depth = 0;
    pixel_format format;
};

// Starts presenting a screen of width x height into the unmapped window of
// window_w x window_h. False when no image can be had for the visual.
bool presenter_begin(const presenter_target& target, int window_w, int window_h, int width, int height);

// The screen became width x height (a new mode): everything again. False
// when no image can be had.
bool presenter_resize(int width, int height);

// The window became window_w x window_h: everything again.
void presenter_window_size(int window_w, int window_h);

// The window is about to go.
void presenter_end();

// An event of the presenter's own, by its type (the server finished
// reading an image); false for any other.
bool presenter_event(int type);

// The window lost what it showed: everything again.
void presenter_damage();

// An Expose event with this sequence number (the low 16 bits of the last
// request the server had taken when it made the event): everything again
// unless a whole frame was sent after it (the exposed part is already drawn
// over).
void presenter_exposed(std::uint16_t sequence);

// True when the window does not show what video memory holds.
bool presenter_stale();

// True when a frame must go out whatever the frame period: nothing shown
// yet, or the window lost what it showed.
bool presenter_overdue();

// True once the first frame has gone out (and the window is mapped).
bool presenter_shown();

// Milliseconds since the last frame went out.
std::uint64_t presenter_ms_since_frame();

// Sends a frame now (the first one maps the window).
void presenter_present();

// Where the screen sits in the window as it now is.
layout presenter_layout();
int presenter_width();
int presenter_height();
