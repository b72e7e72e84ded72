// Windows and dialogs.
//
// A window is a raised panel with a sunken title bar carrying its title, a
// close box at the left end of the title bar (always list position 0 of its
// controls) and a sunken well around its client area. Persistent windows
// stay until the program ends; a dialog saves the screen under it, casts a
// drop shadow, runs a content routine and puts the screen back.
#pragma once

#include <cstdint>

struct control_rec;

struct window_rec {
    control_rec* controls;        // the close box first
    const char* title;            // the caller's text, not copied
    std::int16_t title_colour;    // logical colour of the active title bar
    std::int16_t requested_state; // 0 active, 1 inactive
    std::int16_t drawn_state;     // as last drawn by draw_title_bar
    std::int16_t left;
    std::int16_t top;
    std::int16_t width;
    std::int16_t height;
    std::int16_t right;           // left + width
    std::int16_t bottom;          // top + height
    std::int16_t client_left;     // left + 4
    std::int16_t client_top;      // top + 26
    std::int16_t client_width;    // width - 8
    std::int16_t client_height;   // height - 30
    void* top_image;              // a dialog's saved screen, upper band
    void* bottom_image;           // and lower band
    window_rec* next;             // next persistent window
};

// The persistent windows in order of creation; tail_slot is the link into
// which the next one goes (the head while the list is empty).
struct window_list_rec {
    window_rec* head;
    window_rec** tail_slot;
};

// The window whose controls are created and polled, and whose client origin
// client-relative drawing uses.
extern window_rec* current_window;
extern window_list_rec window_list;

// Empties window_list: no head, the tail slot on the head. Called once at
// start-up, before the first window is created.
void make_window_list_empty();

using content_routine = void (*)();

// Allocates a persistent window, appends it to window_list, makes it
// current_window and draws it inactive with its close box. A failed
// allocation ends the program with status 1.
window_rec* create_window(std::int16_t x, std::int16_t y, std::int16_t w, std::int16_t h,
                          std::int16_t colour, const char* title);

// Fills an allocated record, draws the window and adds its close box; the
// record must already be current_window.
void init_window(std::int16_t x, std::int16_t y, std::int16_t w, std::int16_t h,
                 std::int16_t colour, const char* title, window_rec* window);

// The face, the client well (when the client area is not empty) and the
// title bar in the inactive look; hides the pointer around the drawing.
void draw_window_frame(window_rec* window);

// Makes the window active; draws the active title bar and the close box
// unless the bar is already drawn active.
void draw_title_bar(window_rec* window);

// Saves the screen under (x, y, w, h), draws the window 10 pixels smaller
// with a drop shadow, runs content with the dialog as current_window, then
// puts the screen and current_window back. A failed allocation of the record
// or of either saved image ends the program with status 1.
void run_dialog(std::int16_t x, std::int16_t y, std::int16_t w, std::int16_t h,
                std::int16_t colour, const char* title, content_routine content);

// draw_bevel_box relative to the client area of current_window.
void draw_client_bevel_box(std::int16_t x, std::int16_t y, std::int16_t w, std::int16_t h,
                           std::int16_t fill, std::int16_t sunken);
