// The desktop window of the deliverables: shows video memory pixel for pixel
// at the largest integer scale that fits, letterboxed when the window is
// resized, and turns what the user does in it into input-queue events.
//
// Everything runs on the program's own thread, inside display_pump, which the
// input queue calls at every entry of the program into the platform. Most
// entries cost no system call: the X connection is looked at only when the
// program has gone quiet, when it is about to wait, or once a millisecond
// while it is busy. A frame is shown only once the program has gone quiet
// (never from the middle of its drawing), at most once a frame period, and
// only the tiles of video memory that changed are converted and sent. The
// window is mapped with its first complete frame.
//
// The buttons come from the X server's own events and the state masks they
// carry (SDL keeps its own idea of them, which a missed release leaves
// wrong): a release that happened where the window could not see it is
// noticed at the next button event or crossing, and on a focus change or
// while a button is held outside the window the server is asked.
//
// SIGTERM, SIGINT and SIGHUP reach the program as Esc; a lost X server ends
// it with one line on standard error and status 1.

#include "display.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "input.h"
#include "video.h"

namespace {

constexpr std::uint64_t FRAME_MS = 16;
// How often a busy program's X connection is looked at.
constexpr std::uint64_t LOOK_INTERVAL_US = 1000;
// A wait with no frame due; signals end it at once through their pipe.
constexpr int IDLE_WAIT_MS = 1000;

struct window_state {
    SDL_Window* window = nullptr;
    Display* x_display = nullptr;
    Window x_window = 0;
    int x_fd = -1;
    int width = 0;  // the screen shown, in screen pixels
    int height = 0;
    bool shown = false;       // the first frame has been presented and the window mapped
    bool damaged = false;     // the window lost what was shown: everything again
    bool unfinished = false;  // the last present could not reach the window
    std::uint32_t shown_generation = 0;
    std::array<std::uint32_t, 16> shown_palette{};
    std::uint64_t last_present_ms = 0;
    std::uint64_t last_look_us = 0;
    std::uint64_t last_query_ms = 0;
    int buttons = 0;               // bit 0 left, 1 right, 2 middle, as last pushed
    int last_x = 0;                // the pointer's last window position
    int last_y = 0;
    bool outside = false;          // the pointer left the window
    bool query_pointer = false;    // ask the server for the buttons at the next pump
    std::vector<std::uint8_t> row;  // one scaled row in the window's format
};

window_state state;

// Signals that end the program as Esc does: noted here and in a pipe that
// the wait watches.
volatile sig_atomic_t end_requested = 0;
int signal_pipe[2] = {-1, -1};

void on_end_signal(int) {
    const int saved = errno;
    end_requested = 1;
    if (signal_pipe[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = ::write(signal_pipe[1], &byte, 1);
    }
    errno = saved;
}

void install_signal_handlers() {
    if (signal_pipe[0] < 0 && ::pipe2(signal_pipe, O_NONBLOCK | O_CLOEXEC) != 0) signal_pipe[0] = signal_pipe[1] = -1;
    struct sigaction action {};
    action.sa_handler = on_end_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : {SIGTERM, SIGINT, SIGHUP}) sigaction(number, &action, nullptr);
}

// True when a signal asked for the end: Esc is pushed.
bool take_end_signals() {
    if (end_requested == 0) return false;
    end_requested = 0;
    if (signal_pipe[0] >= 0) {
        char bytes[16];
        while (::read(signal_pipe[0], bytes, sizeof bytes) > 0) {
        }
    }
    input_push_key(27);
    return true;
}

std::uint64_t monotonic_us() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000u;
}

const char* display_name() {
    const char* name = std::getenv("DISPLAY");
    return name != nullptr ? name : "";
}

// Xlib calls this when the connection to the X server is gone; it must not
// return.
int on_lost_display(Display*) {
    const int why = errno;
    const char* reason = (why == 0 || why == EPIPE || why == ECONNRESET || why == EAGAIN)
                             ? "the X server closed the connection"
                             : std::strerror(why);
    std::fflush(stdout);
    std::fprintf(stderr, "%s: lost the display %s: %s\n", display_title, display_name(), reason);
    std::fflush(stderr);
    ::_exit(1);
}

