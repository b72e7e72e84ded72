/*
 * Creates and draws windows, and runs dialogs on top of them. Both create_window and run_dialog
 * take a cleared record, point current_window at it and pass it to init_window, which works out
 * the geometry, draws the frame and adds the close box. create_window also links the record into
 * window_list; run_dialog leaves it off the list and restores the screen and the former
 * current_window once its content routine returns. draw_title_bar is the separate step that
 * switches a window to its active look.
 */
#include "toolkit/window.h"

#include <cstdlib>
#include <new>

#include "machine/graphics.h"
#include "machine/memory.h"
#include "mouse/mouse.h"
#include "toolkit/control.h"
#include "toolkit/draw.h"

namespace {

constexpr std::int16_t FACE_COLOUR = 7;
constexpr std::int16_t SHADOW_COLOUR = 8;
constexpr std::int16_t STATE_ACTIVE = 0;
constexpr std::int16_t STATE_INACTIVE = 1;

// Offsets of a window's parts from its rectangle.
constexpr std::int16_t TITLE_INSET = 3;
constexpr std::int16_t TITLE_HEIGHT = 19;
constexpr std::int16_t CLOSE_INSET = 5;
constexpr std::int16_t CLOSE_SIZE = 15;
constexpr std::int16_t WELL_TOP = 25;
constexpr std::int16_t CLIENT_LEFT = 4;
constexpr std::int16_t CLIENT_TOP = 26;
constexpr std::int16_t DIALOG_SHADOW = 10;

// The sum is formed as int and then narrowed, so coordinates must stay within 16 bits to keep
// their value.
std::int16_t add16(std::int16_t a, std::int16_t b) { return static_cast<std::int16_t>(a + b); }

// A window record fresh from the heap, every field cleared; a failed
// allocation ends the program silently.
window_rec* new_window_rec() {
    void* block = heap_alloc(sizeof(window_rec));
    if (block == nullptr) {
        std::exit(1);
    }
    // The empty braces zero the raw block; init_window relies on this, since it does not set
    // controls or the two image pointers.
    return new (block) window_rec{};
}

void draw_title_face(window_rec* window, std::int16_t colour) {
    draw_control_face(add16(window->left, TITLE_INSET), add16(window->top, TITLE_INSET),
                      add16(window->width, -2 * TITLE_INSET), TITLE_HEIGHT, colour, SUNKEN,
                      window->title, STYLE_BEVELLED);
}

}  // namespace

window_rec* current_window = nullptr;
// With tail_slot on head, the first append needs no special case: writing through the slot sets
// head itself.
window_list_rec window_list = {nullptr, &window_list.head};

// Only unlinks: records already on the list are not freed, and current_window keeps its value.
void make_window_list_empty() {
    window_list.head = nullptr;
    window_list.tail_slot = &window_list.head;
}

window_rec* create_window(std::int16_t x, std::int16_t y, std::int16_t w, std::int16_t h,
                          std::int16_t colour, const char* title) {
    window_rec* window = new_window_rec();
    *window_list.tail_slot = window;
    // Must come before init_window, whose add_control call attaches the close box to
    // current_window.
    current_window = window;
    init_window(x, y, w, h, colour, title, window);
    window_list.tail_slot = &window->next;
    return window;
}

void init_window(std::int16_t x, std::int16_t y, std::int16_t w, std::int16_t h,
                 std::int16_t colour, const char* title, window_rec* window) {
    window->requested_state = STATE_INACTIVE;
    window->drawn_state = STATE_INACTIVE;
    window->title = title;
    window->title_colour = colour;
    window->left = x;
    window->top = y;
    window->width = w;
    window->height = h;
    window->right = add16(x, w);
    window->bottom = add16(y, h);
    window->next = nullptr;
    window->client_left = add16(x, CLIENT_LEFT);
    window->client_top = add16(y, CLIENT_TOP);
    window->client_width = add16(w, -2 * CLIENT_LEFT);
    // A height of 100 leaves 70: 26 above the client area and 4 below it.
    window->client_height = add16(h, -(CLIENT_TOP + CLIENT_LEFT));
    draw_window_frame(window);
    add_control(add16(x, CLOSE_INSET), add16(y, CLOSE_INSET), CLOSE_SIZE, CLOSE_SIZE, FACE_COLOUR,
                "", 0, no_action, STYLE_BEVELLED);
}

