// The desktop window of the deliverables: shows video memory pixel for pixel
// at the largest integer scale that fits, letterboxed when the window is
// resized, and turns what the user does in it into input-queue events.
//
// Everything runs on the program's own thread, inside display_pump, which the
// input queue calls at every entry of the program into the platform. The
// window is drawn through its own surface (no GL, no renderer): each present
// maps the 16 device colours through the palette and writes every screen
// pixel as a scale x scale block.

#include "display.h"

#include <SDL.h>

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
// Long enough that an idle program costs nothing, short enough that a signal
// caught while waiting is acted on promptly.
constexpr int IDLE_WAIT_MS = 500;

struct window_state {
    SDL_Window* window = nullptr;
    int width = 0;  // the screen shown, in screen pixels
    int height = 0;
    bool shown = false;               // something has been presented
    bool damaged = false;             // the window lost what was shown
    bool unfinished = false;          // the last present could not reach the window
    std::uint32_t shown_generation = 0;
    std::array<std::uint32_t, 16> shown_palette{};
    std::uint64_t last_present_ms = 0;
    int buttons = 0;  // bit 0 left, 1 right, 2 middle
    std::vector<std::uint8_t> row;  // one scaled row in the window's format
};

window_state state;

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
    x = std::clamp((window_x - l.left) / l.scale, 0, std::max(0, state.width - 1));
    y = std::clamp((window_y - l.top) / l.scale, 0, std::max(0, state.height - 1));
}

int button_bit(std::uint8_t sdl_button) {
    switch (sdl_button) {
    case SDL_BUTTON_LEFT: return 1;
    case SDL_BUTTON_RIGHT: return 2;
    case SDL_BUTTON_MIDDLE: return 4;
    default: return 0;
    }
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
    case SDL_MOUSEMOTION: {
        int x = 0;
        int y = 0;
        to_screen(e.motion.x, e.motion.y, x, y);
        input_push_move(x, y);
        return true;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        const int bit = button_bit(e.button.button);
        if (bit == 0) return false;
        const int before = state.buttons;
        if (e.type == SDL_MOUSEBUTTONDOWN)
            state.buttons |= bit;
        else
            state.buttons &= ~bit;
        if (state.buttons == before) return false;
        int x = 0;
        int y = 0;
        to_screen(e.button.x, e.button.y, x, y);
        input_push_buttons(state.buttons, x, y);
        return true;
    }
    case SDL_KEYDOWN:
        key_down(e.key);
        return true;
    case SDL_TEXTINPUT:
        text_input(e.text.text);
        return true;
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
            e.window.event == SDL_WINDOWEVENT_RESTORED || e.window.event == SDL_WINDOWEVENT_SHOWN)
            state.damaged = true;
        return false;
    default:
        return false;
    }
}

bool poll_all() {
    bool arrived = false;
    SDL_Event e;
    while (SDL_PollEvent(&e) != 0) arrived |= handle(e);
    return arrived;
}

// Blocks up to timeout_ms for an event; true when the user did something.
bool wait_for_event(int timeout_ms) {
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, timeout_ms) == 0) return false;
    bool arrived = handle(e);
    arrived |= poll_all();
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

