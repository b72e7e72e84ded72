// The benchmark's hands and eyes on the X server, the same for every program
// measured: it watches the root window's damage and reads pixels back, and
// acts through XTest. Times are CLOCK_MONOTONIC nanoseconds.
//
//   xprobe first-frame SECONDS [ROOT_RGB]
//       prints "ready", then reads back the pixels of the root's damage for
//       SECONDS, the reports that came together in one read; prints "first
//       T READS PARTIAL": T is when the screen first looked as it did at the
//       end (the program's first complete frame), PARTIAL how many reads
//       left it looking like neither the start nor the end (a black or
//       partial frame). With ROOT_RGB the root is painted that colour first,
//       so that a black frame shows. The moments come from a second
//       connection that only takes them, so that reading a large damage back
//       does not delay the moment of the next.
//   xprobe clicks REST_US LEAD_X LEAD_Y X Y PX PY [X Y PX PY ...]
//       first moves to (LEAD_X, LEAD_Y), a point from where the pointer
//       covers none of the pixels, and lets the damage settle; then for
//       each: moves to (X, Y), waits REST_US, presses the left button and
//       prints the nanoseconds until the pixel (PX, PY) changed, or
//       "timeout"; then releases. The pixel is read before the move, so a
//       pointer drawn on the way does not count; a rest of 150 ms or more
//       also lets the damage of the move pass before the press.
//   xprobe watch QUIET_MS MAX_MS
//       prints "ready", then records the root's damage from the first one
//       until none came for QUIET_MS (or MAX_MS after "ready"); prints
//       "damage FIRST LAST COUNT", the times of the first and the last, or
//       "damage none 0 0".
//   xprobe press-settle X Y QUIET_MS MAX_MS
//       moves to (X, Y), lets the damage settle, presses the left button and
//       records the damage until none came for QUIET_MS; prints "settle
//       FIRST LAST COUNT", the first and last damage in nanoseconds after the
//       press (-1 without one); then releases and lets it settle again.
//   xprobe motion X0 Y0 X1 Y1 PERIOD_US SECONDS
//       moves the pointer back and forth between the two points, one event
//       every PERIOD_US.
//   xprobe drag X Y PITCH COUNT PERIOD_US
//       presses at (X, Y), moves PITCH to the right COUNT - 1 times, one
//       event every PERIOD_US, and releases.
//   xprobe pixels X Y [X Y ...]
//       prints the colour of each pixel as RRGGBB.
//
// With XPROBE_TRACE set, watch and press-settle print each damage they
// record on stderr: its time and rectangle.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <time.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

Display* display = nullptr;
Window root = 0;
int damage_event = 0;

std::int64_t now_ns() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

void sleep_ns(std::int64_t until) {
    timespec t{};
    t.tv_sec = until / 1000000000;
    t.tv_nsec = until % 1000000000;
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) != 0) {
    }
}

std::uint32_t pixel(int x, int y) {
    XImage* image = XGetImage(display, root, x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) return 0xFFFFFFFF;
    const std::uint32_t value = static_cast<std::uint32_t>(XGetPixel(image, 0, 0)) & 0xFFFFFF;
    XDestroyImage(image);
    return value;
}

// A damage object on the root of d, with the reports it makes at once (a
// new one reports the whole root: that is no drawing) taken away; the
// connection's damage event base.
int watch_root_damage(Display* d) {
    int event = 0;
    int error = 0;
    if (!XDamageQueryExtension(d, &event, &error)) {
        std::fputs("xprobe: no DAMAGE extension\n", stderr);
        std::exit(2);
    }
    XDamageCreate(d, DefaultRootWindow(d), XDamageReportRawRectangles);
    XSync(d, False);
    while (XPending(d) > 0) {
        XEvent e;
        XNextEvent(d, &e);
    }
    return event;
}

void start_damage() { damage_event = watch_root_damage(display); }

// Waits on d until deadline for the next damage; false on timeout.
bool next_damage_on(Display* d, int event, std::int64_t deadline, XDamageNotifyEvent& out) {
    for (;;) {
        while (XPending(d) > 0) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == event + XDamageNotify) {
                out = *reinterpret_cast<XDamageNotifyEvent*>(&e);
                return true;
            }
        }
        const std::int64_t left = deadline - now_ns();
        if (left <= 0) return false;
        pollfd fd{ConnectionNumber(d), POLLIN, 0};
        poll(&fd, 1, static_cast<int>(std::max<std::int64_t>(1, left / 1000000)));
    }
}

bool next_damage(std::int64_t deadline, XDamageNotifyEvent& out) {
    return next_damage_on(display, damage_event, deadline, out);
}

