// The desktop window of the deliverables, straight on Xlib: shows video
// memory pixel for pixel at the largest integer scale that fits the screen,
// letterboxed when the window is resized, and turns what the user does in it
// into input-queue events.
//
// Everything runs on the program's own thread, inside display_pump, which the
// input queue calls at every entry of the program into the platform. Most
// entries cost no system call: the X connection is looked at only when the
// program is about to wait, or once a millisecond
// while it is busy, and it is read only when it is readable. When a frame
// goes out is the frame policy's to say (frame_policy.h); what it sends, the
// presenter's (presenter.h).
//
// The window fits the screen's work area whenever that is at least the
// emulated screen's size, and its top-left corner is always on the screen;
// when the screen changes size (RANDR), the window is fitted and placed
// again.
//
// SIGTERM, SIGINT and SIGHUP reach the program as Esc (end_signals.h), as
// does closing the window; a lost X server ends it with one line on
// standard error and status 1 (diagnosis.h).

#include <X11/Xatom.h>
#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <errno.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "diagnosis.h"
#include "display.h"
#include "end_signals.h"
#include "frame_policy.h"
#include "input.h"
#include "keys.h"
#include "pixel_format.h"
#include "presenter.h"
#include "video.h"
#include "window.h"
#include "x_buttons.h"

namespace {

enum atom_name { WM_PROTOCOLS, WM_DELETE_WINDOW, NET_WM_NAME, UTF8_STRING, NET_WM_PID, NET_WORKAREA, ATOM_COUNT };
const char* atom_names[ATOM_COUNT] = {"WM_PROTOCOLS", "WM_DELETE_WINDOW", "_NET_WM_NAME",
                                      "UTF8_STRING",  "_NET_WM_PID",      "_NET_WORKAREA"};

struct connection_state {
    Display* display = nullptr;
    int screen = 0;
    Window root = 0;
    int fd = -1;
    std::array<Atom, ATOM_COUNT> atoms{};
    int root_w = 0;  // the screen's size, as the last RANDR change left it
    int root_h = 0;
    xcb_connection_t* xcb = nullptr;
    bool events_ours = false;  // the events are read here, through XCB, no longer by Xlib
    int x_errors = 0;
};

struct window_state {
    Window window = 0;
    Colormap colormap = 0;
    bool own_colormap = false;
    Cursor cursor = 0;
    std::uint64_t last_look_us = 0;
    std::uint64_t drawn_frame_us = 0;  // the last frame that went out at once for the program's drawing
};

connection_state connection;
window_state state;

// An error of a request that may fail (a window already gone, a shared
// memory segment a remote server cannot reach): counted, never fatal.
int on_x_error(Display*, XErrorEvent*) {
    ++connection.x_errors;
    return 0;
}

// The first TrueColor visual: the screen's default if it is one, else the
// deepest the server offers at a depth whose pixels an image can hold.
struct visual_choice {
    Visual* visual = nullptr;
    int depth = 0;
    bool is_default = false;
    pixel_format format;
};

int bytes_per_pixel(Display* d, int depth) {
    int count = 0;
    XPixmapFormatValues* formats = XListPixmapFormats(d, &count);
    int bytes = 0;
    for (int i = 0; i < count; ++i)
        if (formats[i].depth == depth && formats[i].bits_per_pixel % 8 == 0 && formats[i].bits_per_pixel <= 32)
            bytes = formats[i].bits_per_pixel / 8;
    if (formats != nullptr) XFree(formats);
    return bytes;
}

bool take_visual(Display* d, Visual* visual, int depth, bool is_default, visual_choice& out) {
    const int bytes = bytes_per_pixel(d, depth);
    if (bytes == 0) return false;
    out.visual = visual;
    out.depth = depth;
    out.is_default = is_default;
    out.format.red_mask = static_cast<std::uint32_t>(visual->red_mask);
    out.format.green_mask = static_cast<std::uint32_t>(visual->green_mask);
    out.format.blue_mask = static_cast<std::uint32_t>(visual->blue_mask);
    out.format.bytes_per_pixel = bytes;
    return true;
}

bool choose_visual(visual_choice& out) {
    Display* d = connection.display;
    Visual* fallback = DefaultVisual(d, connection.screen);
    if (fallback->c_class == TrueColor && take_visual(d, fallback, DefaultDepth(d, connection.screen), true, out))
        return true;
    for (const int depth : {24, 30, 16, 15, 8}) {
        XVisualInfo info{};
        if (XMatchVisualInfo(d, connection.screen, depth, TrueColor, &info) != 0 &&
            take_visual(d, info.visual, info.depth, false, out))
            return true;
    }
    return false;
}

const char* class_name(int c) {
    switch (c) {
    case StaticGray: return "StaticGray";
    case GrayScale: return "GrayScale";
    case StaticColor: return "StaticColor";
    case PseudoColor: return "PseudoColor";
    case DirectColor: return "DirectColor";
    default: return "TrueColor";
    }
}

// The area a window may take: the desktop's work area where the window
// manager states one, else the whole screen.
struct area {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
};

area work_area() {
    area a{0, 0, connection.root_w, connection.root_h};
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(connection.display, connection.root, connection.atoms[NET_WORKAREA], 0, 4, False,
                           XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
        data != nullptr && format == 32 && count >= 4) {
        const auto* v = reinterpret_cast<const long*>(data);
        area w{static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]), static_cast<int>(v[3])};
        // Only a work area that lies on the screen as it now is.
        if (w.w > 0 && w.h > 0 && w.x >= 0 && w.y >= 0 && w.x + w.w <= a.w && w.y + w.h <= a.h) a = w;
    }
    if (data != nullptr) XFree(data);
    return a;
}

