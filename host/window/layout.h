// Where the emulated screen sits in the window: the largest integer scale
// that fits, centred, with black bars around it.
#pragma once

struct layout {
    int scale = 1;
    int left = 0;  // window pixel of the screen's top-left corner
    int top = 0;
};

// The layout of a screen_w x screen_h screen in a window_w x window_h window.
layout layout_for(int window_w, int window_h, int screen_w, int screen_h);

// A window pixel to a screen pixel: truncated, and clamped to the screen so
// that the bars and a drag outside the window give edge pixels.
void window_to_screen(const layout& l, int screen_w, int screen_h, int window_x, int window_y, int& x, int& y);