void drain_damage(std::int64_t for_ns) {
    XDamageNotifyEvent e;
    const std::int64_t deadline = now_ns() + for_ns;
    while (next_damage(deadline, e)) {
    }
}

struct patch {
    std::int64_t at;
    int x, y, w, h;
    std::vector<std::uint32_t> pixels;
    std::size_t last_report = 0;  // first-frame: the damage reports that came before its pixels
};

std::vector<std::uint32_t> grab(int x, int y, int w, int h) {
    std::vector<std::uint32_t> out(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    XImage* image = XGetImage(display, root, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes,
                              ZPixmap);
    if (image == nullptr) return out;
    const bool plain = image->bits_per_pixel == 32 && image->byte_order == LSBFirst;
    for (int row = 0; row < h; ++row) {
        std::uint32_t* to = &out[static_cast<std::size_t>(row * w)];
        if (plain) {
            std::memcpy(to, image->data + static_cast<std::ptrdiff_t>(row) * image->bytes_per_line,
                        static_cast<std::size_t>(w) * 4);
            for (int column = 0; column < w; ++column) to[column] &= 0xFFFFFF;
        } else {
            for (int column = 0; column < w; ++column)
                to[column] = static_cast<std::uint32_t>(XGetPixel(image, column, row)) & 0xFFFFFF;
        }
    }
    XDestroyImage(image);
    return out;
}

// The moments of the root's damage, taken on a connection of their own by a
// thread that does nothing else, so that reading pixels back on the main
// connection (a large damage takes milliseconds) never delays them. Both
// connections see the same damage reports in the same order. The times are
// read only after the thread has ended.
struct damage_clock {
    Display* display = nullptr;
    int event = 0;
    std::int64_t deadline = 0;
    std::vector<std::int64_t> times;
    std::thread thread;

    bool start(std::int64_t until) {
        display = XOpenDisplay(nullptr);
        if (display == nullptr) return false;
        event = watch_root_damage(display);
        deadline = until;
        thread = std::thread([this] {
            XDamageNotifyEvent e;
            while (next_damage_on(display, event, deadline, e)) times.push_back(now_ns());
        });
        return true;
    }

    std::vector<std::int64_t> finish() {
        thread.join();
        XCloseDisplay(display);
        return times;
    }
};

// How much longer the clock watches than the pixels are read, so that it
// has taken every report that the reading saw.
constexpr std::int64_t CLOCK_GRACE_NS = 50000000;

int first_frame(double seconds, const char* root_rgb) {
    const int width = DisplayWidth(display, DefaultScreen(display));
    const int height = DisplayHeight(display, DefaultScreen(display));
    if (root_rgb != nullptr) {
        XSetWindowBackground(display, root, std::strtoul(root_rgb, nullptr, 16));
        XClearWindow(display, root);
        XSync(display, False);
    }
    const std::int64_t deadline = now_ns() + static_cast<std::int64_t>(seconds * 1e9);
    damage_clock clock;
    if (!clock.start(deadline + CLOCK_GRACE_NS)) {
        std::fputs("xprobe: cannot open a second connection\n", stderr);
        return 2;
    }
    start_damage();
    std::vector<std::uint32_t> screen = grab(0, 0, width, height);
    std::printf("ready\n");
    std::fflush(stdout);
    // Each patch is the pixels read back over the damage reported so far
    // (the reports that queued up while the last were read back: one read
    // of their bounds, so that the reading keeps up without taking the
    // server from the program). Reports come before any reply sent after
    // them, so the pixels read are the screen as it was after the last
    // report already queued when the reply came: that report's moment is
    // the patch's.
    std::vector<patch> patches;
    std::size_t reports = 0;
    XDamageNotifyEvent e;
    while (next_damage(deadline, e)) {
        int x0 = width, y0 = height, x1 = 0, y1 = 0;
        for (;;) {
            ++reports;
            x0 = std::min(x0, std::max(0, static_cast<int>(e.area.x)));
            y0 = std::min(y0, std::max(0, static_cast<int>(e.area.y)));
            x1 = std::max(x1, std::min(width, e.area.x + e.area.width));
            y1 = std::max(y1, std::min(height, e.area.y + e.area.height));
            if (XEventsQueued(display, QueuedAfterReading) == 0 || !next_damage(0, e)) break;
        }
        if (x1 <= x0 || y1 <= y0) continue;
        patch p{0, x0, y0, x1 - x0, y1 - y0, {}};
        p.pixels = grab(p.x, p.y, p.w, p.h);
        p.last_report = reports + static_cast<std::size_t>(XEventsQueued(display, QueuedAlready));
        patches.push_back(std::move(p));
    }
    const std::vector<std::int64_t> times = clock.finish();
    for (patch& p : patches) {
        if (p.last_report > times.size()) {
            std::fprintf(stderr, "xprobe: %zu damage reports timed, %zu seen\n", times.size(), p.last_report);
            return 2;
        }
        p.at = times[p.last_report - 1];
    }
    // Replay: the final picture, then the first patch after which the
    // screen already was that picture.
    const std::vector<std::uint32_t> start_screen = screen;
    std::vector<std::uint32_t> final_screen = screen;
    int x0 = width, y0 = height, x1 = 0, y1 = 0;
    for (const patch& p : patches) {
        for (int row = 0; row < p.h; ++row)
            std::copy_n(&p.pixels[static_cast<std::size_t>(row * p.w)], p.w,
                        &final_screen[static_cast<std::size_t>((p.y + row) * width + p.x)]);
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x + p.w);
        y1 = std::max(y1, p.y + p.h);
    }
    auto same_as = [&](const std::vector<std::uint32_t>& other) {
        for (int row = y0; row < y1; ++row)
            if (!std::equal(&screen[static_cast<std::size_t>(row * width + x0)],
                            &screen[static_cast<std::size_t>(row * width + x1)],
                            &other[static_cast<std::size_t>(row * width + x0)]))
                return false;
        return true;
    };
    int partial = 0;
    for (std::size_t i = 0; i < patches.size(); ++i) {
        const patch& p = patches[i];
        for (int row = 0; row < p.h; ++row)
            std::copy_n(&p.pixels[static_cast<std::size_t>(row * p.w)], p.w,
                        &screen[static_cast<std::size_t>((p.y + row) * width + p.x)]);
        if (same_as(final_screen)) {
            std::printf("first %lld %zu %d\n", static_cast<long long>(p.at), patches.size(), partial);
            return 0;
        }
        if (!same_as(start_screen)) ++partial;
    }
    std::printf("first none %zu %d\n", patches.size(), partial);
    return 0;
}