// The window's size and place for a screen of w x h: the largest integer
// scale that fits the work area (at least 1), centred in it, its top-left
// corner never off the screen.
struct placement {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
};

placement place(int w, int h) {
    const area a = work_area();
    const int scale = std::max(1, std::min(a.w / w, a.h / h));
    placement p;
    p.w = w * scale;
    p.h = h * scale;
    p.x = std::max(0, a.x + (a.w - p.w) / 2);
    p.y = std::max(0, a.y + (a.h - p.h) / 2);
    return p;
}

void set_size_hints(const placement& p, int min_w, int min_h) {
    XSizeHints* hints = XAllocSizeHints();
    if (hints == nullptr) return;
    hints->flags = PPosition | PSize | PMinSize;
    hints->x = p.x;
    hints->y = p.y;
    hints->width = p.w;
    hints->height = p.h;
    hints->min_width = min_w;
    hints->min_height = min_h;
    XSetWMNormalHints(connection.display, state.window, hints);
    XFree(hints);
}

void set_properties(const placement& p, int w, int h) {
    Display* d = connection.display;
    XTextProperty name{};
    char* title = const_cast<char*>(display_title);
    if (XStringListToTextProperty(&title, 1, &name) != 0) {
        XSetWMName(d, state.window, &name);
        XSetWMIconName(d, state.window, &name);
        XFree(name.value);
    }
    XChangeProperty(d, state.window, connection.atoms[NET_WM_NAME], connection.atoms[UTF8_STRING], 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(display_title),
                    static_cast<int>(std::strlen(display_title)));
    XClassHint* class_hint = XAllocClassHint();
    if (class_hint != nullptr) {
        class_hint->res_name = title;
        class_hint->res_class = title;
        XSetClassHint(d, state.window, class_hint);
        XFree(class_hint);
    }
    XWMHints* wm = XAllocWMHints();
    if (wm != nullptr) {
        wm->flags = InputHint | StateHint;
        wm->input = True;
        wm->initial_state = NormalState;
        XSetWMHints(d, state.window, wm);
        XFree(wm);
    }
    set_size_hints(p, w, h);
    Atom protocols = connection.atoms[WM_DELETE_WINDOW];
    XSetWMProtocols(d, state.window, &protocols, 1);
    // A process number means something only beside the machine it runs on.
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) == 0) {
        char* host_name = host;
        XTextProperty machine{};
        if (XStringListToTextProperty(&host_name, 1, &machine) != 0) {
            XSetWMClientMachine(d, state.window, &machine);
            XFree(machine.value);
        }
    }
    const long pid = static_cast<long>(::getpid());
    XChangeProperty(d, state.window, connection.atoms[NET_WM_PID], XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
}