// Where the screen sits in a window of window_w x window_h.
struct layout {
    int scale = 1;
    int left = 0;
    int top = 0;
};

layout layout_for(int window_w, int window_h, int screen_w, int screen_h) {
    layout l;
    if (screen_w <= 0 || screen_h <= 0) return l;
    l.scale = std::max(1, std::min(window_w / screen_w, window_h / screen_h));
    l.left = (window_w - screen_w * l.scale) / 2;
    l.top = (window_h - screen_h * l.scale) / 2;
    return l;
}

layout current_layout() {
    int w = 0;
    int h = 0;
    SDL_GetWindowSize(state.window, &w, &h);
    return layout_for(w, h, state.width, state.height);
}

// A window pixel to a screen pixel: truncated, and clamped to the screen so
// that the letterbox bars and a drag outside the window give edge pixels.
void to_screen(int window_x, int window_y, int& x, int& y) {
    const layout l = current_layout();
    const int dx = window_x - l.left;
    const int dy = window_y - l.top;
    // Division rounding towards minus infinity: left of the screen is left.
    x = std::clamp(dx >= 0 ? dx / l.scale : -1, 0, std::max(0, state.width - 1));
    y = std::clamp(dy >= 0 ? dy / l.scale : -1, 0, std::max(0, state.height - 1));
}

int button_bit(unsigned x_button) {
    switch (x_button) {
    case Button1: return 1;
    case Button3: return 2;
    case Button2: return 4;
    default: return 0;  // the wheel and extra buttons
    }
}

int buttons_of_mask(unsigned mask) {
    return ((mask & Button1Mask) ? 1 : 0) | ((mask & Button3Mask) ? 2 : 0) | ((mask & Button2Mask) ? 4 : 0);
}

bool push_buttons(int buttons, int window_x, int window_y) {
    if (buttons == state.buttons) return false;
    state.buttons = buttons;
    int x = 0;
    int y = 0;
    to_screen(window_x, window_y, x, y);
    input_push_buttons(buttons, x, y);
    return true;
}

// The server's word on the buttons, as an event or a query gives it: a
// change the window missed (a release outside it, or while another client
// held the pointer) is taken over here, before what follows.
bool reconcile(unsigned mask, int window_x, int window_y) {
    return push_buttons(buttons_of_mask(mask), window_x, window_y);
}

// Asks the server for the buttons; true when they were not as last pushed.
bool query_pointer() {
    state.query_pointer = false;
    state.last_query_ms = SDL_GetTicks64();
    Window root = 0;
    Window child = 0;
    int root_x = 0;
    int root_y = 0;
    int x = 0;
    int y = 0;
    unsigned mask = 0;
    if (XQueryPointer(state.x_display, state.x_window, &root, &child, &root_x, &root_y, &x, &y, &mask) == 0)
        return false;  // on another screen: its buttons are not ours to judge
    return reconcile(mask, state.last_x, state.last_y);
}

void pointer_at(int window_x, int window_y) {
    state.last_x = window_x;
    state.last_y = window_y;
    int x = 0;
    int y = 0;
    to_screen(window_x, window_y, x, y);
    input_push_move(x, y);
}

// The buttons and crossings, straight from the X server (the moves come
// through SDL). Returns true when the user did something.
bool handle_x_event(const XEvent& e) {
    if (e.type != ButtonPress && e.type != ButtonRelease && e.type != EnterNotify && e.type != LeaveNotify)
        return false;
    if (e.xany.window != state.x_window) return false;
    if (e.type == EnterNotify || e.type == LeaveNotify) {
        state.outside = e.type == LeaveNotify;
        state.last_x = e.xcrossing.x;
        state.last_y = e.xcrossing.y;
        return reconcile(e.xcrossing.state, e.xcrossing.x, e.xcrossing.y);
    }
    state.last_x = e.xbutton.x;
    state.last_y = e.xbutton.y;
    bool changed = reconcile(e.xbutton.state, e.xbutton.x, e.xbutton.y);
    const int bit = button_bit(e.xbutton.button);
    if (bit != 0)
        changed |= push_buttons(e.type == ButtonPress ? state.buttons | bit : state.buttons & ~bit, e.xbutton.x,
                                e.xbutton.y);
    return changed;
}