void move_to(int x, int y) {
    XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    XFlush(display);
}

void button(bool down) {
    XTestFakeButtonEvent(display, 1, down ? True : False, CurrentTime);
    XFlush(display);
}

// Damage until none came for quiet_ns (or until the deadline); the receipt
// times of the first and the last, and how many came.
struct burst {
    std::int64_t first = -1, last = -1;
    long count = 0;
};

void trace(std::int64_t at, const XDamageNotifyEvent& e) {
    static const bool on = std::getenv("XPROBE_TRACE") != nullptr;
    if (on)
        std::fprintf(stderr, "%lld %d %d %d %d\n", static_cast<long long>(at), e.area.x, e.area.y, e.area.width,
                     e.area.height);
}

burst settle(std::int64_t quiet_ns, std::int64_t deadline) {
    burst b;
    XDamageNotifyEvent e;
    for (;;) {
        const std::int64_t until = std::min(deadline, (b.count ? b.last : now_ns()) + quiet_ns);
        if (!next_damage(until, e)) break;
        b.last = now_ns();
        trace(b.last, e);
        if (b.count++ == 0) b.first = b.last;
    }
    return b;
}

int watch(int quiet_ms, int max_ms) {
    start_damage();
    std::printf("ready\n");
    std::fflush(stdout);
    const std::int64_t start = now_ns();
    burst b;
    XDamageNotifyEvent e;
    if (next_damage(start + static_cast<std::int64_t>(max_ms) * 1000000, e)) {
        const std::int64_t first = now_ns();
        trace(first, e);
        b = settle(static_cast<std::int64_t>(quiet_ms) * 1000000, start + static_cast<std::int64_t>(max_ms) * 1000000);
        b.first = first;
        b.count += 1;
        if (b.last < 0) b.last = first;
    }
    if (b.count == 0)
        std::printf("damage none 0 0\n");
    else
        std::printf("damage %lld %lld %ld\n", static_cast<long long>(b.first), static_cast<long long>(b.last),
                    b.count);
    return 0;
}

int press_settle(int x, int y, int quiet_ms, int max_ms) {
    start_damage();
    const std::int64_t quiet = static_cast<std::int64_t>(quiet_ms) * 1000000;
    move_to(x, y);
    settle(std::max<std::int64_t>(quiet, 150000000), now_ns() + 5000000000LL);
    button(true);
    const std::int64_t pressed = now_ns();
    const burst b = settle(quiet, pressed + static_cast<std::int64_t>(max_ms) * 1000000);
    std::printf("settle %lld %lld %ld\n", static_cast<long long>(b.count ? b.first - pressed : -1),
                static_cast<long long>(b.count ? b.last - pressed : -1), b.count);
    std::fflush(stdout);
    button(false);
    settle(quiet, now_ns() + 5000000000LL);
    return 0;
}

