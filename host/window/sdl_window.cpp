// The desktop window of the deliverables: shows video memory pixel for pixel
// at the largest integer scale that fits, letterboxed when the window is
// resized, and turns what the user does in it into input-queue events.
//
// Everything runs on the program's own thread, inside display_pump, which the
// input queue calls at every entry of the program into the platform. Most
// entries cost no system call: the X connection is looked at only when the
// program is about to wait, or once a millisecond while it is busy. When a frame goes out is the frame policy's to say
// (frame_policy.h); what it sends, the presenter's (presenter.h).
//
// SIGTERM, SIGINT and SIGHUP reach the program as Esc (end_signals.h); a
// lost X server ends it with one line on standard error and status 1
// (diagnosis.h).

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <errno.h>
#include <poll.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "display.h"
#include "diagnosis.h"
#include "end_signals.h"
#include "env_override.h"
#include "frame_policy.h"
#include "input.h"
#include "keys.h"
#include "presenter.h"
#include "stderr_capture.h"
#include "video.h"
#include "window.h"
#include "x_buttons.h"

namespace {

struct window_state {
    SDL_Window* window = nullptr;
    Display* x_display = nullptr;
    Window x_window = 0;
    int x_fd = -1;
    std::uint64_t last_look_us = 0;
    std::uint64_t drawn_frame_ms = 0;  // the last frame that went out at once for the program's drawing
};

window_state state;

std::uint64_t monotonic_us() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000u;
}

// Returns true when the event is something the user did.
bool handle(const SDL_Event& e) {
    switch (e.type) {
    case SDL_QUIT:
        input_push_key(27);
        return true;
    case SDL_MOUSEMOTION:
        x_buttons_pointer_at(e.motion.x, e.motion.y);
        return true;
    case SDL_SYSWMEVENT:
        if (e.syswm.msg == nullptr || e.syswm.msg->subsystem != SDL_SYSWM_X11) return false;
        return x_buttons_event(e.syswm.msg->msg.x11.event);
    case SDL_KEYDOWN:
        keys_down(e.key);
        return true;
    case SDL_TEXTINPUT:
        keys_text(e.text.text);
        return true;
    case SDL_WINDOWEVENT:
        switch (e.window.event) {
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESTORED:
            presenter_damage();
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_FOCUS_LOST:
        case SDL_WINDOWEVENT_ENTER:
        case SDL_WINDOWEVENT_LEAVE:
            x_buttons_ask_soon();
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
    const int signals = end_signals_fd();
    pollfd fds[2] = {{state.x_fd, POLLIN, 0}, {signals, POLLIN, 0}};
    const nfds_t count = signals >= 0 ? 2 : 1;
    const int ready = ::poll(fds, count, timeout_ms);
    return ready > 0 || (ready < 0 && errno == EINTR);
}

// Collects what has come from the X server, waiting up to timeout_ms for
// something first when nothing is there. True when the user did something.
bool collect(int timeout_ms) {
    state.last_look_us = monotonic_us();
    bool arrived = end_signals_take();
    arrived |= drain();
    XFlush(state.x_display);
    // Events already read from the connection (during a reply, or behind
    // the last one SDL took) are in Xlib's or XCB's queue, where the
    // connection's readiness does not show them: XEventsQueued looks at both.
    if (XEventsQueued(state.x_display, QueuedAlready) > 0 || connection_readable(arrived ? 0 : timeout_ms)) {
        SDL_PumpEvents();
        arrived |= drain();
    }
    arrived |= end_signals_take();
    arrived |= x_buttons_check();
    return arrived;
}

// The machine's keyboard delivers ASCII only, so the X input method may as
// well be opened in the C locale: SDL opens it in the locale that the
// environment names, and in a UTF-8 locale Xlib first parses the whole
// UTF-8 compose table, most of the video start-up's time. Where no session
// bus is named, SDL's D-Bus would try to start one (a child process per
// directory of PATH) only to find none: it is told there is none.
bool init_video() {
    const env_override locale("LC_ALL", "C", false);
    const env_override bus("DBUS_SESSION_BUS_ADDRESS", "disabled:", true);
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
    stderr_capture capture;
    capture.begin();
    const bool ok = init_video();
    const std::string printed = capture.end();
    if (!ok) {
        const char* driver_hint = std::getenv("SDL_VIDEODRIVER");
        if (driver_hint != nullptr && *driver_hint != '\0' && std::strcmp(driver_hint, "x11") != 0)
            cannot_open("no display (is DISPLAY set?)");
        cannot_reach(why_unreachable(first_line(printed)));
    }
    if (!printed.empty()) std::fputs(printed.c_str(), stderr);
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || std::strcmp(driver, "x11") != 0) {
        SDL_Quit();
        cannot_open("no display (is DISPLAY set?)");
    }
    XSetIOErrorHandler(on_lost_display);
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    end_signals_install();
}

int initial_scale(int screen_w, int screen_h) {
    SDL_Rect usable{0, 0, 0, 0};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 1;
    return std::max(1, std::min(usable.w / screen_w, usable.h / screen_h));
}

}  // namespace

void window_screen_position(int window_x, int window_y, int& x, int& y) {
    window_to_screen(presenter_layout(), presenter_width(), presenter_height(), window_x, window_y, x, y);
}

// Called by the graphics library once a mode is set; video memory holds its
// size and palette. Opening again while open follows a new mode size. The
// window stays unmapped until its first frame is presented.
void display_open() {
    const video_memory& v = video();
    const int w = std::max(1, v.width);
    const int h = std::max(1, v.height);
    if (state.window != nullptr) {
        if (w != presenter_width() || h != presenter_height()) {
            presenter_resize(w, h);
            const int scale = initial_scale(w, h);
            SDL_SetWindowMinimumSize(state.window, w, h);
            SDL_SetWindowSize(state.window, w * scale, h * scale);
        }
        presenter_damage();
        return;
    }

    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) start_video();
    const int scale = initial_scale(w, h);
    state = window_state{};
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
    presenter_begin(state.window, w, h);
    x_buttons_begin(state.x_display, state.x_window);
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
    presenter_end();
    x_buttons_begin(nullptr, 0);
    state = window_state{};
}

void display_present() {
    if (state.window != nullptr && presenter_stale()) presenter_present();
}

// Called at every entry of the program into the platform, with what the
// input queue knows of the program; when a frame goes out is the frame
// policy's to say.
bool display_pump(const pump_facts& pump) {
    if (state.window == nullptr) return false;
    if (!pump.idle && frame_policy_look_due(monotonic_us() - state.last_look_us)) collect(0);
    frame_facts facts;
    facts.pass_end = pump.pass_end;
    facts.button_changed = pump.button_changed;
    facts.program_drew = pump.program_drew;
    facts.idle = pump.idle;
    facts.us_since_change = pump.us_since_change;
    facts.stale = presenter_stale();
    if (facts.stale) {
        facts.first = !presenter_shown();
        facts.overdue = presenter_overdue();
        facts.ms_since_frame = presenter_ms_since_frame();
        facts.ms_since_drawn_frame = SDL_GetTicks64() - state.drawn_frame_ms;
    }
    const frame_step step = frame_policy_step(facts);
    bool shown = false;
    if (step.show_now) {
        presenter_present();
        shown = true;
        if (step.drawn_frame) state.drawn_frame_ms = SDL_GetTicks64();
    }
    if (step.wait_ms < 0) return shown;
    if (collect(step.wait_ms)) return shown;
    if (step.show_after_wait) {
        presenter_present();
        shown = true;
    }
    return shown;
}