// The DOS/V scan code of an extended key, or 0 for a key that has none.
int extended_scan_code(SDL_Keycode key) {
    switch (key) {
    case SDLK_UP: return 72;
    case SDLK_DOWN: return 80;
    case SDLK_LEFT: return 75;
    case SDLK_RIGHT: return 77;
    case SDLK_HOME: return 71;
    case SDLK_END: return 79;
    case SDLK_PAGEUP: return 73;
    case SDLK_PAGEDOWN: return 81;
    case SDLK_INSERT: return 82;
    case SDLK_DELETE: return 83;
    case SDLK_F11: return 133;
    case SDLK_F12: return 134;
    default: break;
    }
    if (key >= SDLK_F1 && key <= SDLK_F10) return 59 + (key - SDLK_F1);
    return 0;
}

// Keys that produce no text input: control characters and extended keys.
void key_down(const SDL_KeyboardEvent& e) {
    const SDL_Keycode key = e.keysym.sym;
    switch (key) {
    case SDLK_ESCAPE: input_push_key(27); return;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: input_push_key(13); return;
    case SDLK_BACKSPACE: input_push_key(8); return;
    case SDLK_TAB: input_push_key(9); return;
    default: break;
    }
    if ((e.keysym.mod & KMOD_CTRL) && key >= SDLK_a && key <= SDLK_z) {
        input_push_key(1 + (key - SDLK_a));
        return;
    }
    if (const int scan = extended_scan_code(key); scan != 0) {
        input_push_key(0);
        input_push_key(scan);
    }
}

void text_input(const char* text) {
    for (const char* p = text; *p != '\0'; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c >= 32 && c < 127) input_push_key(c);
    }
}

// Returns true when the event is something the user did.
bool handle(const SDL_Event& e) {
    switch (e.type) {
    case SDL_QUIT:
        input_push_key(27);
        return true;
    case SDL_MOUSEMOTION:
        pointer_at(e.motion.x, e.motion.y);
        return true;
    case SDL_SYSWMEVENT:
        if (e.syswm.msg == nullptr || e.syswm.msg->subsystem != SDL_SYSWM_X11) return false;
        return handle_x_event(e.syswm.msg->msg.x11.event);
    case SDL_KEYDOWN:
        key_down(e.key);
        return true;
    case SDL_TEXTINPUT:
        text_input(e.text.text);
        return true;
    case SDL_WINDOWEVENT:
        switch (e.window.event) {
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESTORED:
            state.damaged = true;
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_FOCUS_LOST:
        case SDL_WINDOWEVENT_ENTER:
        case SDL_WINDOWEVENT_LEAVE:
            state.query_pointer = true;
            break;
        default:
            break;
        }
        return false;
    default:
        return false;
    }
}

// Takes what SDL has queued, without asking the X server.
bool drain() {
    bool arrived = false;
    SDL_Event e;
    while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) arrived |= handle(e);
    return arrived;
}

// Waits up to timeout_ms (0: not at all) for the X connection or a signal.
bool connection_readable(int timeout_ms) {
    pollfd fds[2] = {{state.x_fd, POLLIN, 0}, {signal_pipe[0], POLLIN, 0}};
    const nfds_t count = signal_pipe[0] >= 0 ? 2 : 1;
    const int ready = ::poll(fds, count, timeout_ms);
    return ready > 0 || (ready < 0 && errno == EINTR);
}

// Collects what has come from the X server, waiting up to timeout_ms for
// something first when nothing is there. True when the user did something.
bool collect(int timeout_ms) {
    state.last_look_us = monotonic_us();
    bool arrived = take_end_signals();
    arrived |= drain();
    XFlush(state.x_display);
    // Events already read from the connection (during a reply, or behind
    // the last one SDL took) are in Xlib's or XCB's queue, where the
    // connection's readiness does not show them: XEventsQueued looks at both.
    if (XEventsQueued(state.x_display, QueuedAlready) > 0 || connection_readable(arrived ? 0 : timeout_ms)) {
        SDL_PumpEvents();
        arrived |= drain();
    }
    arrived |= take_end_signals();
    if (state.query_pointer ||
        (state.buttons != 0 && state.outside && SDL_GetTicks64() - state.last_query_ms >= FRAME_MS))
        arrived |= query_pointer();
    return arrived;
}

