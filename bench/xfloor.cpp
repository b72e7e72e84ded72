// The floor beside the editor in bench/bench.py: the least an Xlib program
// does for what the editor's window does. It opens a window of the 640 x 480
// screen at the largest whole scale that fits the X screen, centred, fills it
// in one colour when it is exposed, takes pointer motion without drawing, and
// on a press of a button, and on each cell entered with a button held,
// toggles the grid cell under the pointer (the editor's cell layout) and
// fills its interior, white or grey.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <array>

int main() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return 2;
    const int screen = DefaultScreen(display);
    const int screen_w = DisplayWidth(display, screen);
    const int screen_h = DisplayHeight(display, screen);
    const int scale = std::max(1, std::min(screen_w / 640, screen_h / 480));
    const int w = 640 * scale;
    const int h = 480 * scale;
    const Window window = XCreateSimpleWindow(display, RootWindow(display, screen), (screen_w - w) / 2,
                                              (screen_h - h) / 2, static_cast<unsigned>(w),
                                              static_cast<unsigned>(h), 0, 0, 0);
    XStoreName(display, window, "xfloor");
    XSelectInput(display, window, ExposureMask | ButtonPressMask | PointerMotionMask);
    XMapWindow(display, window);
    const GC gc = XCreateGC(display, window, 0, nullptr);
    constexpr unsigned long grey = 0xAAAAAA;
    constexpr unsigned long white = 0xFFFFFF;
    std::array<bool, 256> set{};
    int last = -1;  // the cell the pointer is in while a button is held
    auto toggle = [&](int px, int py) {
        const int x = px / scale - 304;
        const int y = py / scale - 126;
        if (x < 0 || y < 0 || x >= 176 || y >= 176) {
            last = -1;
            return;
        }
        const int i = (y / 11) * 16 + x / 11;
        if (i == last) return;
        last = i;
        bool& cell = set[static_cast<std::size_t>(i)];
        cell = !cell;
        XSetForeground(display, gc, cell ? white : grey);
        XFillRectangle(display, window, gc, (305 + 11 * (i % 16)) * scale, (127 + 11 * (i / 16)) * scale,
                       static_cast<unsigned>(9 * scale), static_cast<unsigned>(9 * scale));
        XFlush(display);
    };
    for (;;) {
        XEvent e;
        XNextEvent(display, &e);
        if (e.type == Expose && e.xexpose.count == 0) {
            XSetForeground(display, gc, grey);
            XFillRectangle(display, window, gc, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h));
            for (int i = 0; i < 256; ++i) {
                if (!set[static_cast<std::size_t>(i)]) continue;
                XSetForeground(display, gc, white);
                XFillRectangle(display, window, gc, (305 + 11 * (i % 16)) * scale, (127 + 11 * (i / 16)) * scale,
                               static_cast<unsigned>(9 * scale), static_cast<unsigned>(9 * scale));
            }
            XFlush(display);
        } else if (e.type == ButtonPress) {
            last = -1;
            toggle(e.xbutton.x, e.xbutton.y);
        } else if (e.type == MotionNotify && (e.xmotion.state & (Button1Mask | Button2Mask | Button3Mask)) != 0) {
            toggle(e.xmotion.x, e.xmotion.y);
        }
    }
}