int clicks(int argc, char** argv) {
    start_damage();
    if (argc < 3) return 2;
    const std::int64_t rest = static_cast<std::int64_t>(std::atol(argv[0])) * 1000;
    move_to(std::atoi(argv[1]), std::atoi(argv[2]));
    drain_damage(150000000);
    for (int i = 3; i + 3 < argc; i += 4) {
        const int x = std::atoi(argv[i]);
        const int y = std::atoi(argv[i + 1]);
        const int px = std::atoi(argv[i + 2]);
        const int py = std::atoi(argv[i + 3]);
        const std::uint32_t before = pixel(px, py);
        move_to(x, y);
        const std::int64_t moved = now_ns();
        if (rest >= 150000000)
            drain_damage(rest);
        else
            sleep_ns(moved + rest);
        button(true);
        const std::int64_t pressed = now_ns();
        XDamageNotifyEvent e;
        bool seen = false;
        while (!seen && next_damage(pressed + 1000000000, e)) {
            if (e.area.x <= px && px < e.area.x + e.area.width && e.area.y <= py && py < e.area.y + e.area.height)
                seen = pixel(px, py) != before;
        }
        const std::int64_t shown = now_ns();
        if (seen)
            std::printf("%lld\n", static_cast<long long>(shown - pressed));
        else
            std::printf("timeout\n");
        std::fflush(stdout);
        drain_damage(30000000);
        button(false);
        drain_damage(80000000);
    }
    return 0;
}

int motion(int x0, int y0, int x1, int y1, int period_us, double seconds) {
    const std::int64_t period = static_cast<std::int64_t>(period_us) * 1000;
    const std::int64_t start = now_ns();
    const std::int64_t end = start + static_cast<std::int64_t>(seconds * 1e9);
    const int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0)) / 3 + 1;
    long n = 0;
    for (std::int64_t t = start; t < end; t += period, ++n) {
        const long phase = n % (2 * steps);
        const long k = phase < steps ? phase : 2 * steps - phase;
        move_to(x0 + static_cast<int>((x1 - x0) * k / steps), y0 + static_cast<int>((y1 - y0) * k / steps));
        sleep_ns(t + period);
    }
    std::printf("%ld\n", n);
    return 0;
}

int drag(int x, int y, int pitch, int count, int period_us) {
    move_to(x, y);
    sleep_ns(now_ns() + 150000000);
    const std::int64_t period = static_cast<std::int64_t>(period_us) * 1000;
    std::int64_t t = now_ns();
    button(true);
    for (int i = 1; i < count; ++i) {
        sleep_ns(t += period);
        move_to(x + pitch * i, y);
    }
    sleep_ns(t += period);
    button(false);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: xprobe first-frame|clicks|watch|press-settle|motion|drag|pixels ...\n", stderr);
        return 2;
    }
    XInitThreads();  // first-frame reads its damage moments on a second connection, in a thread
    display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fputs("xprobe: cannot open the display\n", stderr);
        return 2;
    }
    root = DefaultRootWindow(display);
    const std::string command = argv[1];
    int status = 2;
    if (command == "first-frame" && (argc == 3 || argc == 4)) {
        status = first_frame(std::atof(argv[2]), argc == 4 ? argv[3] : nullptr);
    } else if (command == "clicks") {
        status = clicks(argc - 2, argv + 2);
    } else if (command == "watch" && argc == 4) {
        status = watch(std::atoi(argv[2]), std::atoi(argv[3]));
    } else if (command == "press-settle" && argc == 6) {
        status = press_settle(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]));
    } else if (command == "motion" && argc == 8) {
        status = motion(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]),
                        std::atoi(argv[6]), std::atof(argv[7]));
    } else if (command == "drag" && argc == 7) {
        status = drag(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]),
                      std::atoi(argv[6]));
    } else if (command == "pixels") {
        for (int i = 2; i + 1 < argc; i += 2) std::printf("%06X\n", pixel(std::atoi(argv[i]), std::atoi(argv[i + 1])));
        status = 0;
    } else {
        std::fputs("xprobe: bad arguments\n", stderr);
    }
    // The server must have taken every request (the last release above all)
    // before the connection goes: a client that exits right after a flush
    // can lose its last requests.
    XSync(display, False);
    XCloseDisplay(display);
    return status;
}