bool stale() {
    const video_memory& v = video();
    return !state.shown || state.damaged || state.unfinished || v.generation != state.shown_generation ||
           v.palette != state.shown_palette;
}

void fill(SDL_Surface* s, int x, int y, int w, int h, std::uint32_t colour) {
    if (w <= 0 || h <= 0) return;
    SDL_Rect r{x, y, w, h};
    SDL_FillRect(s, &r, colour);
}

// A rectangle of screen pixels, inclusive.
struct screen_rect {
    int left;
    int top;
    int right;
    int bottom;
};

constexpr int MAX_RECTS = 64;

// The changed tiles as rectangles: runs of tiles along each band, a run
// carried down while the bands below repeat it. False when there are more
// than fit: then the whole screen goes.
bool changed_rects(const video_memory& v, std::array<screen_rect, MAX_RECTS>& rects, int& count) {
    count = 0;
    for (int band = 0; band * VIDEO_TILE_HEIGHT < v.height; ++band) {
        const std::uint32_t bits = v.changed_tiles[static_cast<std::size_t>(band)];
        const int top = band * VIDEO_TILE_HEIGHT;
        const int bottom = std::min(top + VIDEO_TILE_HEIGHT, v.height) - 1;
        int tile = 0;
        while (tile < 32 && (bits >> tile) != 0) {
            if (((bits >> tile) & 1u) == 0) {
                ++tile;
                continue;
            }
            int end = tile;
            while (end < 32 && ((bits >> end) & 1u) != 0) ++end;
            const int left = tile * VIDEO_TILE_WIDTH;
            const int right = std::min(end * VIDEO_TILE_WIDTH, v.width) - 1;
            tile = end;
            if (left > right) continue;
            screen_rect* above = nullptr;
            for (int i = 0; i < count && above == nullptr; ++i) {
                screen_rect& r = rects[static_cast<std::size_t>(i)];
                if (r.left == left && r.right == right && r.bottom == top - 1) above = &r;
            }
            if (above != nullptr) {
                above->bottom = bottom;
                continue;
            }
            if (count == MAX_RECTS) return false;
            rects[static_cast<std::size_t>(count++)] = {left, top, right, bottom};
        }
    }
    return true;
}

// Converts screen pixels [x0, x1] x [y0, y1] into the surface at the scale.
void convert(SDL_Surface* s, const layout& l, const std::array<std::uint32_t, 16>& colour, int x0, int y0, int x1,
             int y1) {
    const video_memory& v = video();
    const int bpp = s->format->BytesPerPixel;
    // The part of the scaled rectangle that lies inside the surface.
    const int wx0 = std::max(x0 * l.scale, -l.left);
    const int wx1 = std::min((x1 + 1) * l.scale, s->w - l.left);
    const int wy0 = std::max(y0 * l.scale, -l.top);
    const int wy1 = std::min((y1 + 1) * l.scale, s->h - l.top);
    if (wx1 <= wx0 || wy1 <= wy0) return;
    state.row.resize(static_cast<std::size_t>(wx1 - wx0) * static_cast<std::size_t>(bpp));
    auto* pixels = static_cast<std::uint8_t*>(s->pixels);
    for (int sy = wy0 / l.scale; sy * l.scale < wy1; ++sy) {
        const std::uint8_t* src = &v.pixels[static_cast<std::size_t>(sy) * static_cast<std::size_t>(v.width)];
        std::uint8_t* out = state.row.data();
        if (bpp == 4) {
            // Whole screen pixels as runs of scale window pixels, the partial
            // ones at either end one by one.
            auto* out32 = reinterpret_cast<std::uint32_t*>(out);
            int px = wx0;
            for (; px < wx1 && px % l.scale != 0; ++px) *out32++ = colour[src[px / l.scale] & 15];
            const int whole_end = wx1 - wx1 % l.scale;
            for (int sx = px / l.scale; px < whole_end; ++sx, px += l.scale) {
                const std::uint32_t c = colour[src[sx] & 15];
                for (int k = 0; k < l.scale; ++k) *out32++ = c;
            }
            for (; px < wx1; ++px) *out32++ = colour[src[px / l.scale] & 15];
        } else {
            for (int px = wx0; px < wx1; ++px, out += bpp) {
                const std::uint32_t c = colour[src[px / l.scale] & 15];
                std::memcpy(out, &c, static_cast<std::size_t>(bpp));
            }
        }
        for (int py = std::max(wy0, sy * l.scale); py < std::min(wy1, (sy + 1) * l.scale); ++py)
            std::memcpy(pixels + static_cast<std::size_t>(py + l.top) * static_cast<std::size_t>(s->pitch) +
                            static_cast<std::size_t>(wx0 + l.left) * static_cast<std::size_t>(bpp),
                        state.row.data(), state.row.size());
    }
}