void draw_window_frame(window_rec* window) {
    pointer_show(0);
    draw_bevel_box(window->left, window->top, window->width, window->height, FACE_COLOUR, RAISED);
    // The well lies one pixel outside the client area on each side. A window 8 wide or 30 high has
    // a client size of 0 and gets no well.
    if (window->client_width > 0 && window->client_height > 0) {
        draw_bevel_box(add16(window->left, TITLE_INSET), add16(window->top, WELL_TOP),
                       add16(window->width, -2 * TITLE_INSET),
                       add16(window->height, -(WELL_TOP + TITLE_INSET)), NO_FILL, SUNKEN);
    }
    draw_title_face(window, FACE_COLOUR);
    pointer_show(1);
}

void draw_title_bar(window_rec* window) {
    window->requested_state = STATE_ACTIVE;
    if (window->drawn_state == window->requested_state) {
        return;
    }
    pointer_show(0);
    draw_title_face(window, window->title_colour);
    // The title face has just painted over the close box, so the box is drawn again on top of it.
    draw_control_face(add16(window->left, CLOSE_INSET), add16(window->top, CLOSE_INSET), CLOSE_SIZE,
                      CLOSE_SIZE, FACE_COLOUR, RAISED, "", STYLE_BEVELLED);
    pointer_show(1);
    window->drawn_state = window->requested_state;
}

void run_dialog(std::int16_t x, std::int16_t y, std::int16_t w, std::int16_t h,
                std::int16_t colour, const char* title, content_routine content) {
    window_rec* const previous = current_window;
    window_rec* const window = new_window_rec();
    current_window = window;

    const std::int16_t half = static_cast<std::int16_t>(h / 2);
    const std::int16_t right = add16(x, w);
    const std::int16_t bottom = add16(y, h);
    // Both bands include their end rows, so the lower starts one row further down. With y 100 and
    // h 75, half is 37 and the bands are 100 to 137 and 138 to 175.
    const std::int16_t band_split = add16(add16(y, half), 1);
    window->top_image = heap_alloc(image_size(x, y, right, add16(y, half)));
    window->bottom_image = heap_alloc(image_size(x, band_split, right, bottom));
    if (window->top_image == nullptr || window->bottom_image == nullptr) {
        std::exit(1);
    }

    pointer_show(0);
    get_image(x, y, right, add16(y, half), window->top_image);
    get_image(x, band_split, right, bottom, window->bottom_image);
    // Has to follow both get_image calls, or the saved bands would contain the dialog itself.
    init_window(x, y, add16(w, -DIALOG_SHADOW), add16(h, -DIALOG_SHADOW), colour, title, window);
    set_fill_style(FILL_SOLID, map_colour(SHADOW_COLOUR));
    // With x 50 and w 200 the window's right is 240, and this strip fills columns 241 to 250.
    bar(add16(x, w - (DIALOG_SHADOW - 1)), add16(y, DIALOG_SHADOW), right, bottom);
    bar(add16(x, DIALOG_SHADOW), add16(y, h - (DIALOG_SHADOW - 1)), right, bottom);
    draw_title_bar(window);
    pointer_show(1);

    if (content != nullptr) {
        content();
    }

    pointer_show(0);
    put_image(x, y, window->top_image, PUT_COPY);
    put_image(x, band_split, window->bottom_image, PUT_COPY);
    heap_free(window->bottom_image);
    heap_free(window->top_image);
    window->bottom_image = nullptr;
    window->top_image = nullptr;
    // previous is local to each call, so a dialog opened from within content hands back to the
    // outer one.
    current_window = previous;
    pointer_show(1);
}

void draw_client_bevel_box(std::int16_t x, std::int16_t y, std::int16_t w, std::int16_t h,
                           std::int16_t fill, std::int16_t sunken) {
    if (current_window == nullptr) {
        return;
    }
    draw_bevel_box(add16(x, current_window->client_left), add16(y, current_window->client_top), w,
                   h, fill, sunken);
}