// The pointer is drawn into the screen by the mouse driver: none of the
// server's own over the window.
Cursor blank_cursor() {
    Display* d = connection.display;
    const char bits[1] = {0};
    Pixmap empty = XCreateBitmapFromData(d, connection.root, bits, 1, 1);
    XColor black{};
    const Cursor cursor = XCreatePixmapCursor(d, empty, empty, &black, &black, 0, 0);
    XFreePixmap(d, empty);
    return cursor;
}

// The screen changed size: the window is fitted and placed again.
void screen_resized(int w, int h) {
    if (w == connection.root_w && h == connection.root_h) return;
    connection.root_w = w;
    connection.root_h = h;
    if (state.window == 0) return;
    const placement p = place(presenter_width(), presenter_height());
    set_size_hints(p, presenter_width(), presenter_height());
    XMoveResizeWindow(connection.display, state.window, p.x, p.y, static_cast<unsigned>(p.w),
                      static_cast<unsigned>(p.h));
    XFlush(connection.display);
    presenter_damage();
}

// Returns true when the event is something the user did.
bool handle(const xcb_generic_event_t* e) {
    const int type = e->response_type & 0x7F;
    if (type == 0) {
        ++connection.x_errors;  // an error of a request that may fail
        return false;
    }
    if (presenter_event(type)) return false;
    switch (type) {
    case XCB_MOTION_NOTIFY: {
        const auto* m = reinterpret_cast<const xcb_motion_notify_event_t*>(e);
        if (m->event != state.window) return false;
        input_note_server_time(m->time);
        x_buttons_pointer_at(m->event_x, m->event_y);
        return true;
    }
    case XCB_BUTTON_PRESS:
    case XCB_BUTTON_RELEASE: {
        const auto* b = reinterpret_cast<const xcb_button_press_event_t*>(e);
        if (b->event != state.window) return false;
        input_note_server_time(b->time);
        return x_buttons_button(type == XCB_BUTTON_PRESS, b->detail, b->state, b->event_x, b->event_y);
    }
    case XCB_ENTER_NOTIFY:
    case XCB_LEAVE_NOTIFY: {
        const auto* c = reinterpret_cast<const xcb_enter_notify_event_t*>(e);
        if (c->event != state.window) return false;
        input_note_server_time(c->time);
        return x_buttons_crossing(type == XCB_LEAVE_NOTIFY, c->state, c->event_x, c->event_y);
    }
    case XCB_KEY_PRESS: {
        const auto* k = reinterpret_cast<const xcb_key_press_event_t*>(e);
        if (k->event != state.window) return false;
        keys_press(connection.display, k->detail, k->state);
        return true;
    }
    case XCB_FOCUS_IN:
    case XCB_FOCUS_OUT:
        if (reinterpret_cast<const xcb_focus_in_event_t*>(e)->event == state.window) x_buttons_ask_soon();
        return false;
    case XCB_EXPOSE: {
        // Every map (the first, a window manager's, a return from an icon)
        // sends Expose for what it shows; the presenter redraws for it
        // unless the whole frame it last sent came after.
        const auto* x = reinterpret_cast<const xcb_expose_event_t*>(e);
        if (x->window == state.window) presenter_exposed(x->sequence);
        return false;
    }
    case XCB_CONFIGURE_NOTIFY: {
        const auto* c = reinterpret_cast<const xcb_configure_notify_event_t*>(e);
        if (c->window == connection.root)
            screen_resized(c->width, c->height);
        else if (c->window == state.window)
            presenter_window_size(c->width, c->height);
        return false;
    }
    case XCB_CLIENT_MESSAGE: {
        const auto* c = reinterpret_cast<const xcb_client_message_event_t*>(e);
        if (c->window == state.window && c->type == connection.atoms[WM_PROTOCOLS] &&
            c->data.data32[0] == connection.atoms[WM_DELETE_WINDOW]) {
            input_push_key(27);
            return true;
        }
        return false;
    }
    default:
        return false;
    }
}

