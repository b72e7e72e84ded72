/*
 * Computes the integer scale and centring of the screen in the window, and maps window pixels back
 * through the same layout.
 */
#include "layout.h"

#include <algorithm>

layout layout_for(int window_w, int window_h, int screen_w, int screen_h) {
    layout l;
    if (screen_w <= 0 || screen_h <= 0) return l;
    // A 640x480 screen in a 1300x1000 window gets scale 2, left 10 and top 20. In a window too
    // small for scale 1 the offsets turn negative.
    l.scale = std::max(1, std::min(window_w / screen_w, window_h / screen_h));
    l.left = (window_w - screen_w * l.scale) / 2;
    l.top = (window_h - screen_h * l.scale) / 2;
    return l;
}

void window_to_screen(const layout& l, int screen_w, int screen_h, int window_x, int window_y, int& x, int& y) {
    const int dx = window_x - l.left;
    const int dy = window_y - l.top;
    // Division rounding towards minus infinity: left of the screen is left.
    x = std::clamp(dx >= 0 ? dx / l.scale : -1, 0, std::max(0, screen_w - 1));
    y = std::clamp(dy >= 0 ? dy / l.scale : -1, 0, std::max(0, screen_h - 1));
}