void present() {
    video_memory& v = video();
    const bool whole = !state.shown || state.damaged || state.unfinished || v.palette != state.shown_palette;
    state.damaged = false;
    state.shown_generation = v.generation;
    state.shown_palette = v.palette;
    state.last_present_ms = SDL_GetTicks64();
    std::array<screen_rect, MAX_RECTS> rects{};
    int count = 0;
    const bool by_rects = !whole && changed_rects(v, rects, count);
    v.changed_tiles.fill(0);
    // A present that cannot reach the window is tried again a frame later.
    state.unfinished = true;

    SDL_Surface* s = SDL_GetWindowSurface(state.window);
    if (s == nullptr) return;
    const int w = std::min(state.width, v.width);
    const int h = std::min(state.height, v.height);
    const layout l = layout_for(s->w, s->h, state.width, state.height);

    std::array<std::uint32_t, 16> colour{};
    for (std::size_t i = 0; i < 16; ++i) {
        const std::uint32_t rgb = v.palette[i];
        colour[i] = SDL_MapRGB(s->format, (rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
    }

    if (SDL_MUSTLOCK(s) && SDL_LockSurface(s) != 0) return;
    if (by_rects) {
        for (int i = 0; i < count; ++i) {
            const screen_rect& r = rects[static_cast<std::size_t>(i)];
            convert(s, l, colour, r.left, r.top, std::min(r.right, w - 1), std::min(r.bottom, h - 1));
        }
    } else if (w > 0 && h > 0) {
        convert(s, l, colour, 0, 0, w - 1, h - 1);
    }
    if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);

    if (!by_rects) {
        const std::uint32_t black = SDL_MapRGB(s->format, 0, 0, 0);
        const int right = l.left + w * l.scale;
        const int bottom = l.top + h * l.scale;
        fill(s, 0, 0, s->w, l.top, black);
        fill(s, 0, bottom, s->w, s->h - bottom, black);
        fill(s, 0, l.top, l.left, h * l.scale, black);
        fill(s, right, l.top, s->w - right, h * l.scale, black);
    }
    if (!state.shown) {
        // The first frame is complete in the surface before the window
        // appears: no black or partial frame is ever seen.
        SDL_ShowWindow(state.window);
        state.shown = true;
        // The window may have come up at another size than asked.
        s = SDL_GetWindowSurface(state.window);
        if (s == nullptr) return;
    }
    if (by_rects) {
        std::array<SDL_Rect, MAX_RECTS> out{};
        int n = 0;
        for (int i = 0; i < count; ++i) {
            const screen_rect& r = rects[static_cast<std::size_t>(i)];
            SDL_Rect& o = out[static_cast<std::size_t>(n)];
            o.x = std::max(0, l.left + r.left * l.scale);
            o.y = std::max(0, l.top + r.top * l.scale);
            const int ox1 = std::min(s->w, l.left + (std::min(r.right, w - 1) + 1) * l.scale);
            const int oy1 = std::min(s->h, l.top + (std::min(r.bottom, h - 1) + 1) * l.scale);
            o.w = ox1 - o.x;
            o.h = oy1 - o.y;
            if (o.w > 0 && o.h > 0) ++n;
        }
        state.unfinished = n > 0 && SDL_UpdateWindowSurfaceRects(state.window, out.data(), n) != 0;
    } else {
        state.unfinished = SDL_UpdateWindowSurface(state.window) != 0;
    }
}

[[noreturn]] void cannot_open(const char* why) {
    std::fprintf(stderr, "%s: cannot open a window: %s\n", display_title, why);
    std::exit(1);
}

bool no_display_named() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 == nullptr || *x11 == '\0') && (wayland == nullptr || *wayland == '\0');
}

