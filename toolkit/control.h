// Push-button controls, kept in a singly linked list that belongs to a
// window. A control is pressed while the pointer is strictly inside it with
// the left button down; it runs its action when it becomes pressed.
#pragma once

#include <cstdint>

#include "mouse/mouse.h"

struct window_rec;

// A routine with no arguments, run when its control becomes pressed.
using action_routine = void (*)();

struct control_rec {
    control_rec* next;
    std::int16_t left;
    std::int16_t right;   // left + width
    std::int16_t top;
    std::int16_t bottom;  // top + height
    std::int16_t colour;  // logical face colour
    std::int8_t pressed;  // 1 while pressed
    std::uint8_t style;   // 1 flat (shows no presses), other bevelled
    action_routine action;
};

// The link into which the next control created is stored.
extern control_rec** control_tail_slot;

// Creates a control at screen (x, y) and draws its face raised. With
// continue_list 0 it starts the control list of current_window afresh;
// otherwise it extends the list into which the previous control went.
void add_control(std::int16_t x, std::int16_t y, std::int16_t width, std::int16_t height,
                 std::int16_t colour, const char* label, std::int16_t continue_list,
                 action_routine action, std::uint8_t style);

// The same with x and y relative to the client area of current_window.
void add_client_control(std::int16_t x, std::int16_t y, std::int16_t width,
                        std::int16_t height, std::int16_t colour, const char* label,
                        std::int16_t continue_list, action_routine action,
                        std::uint8_t style);

// Reads the mouse once into `state`, brings every control of the window up
// to date and returns the list position of the last one that became
// pressed, or -1.
std::int16_t poll_controls(window_rec* window, mouse_state& state);

// poll_controls on current_window with a fresh mouse_state.
std::int16_t poll_current_window();

// 1 if the control has just become pressed, else 0.
std::int16_t update_control(control_rec* control, const mouse_state& state);

void no_action();
