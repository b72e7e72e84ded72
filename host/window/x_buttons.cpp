#include "x_buttons.h"

#include <cstdint>

#include "input.h"
#include "window.h"

namespace {

// How often the server is asked while a button is held outside the window.
constexpr std::uint64_t QUERY_INTERVAL_MS = 16;

struct button_state {
    Display* display = nullptr;
    Window window = 0;
    std::uint64_t last_query_ms = 0;
    int buttons = 0;             // bit 0 left, 1 right, 2 middle, as last pushed
    int last_x = 0;              // the pointer's last window position
    int last_y = 0;
    bool outside = false;        // the pointer left the window
    bool query_pointer = false;  // ask the server for the buttons at the next check
};

button_state state;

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
    window_screen_position(window_x, window_y, x, y);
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
    state.last_query_ms = window_now_us() / 1000;
    Window root = 0;
    Window child = 0;
    int root_x = 0;
    int root_y = 0;
    int x = 0;
    int y = 0;
    unsigned mask = 0;
    const Bool same_screen = XQueryPointer(state.display, state.window, &root, &child, &root_x, &root_y, &x, &y, &mask);
    if (same_screen == False) return false;  // on another screen: its buttons are not ours to judge
    return reconcile(mask, state.last_x, state.last_y);
}

}  // namespace

void x_buttons_begin(Display* display, Window window) {
    state = button_state{};
    state.display = display;
    state.window = window;
}

void x_buttons_pointer_at(int window_x, int window_y) {
    state.last_x = window_x;
    state.last_y = window_y;
    int x = 0;
    int y = 0;
    window_screen_position(window_x, window_y, x, y);
    input_push_move(x, y);
}

bool x_buttons_crossing(bool leaving, unsigned mask, int window_x, int window_y) {
    state.outside = leaving;
    state.last_x = window_x;
    state.last_y = window_y;
    return reconcile(mask, window_x, window_y);
}

bool x_buttons_button(bool pressed, unsigned button, unsigned mask, int window_x, int window_y) {
    state.last_x = window_x;
    state.last_y = window_y;
    bool changed = reconcile(mask, window_x, window_y);
    const int bit = button_bit(button);
    if (bit != 0)
        changed |= push_buttons(pressed ? state.buttons | bit : state.buttons & ~bit, window_x, window_y);
    return changed;
}

void x_buttons_ask_soon() {
    state.query_pointer = true;
}

bool x_buttons_check() {
    if (state.display == nullptr) return false;
    if (state.query_pointer ||
        (state.buttons != 0 && state.outside && window_now_us() / 1000 - state.last_query_ms >= QUERY_INTERVAL_MS))
        return query_pointer();
    return false;
}