// Why the X server named by DISPLAY cannot be reached: the local socket of
// ":N" (abstract or in /tmp/.X11-unix) tried once more, for its error.
std::string why_unreachable(const std::string& said) {
    const std::string name = display_name();
    const std::size_t colon = name.rfind(':');
    if (colon == std::string::npos) return "the name is not of the form [host]:number";
    const std::string host = name.substr(0, colon);
    const std::string number = name.substr(colon + 1, name.find('.', colon) - colon - 1);
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos)
        return "the name is not of the form [host]:number";
    if (!host.empty() && host != "unix") {
        addrinfo hints{};
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        const int looked_up = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
        if (found != nullptr) ::freeaddrinfo(found);
        if (looked_up != 0) return "unknown host " + host + " (" + ::gai_strerror(looked_up) + ")";
        return said.empty() ? "no X server answers at " + host + ", port " + std::to_string(6000 + std::strtol(number.c_str(), nullptr, 10))
                            : said;
    }
    const std::string path = "/tmp/.X11-unix/X" + number;
    int error = 0;
    for (const bool abstract : {true, false}) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return std::strerror(errno);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::size_t offset = abstract ? 1 : 0;
        std::memcpy(address.sun_path + offset, path.c_str(), std::min(path.size(), sizeof address.sun_path - 2));
        const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size());
        const int result = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length);
        error = errno;
        ::close(fd);
        if (result == 0) return said.empty() ? "the X server refused the connection" : said;
    }
    if (error == ENOENT || error == ECONNREFUSED) return "no X server is running there (" + path + ": " + std::strerror(error) + ")";
    return path + ": " + std::strerror(error);
}

// What a library printed on standard error while the video started: kept
// aside, and given back unless it becomes part of our own one line.
struct captured_stderr {
    int saved = -1;
    int file = -1;

    void begin() {
        std::fflush(stderr);
        file = ::memfd_create("pointsmith-stderr", MFD_CLOEXEC);
        if (file < 0) return;
        saved = ::dup(2);
        if (saved < 0 || ::dup2(file, 2) < 0) {
            ::close(file);
            file = -1;
        }
    }

    // Ends the capture; returns what was printed.
    std::string end() {
        if (file < 0) return "";
        std::fflush(stderr);
        ::dup2(saved, 2);
        ::close(saved);
        std::string text;
        char buffer[512];
        ::lseek(file, 0, SEEK_SET);
        for (ssize_t n; (n = ::read(file, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
        ::close(file);
        file = -1;
        return text;
    }
};

std::string first_line(const std::string& text) {
    std::string line = text.substr(0, text.find('\n'));
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '.')) line.pop_back();
    return line;
}

// Sets an environment variable for the video's start-up and gives the
// environment back as it was afterwards.
struct scoped_env {
    const char* name;
    bool had = false;
    std::string saved;

    scoped_env(const char* variable, const char* value, bool only_if_unset) : name(variable) {
        const char* previous = std::getenv(name);
        had = previous != nullptr;
        if (had) saved = previous;
        if (!had || !only_if_unset) ::setenv(name, value, 1);
    }
    ~scoped_env() {
        if (had)
            ::setenv(name, saved.c_str(), 1);
        else
            ::unsetenv(name);
    }
    scoped_env(const scoped_env&) = delete;
    scoped_env& operator=(const scoped_env&) = delete;
};

// The machine's keyboard delivers ASCII only, so the X input method may as
// well be opened in the C locale: SDL opens it in the locale that the
// environment names, and in a UTF-8 locale Xlib first parses the whole
// UTF-8 compose table, most of the video start-up's time. Where no session
// bus is named, SDL's D-Bus would try to start one (a child process per
// directory of PATH) only to find none: it is told there is none.
bool init_video() {
    const scoped_env locale("LC_ALL", "C", false);
    const scoped_env bus("DBUS_SESSION_BUS_ADDRESS", "disabled:", true);
    return SDL_Init(SDL_INIT_VIDEO) == 0;
}

void start_video() {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // The buttons are taken from the server's events: SDL's own grab on a
    // press would follow its own idea of them.
    SDL_SetHint(SDL_HINT_MOUSE_AUTO_CAPTURE, "0");
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Without a Wayland session only X11 can give a window; trying Wayland
    // would only add its own complaint to ours.
    if (const char* wayland = std::getenv("WAYLAND_DISPLAY"); wayland == nullptr || *wayland == '\0')
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    if (no_display_named()) cannot_open("no display (is DISPLAY set?)");
    captured_stderr capture;
    capture.begin();
    const bool ok = init_video();
    const std::string printed = capture.end();
    if (!ok) {
        const char* driver_hint = std::getenv("SDL_VIDEODRIVER");
        if (driver_hint != nullptr && *driver_hint != '\0' && std::strcmp(driver_hint, "x11") != 0)
            cannot_open("no display (is DISPLAY set?)");
        std::fprintf(stderr, "%s: cannot open a window on display %s: %s\n", display_title, display_name(),
                     why_unreachable(first_line(printed)).c_str());
        std::exit(1);
    }
    if (!printed.empty()) std::fputs(printed.c_str(), stderr);
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || std::strcmp(driver, "x11") != 0) {
        SDL_Quit();
        cannot_open("no display (is DISPLAY set?)");
    }
    XSetIOErrorHandler(on_lost_display);
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    install_signal_handlers();
}

