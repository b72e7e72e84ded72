// Watches a program's first frame from outside, cheaply at any screen size:
//
//   frame_watch SECONDS ROOT_RGB
//       paints the root ROOT_RGB, prints "ready", then at every damage of
//       the root reads a grid of 12 x 9 pixels spread over the screen; after
//       SECONDS prints the CLOCK_MONOTONIC nanoseconds of the first damage
//       after which every pixel of the grid showed its final colour and kept
//       it, or "none" when the screen never changed.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

std::int64_t now_ns() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

struct sample {
    std::int64_t at;
    std::vector<std::uint32_t> pixels;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: frame_watch SECONDS ROOT_RGB\n", stderr);
        return 2;
    }
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr) return 2;
    const Window root = DefaultRootWindow(d);
    const int width = DisplayWidth(d, DefaultScreen(d));
    const int height = DisplayHeight(d, DefaultScreen(d));
    XSetWindowBackground(d, root, std::strtoul(argv[2], nullptr, 16));
    XClearWindow(d, root);
    int damage_event = 0;
    int damage_error = 0;
    if (!XDamageQueryExtension(d, &damage_event, &damage_error)) return 2;
    XDamageCreate(d, root, XDamageReportRawRectangles);
    XSync(d, False);
    // Damage from before the start (the root's own clearing) is not the program's.
    while (XPending(d) > 0) {
        XEvent e;
        XNextEvent(d, &e);
    }
    const auto read_grid = [&] {
        std::vector<std::uint32_t> out;
        for (int gy = 0; gy < 9; ++gy)
            for (int gx = 0; gx < 12; ++gx) {
                XImage* image = XGetImage(d, root, (2 * gx + 1) * width / 24, (2 * gy + 1) * height / 18, 1, 1,
                                          AllPlanes, ZPixmap);
                out.push_back(image != nullptr ? static_cast<std::uint32_t>(XGetPixel(image, 0, 0)) : 0xFFFFFFFFu);
                if (image != nullptr) XDestroyImage(image);
            }
        return out;
    };
    const std::vector<std::uint32_t> start = read_grid();
    std::printf("ready\n");
    std::fflush(stdout);
    std::vector<sample> samples;
    const std::int64_t deadline = now_ns() + static_cast<std::int64_t>(std::atof(argv[1]) * 1e9);
    for (;;) {
        bool damaged = false;
        while (XPending(d) > 0) {
            XEvent e;
            XNextEvent(d, &e);
            damaged |= e.type == damage_event + XDamageNotify;
        }
        if (damaged) {
            const std::int64_t at = now_ns();
            samples.push_back({at, read_grid()});
        }
        const std::int64_t left = deadline - now_ns();
        if (left <= 0) break;
        pollfd fd{ConnectionNumber(d), POLLIN, 0};
        poll(&fd, 1, static_cast<int>(left / 1000000 + 1));
    }
    const std::vector<std::uint32_t> end = read_grid();
    std::int64_t first = -1;
    for (auto it = samples.rbegin(); it != samples.rend() && it->pixels == end; ++it) first = it->at;
    if (end == start || first < 0)
        std::printf("none\n");
    else
        std::printf("%lld\n", static_cast<long long>(first));
    XCloseDisplay(d);
    return 0;
}
