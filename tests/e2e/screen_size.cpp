// Tells the X clients that the screen changed size, as the server does after
// a RANDR change: a ConfigureNotify of the root window to every client that
// watches the root's structure. The X server's screen itself stays as it was
// (Xvfb cannot be resized). Usage: screen_size <width> <height>.
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: screen_size <width> <height>\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "screen_size: Can't open display\n");
        return 1;
    }
    const Window root = DefaultRootWindow(display);
    XEvent event{};
    event.xconfigure.type = ConfigureNotify;
    event.xconfigure.event = root;
    event.xconfigure.window = root;
    event.xconfigure.width = std::atoi(argv[1]);
    event.xconfigure.height = std::atoi(argv[2]);
    event.xconfigure.above = None;
    XSendEvent(display, root, False, StructureNotifyMask, &event);
    XSync(display, False);
    XCloseDisplay(display);
    return 0;
}