int initial_scale(int screen_w, int screen_h) {
    SDL_Rect usable{0, 0, 0, 0};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 1;
    return std::max(1, std::min(usable.w / screen_w, usable.h / screen_h));
}

}  // namespace

// Called by the graphics library once a mode is set; video memory holds its
// size and palette. Opening again while open follows a new mode size. The
// window stays unmapped until its first frame is presented.
void display_open() {
    const video_memory& v = video();
    const int w = std::max(1, v.width);
    const int h = std::max(1, v.height);
    if (state.window != nullptr) {
        if (w != state.width || h != state.height) {
            state.width = w;
            state.height = h;
            const int scale = initial_scale(w, h);
            SDL_SetWindowMinimumSize(state.window, w, h);
            SDL_SetWindowSize(state.window, w * scale, h * scale);
        }
        state.damaged = true;
        return;
    }

    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) start_video();
    const int scale = initial_scale(w, h);
    state = window_state{};
    state.width = w;
    state.height = h;
    state.window = SDL_CreateWindow(display_title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w * scale,
                                    h * scale, SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
    if (state.window == nullptr) {
        std::fprintf(stderr, "%s: cannot open a window: %s\n", display_title, SDL_GetError());
        SDL_Quit();
        std::exit(1);
    }
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(state.window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
        std::fprintf(stderr, "%s: cannot open a window: not an X11 window\n", display_title);
        std::exit(1);
    }
    state.x_display = info.info.x11.display;
    state.x_window = info.info.x11.window;
    state.x_fd = ConnectionNumber(state.x_display);
    SDL_SetWindowMinimumSize(state.window, w, h);
    SDL_ShowCursor(SDL_DISABLE);
}

// Called by the graphics library when graphics close. The window goes; the
// video stays up for a later display_open. Shutting SDL down here would make
// Xlib read the server's late answers about the window just destroyed, and
// an error among them ends the process through Xlib's default handler with
// status 1 instead of the program's own.
void display_close() {
    if (state.window == nullptr) return;
    SDL_DestroyWindow(state.window);
    state = window_state{};
}

void display_present() {
    if (state.window != nullptr && stale()) present();
}

// Called at every entry of the program into the platform. may_show: the
// program has gone quiet, so the screen is whole and may be shown. may_wait:
// moreover nothing is left to apply, so the display may block until the
// user acts (or a frame that is held back becomes due).
void display_pump(bool may_show, bool may_wait) {
    if (state.window == nullptr) return;
    if (!may_wait && monotonic_us() - state.last_look_us >= LOOK_INTERVAL_US && collect(0)) return;
    if (!may_show) return;
    if (stale()) {
        const std::uint64_t since = SDL_GetTicks64() - state.last_present_ms;
        if (!state.shown || state.damaged || since >= FRAME_MS) {
            present();
        } else {
            // Too soon after the last frame: wait for the user until it is due.
            if (!may_wait || collect(static_cast<int>(FRAME_MS - since))) return;
            present();
            return;
        }
    }
    if (may_wait) collect(IDLE_WAIT_MS);
}