void present() {
    const video_memory& v = video();
    state.shown = true;
    state.damaged = false;
    state.shown_generation = v.generation;
    state.shown_palette = v.palette;
    state.last_present_ms = SDL_GetTicks64();
    // A present that cannot reach the window is tried again a frame later.
    state.unfinished = true;

    SDL_Surface* s = SDL_GetWindowSurface(state.window);
    if (s == nullptr) return;
    const int w = std::min(state.width, v.width);
    const int h = std::min(state.height, v.height);
    const layout l = layout_for(s->w, s->h, state.width, state.height);
    const int bpp = s->format->BytesPerPixel;

    std::array<std::uint32_t, 16> colour{};
    for (int i = 0; i < 16; ++i) {
        const std::uint32_t rgb = v.palette[i];
        colour[i] = SDL_MapRGB(s->format, (rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
    }
    const std::uint32_t black = SDL_MapRGB(s->format, 0, 0, 0);

    if (SDL_MUSTLOCK(s) && SDL_LockSurface(s) != 0) return;
    // The part of the scaled screen that lies inside the surface.
    const int x0 = std::max(0, -l.left);
    const int y0 = std::max(0, -l.top);
    const int x1 = std::min(w * l.scale, s->w - l.left);
    const int y1 = std::min(h * l.scale, s->h - l.top);
    if (x1 > x0 && y1 > y0) {
        state.row.resize(static_cast<std::size_t>(x1 - x0) * bpp);
        auto* pixels = static_cast<std::uint8_t*>(s->pixels);
        for (int sy = y0 / l.scale; sy * l.scale < y1; ++sy) {
            const std::uint8_t* src = &v.pixels[static_cast<std::size_t>(sy) * v.width];
            std::uint8_t* out = state.row.data();
            for (int px = x0; px < x1; ++px, out += bpp) {
                const std::uint32_t c = colour[src[px / l.scale] & 15];
                if (bpp == 4)
                    std::memcpy(out, &c, 4);
                else
                    std::memcpy(out, &c, bpp);
            }
            for (int py = std::max(y0, sy * l.scale); py < std::min(y1, (sy + 1) * l.scale); ++py)
                std::memcpy(pixels + static_cast<std::size_t>(py + l.top) * s->pitch +
                                static_cast<std::size_t>(x0 + l.left) * bpp,
                            state.row.data(), state.row.size());
        }
    }
    if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);

    const int right = l.left + w * l.scale;
    const int bottom = l.top + h * l.scale;
    fill(s, 0, 0, s->w, l.top, black);
    fill(s, 0, bottom, s->w, s->h - bottom, black);
    fill(s, 0, l.top, l.left, h * l.scale, black);
    fill(s, right, l.top, s->w - right, h * l.scale, black);
    state.unfinished = SDL_UpdateWindowSurface(state.window) != 0;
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

int initial_scale(int screen_w, int screen_h) {
    SDL_Rect usable{0, 0, 0, 0};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 1;
    return std::max(1, std::min(usable.w / screen_w, usable.h / screen_h));
}

// The machine's keyboard delivers ASCII only, so the X input method may as
// well be opened in the C locale: SDL opens it in the locale that the
// environment names, and in a UTF-8 locale Xlib first parses the whole
// UTF-8 compose table, most of the video start-up's time. The environment
// is given back as it was once the video is up.
bool init_video_in_c_locale() {
    const char* previous = std::getenv("LC_ALL");
    const std::string saved = previous != nullptr ? previous : "";
    ::setenv("LC_ALL", "C", 1);
    const bool ok = SDL_Init(SDL_INIT_VIDEO) == 0;
    if (previous != nullptr)
        ::setenv("LC_ALL", saved.c_str(), 1);
    else
        ::unsetenv("LC_ALL");
    return ok;
}

}  // namespace

// Called by the graphics library once a mode is set; video memory holds its
// size and palette. Opening again while open follows a new mode size.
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

    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // Without a Wayland session only X11 can give a window; trying Wayland
    // would only add its own complaint to ours.
    if (const char* wayland = std::getenv("WAYLAND_DISPLAY"); wayland == nullptr || *wayland == '\0')
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    if (!init_video_in_c_locale()) {
        if (no_display_named()) cannot_open("no display (is DISPLAY set?)");
        cannot_open(SDL_GetError());
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) {
        SDL_Quit();
        cannot_open("no display (is DISPLAY set?)");
    }

    const int scale = initial_scale(w, h);
    state = window_state{};
    state.width = w;
    state.height = h;
    state.window = SDL_CreateWindow(display_title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w * scale,
                                    h * scale, SDL_WINDOW_RESIZABLE);
    if (state.window == nullptr) {
        std::fprintf(stderr, "%s: cannot open a window: %s\n", display_title, SDL_GetError());
        SDL_Quit();
        std::exit(1);
    }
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

// Called at every entry of the program into the platform. Presents a changed
// screen at most once a frame, and always before it blocks; blocks only when
// may_wait, nothing new came in this pump and the screen shown is current.
void display_pump(bool may_wait) {
    if (state.window == nullptr) return;
    const bool arrived = poll_all();
    if (stale()) {
        const std::uint64_t since = SDL_GetTicks64() - state.last_present_ms;
        if (state.shown && !state.damaged && since < FRAME_MS) {
            if (!may_wait || arrived) return;
            if (wait_for_event(static_cast<int>(FRAME_MS - since))) return;
        }
        present();
    }
    if (may_wait && !arrived) wait_for_event(IDLE_WAIT_MS);
}