// The connection broke while XCB was reading: the same end as Xlib's.
void check_connection() {
    if (xcb_connection_has_error(connection.xcb) != 0) {
        errno = 0;
        on_lost_display(connection.display);
    }
}

// Handles what XCB has already read, without reading. True when the user did
// something.
bool take_queued() {
    bool arrived = false;
    while (xcb_generic_event_t* e = xcb_poll_for_queued_event(connection.xcb)) {
        arrived |= handle(e);
        std::free(e);
    }
    return arrived;
}

// Waits up to timeout_ms (0: not at all) for the X connection or a signal;
// true when the connection is readable.
bool connection_readable(int timeout_ms) {
    const int signals = end_signals_fd();
    pollfd fds[2] = {{connection.fd, POLLIN, 0}, {signals, POLLIN, 0}};
    const nfds_t count = signals >= 0 ? 2 : 1;
    if (::poll(fds, count, timeout_ms) <= 0) return false;
    return (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

// Collects what has come from the X server, waiting up to timeout_ms for
// something first when nothing is there. The connection is read only when
// it is readable, and then once: a look finds something or costs one poll.
// What a reply brought along is already in XCB's queue, taken first. True
// when the user did something.
bool collect(int timeout_ms) {
    state.last_look_us = window_now_us();
    bool arrived = end_signals_take();
    arrived |= take_queued();
    if (connection_readable(arrived ? 0 : timeout_ms)) {
        if (xcb_generic_event_t* e = xcb_poll_for_event(connection.xcb)) {
            arrived |= handle(e);
            std::free(e);
        }
        check_connection();
        arrived |= take_queued();
    }
    arrived |= end_signals_take();
    arrived |= x_buttons_check();
    arrived |= take_queued();  // what the query's reply brought along
    return arrived;
}

// The window's start on the X server that DISPLAY names; on failure one line
// that says why, and status 1. The variables of other window libraries
// (SDL_VIDEODRIVER and the like) are theirs: nothing here reads them.
void connect() {
    const char* named = std::getenv("DISPLAY");
    if (named == nullptr || *named == '\0') cannot_open("no display (is DISPLAY set?)");
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr) cannot_reach(why_unreachable(""));
    connection.display = d;
    connection.screen = DefaultScreen(d);
    connection.root = RootWindow(d, connection.screen);
    connection.fd = ConnectionNumber(d);
    connection.xcb = XGetXCBConnection(d);
    connection.root_w = DisplayWidth(d, connection.screen);
    connection.root_h = DisplayHeight(d, connection.screen);
    XSetIOErrorHandler(on_lost_display);
    XSetErrorHandler(on_x_error);
    XInternAtoms(d, const_cast<char**>(atom_names), ATOM_COUNT, False, connection.atoms.data());
    // The root's size changes are how a RANDR change of the screen shows.
    XSelectInput(d, connection.root, StructureNotifyMask);
}

}  // namespace

std::uint64_t window_now_us() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000u;
}

int window_take_x_errors() {
    if (connection.events_ours) take_queued();
    const int errors = connection.x_errors;
    connection.x_errors = 0;
    return errors;
}

