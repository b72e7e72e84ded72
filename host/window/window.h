// The window's parts reach each other here: a window pixel as a pixel of
// the emulated screen, for the input the window turns into events.
#pragma once

// A window pixel to a screen pixel, clamped to the screen.
void window_screen_position(int window_x, int window_y, int& x, int& y);
