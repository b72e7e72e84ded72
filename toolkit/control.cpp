/*
 * Builds a window's list of push buttons and turns mouse readings into presses. New controls are
 * linked in through control_tail_slot, which is shared by successive calls, so creation order
 * fixes the list positions that polling reports. A poll takes one reading, compares it with each
 * control's stored pressed state and passes only the changed ones to change_control, which redraws
 * the edges and runs the action.
 */
#include "toolkit/control.h"

#include <cstdio>
#include <cstdlib>
#include <new>

#include "machine/memory.h"
#include "toolkit/draw.h"
#include "toolkit/window.h"

namespace {

// "メモリの確保ができませんでした。\n" in Shift-JIS.
constexpr char OUT_OF_MEMORY_MESSAGE[] =
    "\x83\x81\x83\x82\x83\x8a\x82\xcc\x8a\x6d\x95\xdb\x82\xaa\x82\xc5\x82\xab\x82\xdc\x82\xb9"
    "\x82\xf1\x82\xc5\x82\xb5\x82\xbd\x81\x42\n";

// The sum is formed as int and cut to 16 bits, so 300 + 10 gives 310 but 32760 + 10 wraps to
// -32766.
std::int16_t add16(std::int16_t a, std::int16_t b) { return static_cast<std::int16_t>(a + b); }

// Whether a reading presses the control: a button down with the pointer
// strictly inside its rectangle. Most controls of most polls stay as they
// were, so this is all a poll does for them.
inline std::int8_t pressed_by(const control_rec* control, const mouse_state& state) {
    // The edges do not count: a control from 105 to 120 is pressed at 106 to 119.
    return state.button != 0 && control->left < state.x && state.x < control->right &&
                   control->top < state.y && state.y < control->bottom
               ? 1
               : 0;
}

// A control whose pressed state changed: its edges redrawn, then its action
// run if it has just become pressed. 1 in that case, else 0.
std::int16_t change_control(control_rec* control, std::int8_t inside) {
    pointer_show(0);
    if (control->style != STYLE_FLAT) {
        // NO_FILL keeps the face and label; only the light and dark edges change places.
        draw_bevel_box(control->left, control->top,
                       static_cast<std::int16_t>(control->right - control->left),
                       static_cast<std::int16_t>(control->bottom - control->top), NO_FILL,
                       inside == 1 ? SUNKEN : RAISED);
    }
    pointer_show(1);
    // Stored before the action runs, so an action that polls this window again does not find the
    // same press new and run itself once more.
    control->pressed = inside;
    if (inside == 1 && control->action != nullptr) {
        control->action();
    }
    return inside;
}

}  // namespace

control_rec** control_tail_slot = nullptr;

void add_control(std::int16_t x, std::int16_t y, std::int16_t width, std::int16_t height,
                 std::int16_t colour, const char* label, std::int16_t continue_list,
                 action_routine action, std::uint8_t style) {
    if (continue_list == 0 || control_tail_slot == nullptr) {
        // The slot is the list head itself, so the next control becomes position 0. Without a
        // current window it is null: no record is made, but the face is still drawn below.
        control_tail_slot = current_window != nullptr ? &current_window->controls : nullptr;
    }
    if (control_tail_slot != nullptr) {
        void* block = heap_alloc(sizeof(control_rec));
        if (block == nullptr) {
            std::fputs(OUT_OF_MEMORY_MESSAGE, stderr);
            std::exit(1);
        }
        control_rec* const control = new (block) control_rec{};
        *control_tail_slot = control;
        control->next = nullptr;
        control->left = x;
        control->right = add16(x, width);
        control->top = y;
        control->bottom = add16(y, height);
        control->colour = colour;
        control->pressed = 0;
        control->style = style;
        control->action = action;
        control_tail_slot = &control->next;
    }
    draw_control_face(x, y, width, height, colour, RAISED, label, style);
}

void add_client_control(std::int16_t x, std::int16_t y, std::int16_t width,
                        std::int16_t height, std::int16_t colour, const char* label,
                        std::int16_t continue_list, action_routine action,
                        std::uint8_t style) {
    if (current_window != nullptr) {
        x = add16(x, current_window->client_left);
        y = add16(y, current_window->client_top);
    }
    add_control(x, y, width, height, colour, label, continue_list, action, style);
}

std::int16_t poll_controls(window_rec* window, mouse_state& state) {
    std::int16_t result = -1;
    // Read before the window is checked, so the caller's state is fresh even when there is no
    // window.
    mouse_poll(state);
    if (window == nullptr) {
        return result;
    }
    std::int16_t position = 0;
    // The next link is read after the action returns, so an action must leave this list's records
    // in place.
    for (control_rec* control = window->controls; control != nullptr; control = control->next) {
        const std::int8_t inside = pressed_by(control, state);
        // A release returns 0 and leaves the result alone: if position 0 is released and position
        // 2 pressed in one poll, the result is 2.
        if (inside != control->pressed && change_control(control, inside) != 0) {
            result = position;
        }
        ++position;
    }
    return result;
}

std::int16_t poll_current_window() {
    mouse_state state{};
    return poll_controls(current_window, state);
}

std::int16_t update_control(control_rec* control, const mouse_state& state) {
    const std::int8_t inside = pressed_by(control, state);
    return inside == control->pressed ? 0 : change_control(control, inside);
}

void no_action() {}