void window_wait_event() {
    xcb_generic_event_t* e = xcb_wait_for_event(connection.xcb);
    if (e == nullptr) {
        check_connection();
        return;
    }
    handle(e);
    std::free(e);
}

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
    if (state.window != 0) {
        if (w != presenter_width() || h != presenter_height()) {
            if (!presenter_resize(w, h)) cannot_open("no image of the window's depth can be made");
            const placement p = place(w, h);
            set_size_hints(p, w, h);
            XResizeWindow(connection.display, state.window, static_cast<unsigned>(p.w), static_cast<unsigned>(p.h));
        }
        presenter_damage();
        return;
    }

    if (connection.display == nullptr) connect();
    Display* d = connection.display;
    visual_choice visual;
    if (!choose_visual(visual)) {
        char why[160];
        std::snprintf(why, sizeof why, "the display offers no TrueColor visual (its screen is %s, depth %d)",
                      class_name(DefaultVisual(d, connection.screen)->c_class), DefaultDepth(d, connection.screen));
        cannot_open(why);
    }
    state = window_state{};
    state.own_colormap = !visual.is_default;
    state.colormap = state.own_colormap ? XCreateColormap(d, connection.root, visual.visual, AllocNone)
                                        : DefaultColormap(d, connection.screen);
    const placement p = place(w, h);
    XSetWindowAttributes attributes{};
    attributes.background_pixmap = None;  // nothing drawn until the first frame
    attributes.border_pixel = 0;
    attributes.colormap = state.colormap;
    attributes.event_mask = KeyPressMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | EnterWindowMask |
                            LeaveWindowMask | ExposureMask | StructureNotifyMask | FocusChangeMask;
    state.cursor = blank_cursor();
    attributes.cursor = state.cursor;
    state.window = XCreateWindow(d, connection.root, p.x, p.y, static_cast<unsigned>(p.w), static_cast<unsigned>(p.h),
                                 0, visual.depth, InputOutput, visual.visual,
                                 CWBackPixmap | CWBorderPixel | CWColormap | CWEventMask | CWCursor, &attributes);
    set_properties(p, w, h);
    presenter_target target;
    target.display = d;
    target.window = state.window;
    target.visual = visual.visual;
    target.depth = visual.depth;
    target.format = visual.format;
    if (!presenter_begin(target, p.w, p.h, w, h)) {
        char why[96];
        std::snprintf(why, sizeof why, "no image of depth %d can be made for the window", visual.depth);
        cannot_open(why);
    }
    x_buttons_begin(d, state.window);
    if (!connection.events_ours) {
        // From here on the events are read through XCB, which reads only
        // when asked to: Xlib tries the connection again after every event
        // and at every flush, an empty read each time. Nothing of ours is
        // in Xlib's queue yet: the window has not been mapped.
        XSync(d, False);
        XSetEventQueueOwner(d, XCBOwnsEventQueue);
        connection.events_ours = true;
    }
}

// Called by the graphics library when graphics close. The window goes; the
// connection stays for a later display_open.
void display_close() {
    if (state.window == 0) return;
    Display* d = connection.display;
    presenter_end();
    x_buttons_begin(nullptr, 0);
    XDestroyWindow(d, state.window);
    if (state.own_colormap) XFreeColormap(d, state.colormap);
    if (state.cursor != 0) XFreeCursor(d, state.cursor);
    XFlush(d);
    state = window_state{};
}

void display_present() {
    if (state.window != 0 && presenter_stale()) presenter_present();
}

// Called at every entry of the program into the platform, with what the
// input queue knows of the program; when a frame goes out is the frame
// policy's to say.
bool display_pump(const pump_facts& pump) {
    if (state.window == 0) return false;
    if (!pump.idle && frame_policy_look_due(window_now_us() - state.last_look_us)) collect(0);
    frame_facts facts = frame_facts_of(pump);
    facts.stale = presenter_stale();
    if (facts.stale) {
        facts.first = !presenter_shown();
        facts.overdue = presenter_overdue();
        facts.ms_since_frame = presenter_ms_since_frame();
        facts.ms_since_drawn_frame = (window_now_us() - state.drawn_frame_us) / 1000;
    }
    const frame_step step = frame_policy_step(facts);
    bool shown = false;
    if (step.show_now) {
        presenter_present();
        shown = true;
        if (step.drawn_frame) state.drawn_frame_us = window_now_us();
    }
    if (step.wait_ms < 0) return shown;
    if (collect(step.wait_ms)) return shown;
    if (step.show_after_wait) {
        presenter_present();
        shown = true;
    }
    return shown;
}
