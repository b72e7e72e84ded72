// The mouse driver of the emulated machine: software interrupt 33h.
//
// The pointer is drawn into video memory with a save-under, as resident
// drivers do: whatever the program draws under a visible pointer is
// overwritten with the saved pixels on the next move or hide.
#include <cstddef>

#include "mouse_driver_state.h"

#include "machine/interrupt.h"
#include "input.h"
#include "machine_parts.h"
#include "video.h"

// Serves the program's mouse calls from one record of position, buttons, shape and visibility. A
// call first enters the platform, where queued moves and button changes may come back in through
// the apply functions below, and only then runs its service, so a read reports what has just been
// applied. Generation numbers of video memory, noted after the driver draws, let the frame
// functions at the end tell the program's drawing from the pointer's.
driver_state mouse_driver_record;

namespace {

constexpr int SERVICE_RESET = 0;
constexpr int SERVICE_SHOW = 1;
constexpr int SERVICE_HIDE = 2;
constexpr int SERVICE_READ = 3;
constexpr int SERVICE_DEFINE_POINTER = 9;

constexpr std::uint16_t INSTALLED = 0xFFFF;
constexpr std::uint16_t BUTTON_COUNT = 3;

driver_state& state = mouse_driver_record;

// With no mode set the width is 0, and clamping to 0..-1 would yield -1; the maximum keeps the
// range valid.
int screen_width() {
    return video().width > 0 ? video().width : VIDEO_MAX_WIDTH;
}

int screen_height() {
    return video().height > 0 ? video().height : VIDEO_MAX_HEIGHT;
}

int clamp(int value, int low, int high) {
    return value < low ? low : (value > high ? high : value);
}

// Around the driver's own drawing: what changed video memory in between was
// someone else's drawing.
void own_drawing_begins() {
    // Must run before the first plot, because own_drawing_ends overwrites own_generation. If that
    // is 7 and the program has drawn up to 9, the flag keeps the fact once the pointer's plots
    // move the number on.
    if (video().generation != state.own_generation) state.program_drew = true;
}

void own_drawing_ends() {
    state.own_generation = video().generation;
}

void erase_pointer() {
    save_under_rec& saved = state.save_under;
    if (!saved.drawn) return;
    own_drawing_begins();
    for (int row = 0; row < SHAPE_SIZE; ++row) {
        for (int column = 0; column < SHAPE_SIZE; ++column) {
            const int colour = saved.pixels[static_cast<std::size_t>(row * SHAPE_SIZE + column)];
            if (colour >= 0) video_plot(saved.left + column, saved.top + row, colour);
        }
    }
    saved.drawn = false;
    own_drawing_ends();
}

// Saves the pixels under the box and draws each as
// (screen AND mask bit) XOR cursor bit over all four colour bits.
void draw_pointer() {
    const video_memory& memory = video();
    own_drawing_begins();
    save_under_rec& saved = state.save_under;
    // The hot spot, not the box corner, lies at the position: x 3 with hot_x 5 gives left -2, so
    // columns 0 and 1 are off screen and saved as -1.
    saved.left = state.x - state.hot_x;
    saved.top = state.y - state.hot_y;
    saved.drawn = true;
    for (int row = 0; row < SHAPE_SIZE; ++row) {
        const std::uint16_t mask = state.shape[static_cast<std::size_t>(row)];
        const std::uint16_t cursor = state.shape[static_cast<std::size_t>(row + SHAPE_SIZE)];
        const int y = saved.top + row;
        for (int column = 0; column < SHAPE_SIZE; ++column) {
            const int x = saved.left + column;
            std::int16_t& slot = saved.pixels[static_cast<std::size_t>(row * SHAPE_SIZE + column)];
            if (x < 0 || y < 0 || x >= memory.width || y >= memory.height) {
                slot = -1;
                continue;
            }
            const int under = memory.pixels[static_cast<std::size_t>(y * memory.width + x)];
            slot = static_cast<std::int16_t>(under);
            const auto bit = static_cast<std::uint16_t>(0x8000u >> column);
            const int and_bits = (mask & bit) ? WHITE : 0;
            const int xor_bits = (cursor & bit) ? WHITE : 0;
            // Mask 1, cursor 0 keeps the pixel; mask 0 gives black or white by the cursor bit;
            // both 1 inverts it, so colour 4 becomes 11.
            video_plot(x, y, (under & and_bits) ^ xor_bits);
        }
    }
    own_drawing_ends();
}

void redraw_if_visible() {
    if (state.visibility != 0) return;
    // Erasing comes first, or draw_pointer would save the pointer's own pixels as background.
    erase_pointer();
    draw_pointer();
}

bool move_to(int x, int y) {
    const int clamped_x = clamp(x, 0, screen_width() - 1);
    const int clamped_y = clamp(y, 0, screen_height() - 1);
    // Compares after clamping: at x 639 on a 640-wide screen, a move to 700 in the same row
    // changes nothing and returns false.
    if (clamped_x == state.x && clamped_y == state.y) return false;
    state.x = clamped_x;
    state.y = clamped_y;
    redraw_if_visible();
    return true;
}

void service_reset(dos_regs& regs) {
    erase_pointer();
    state.visibility = -1;
    state.x = screen_width() / 2;
    state.y = screen_height() / 2;
    state.hot_x = 0;
    state.hot_y = 0;
    state.shape = DEFAULT_ARROW;
    regs.ax = INSTALLED;
    regs.bx = BUTTON_COUNT;
}

void service_show() {
    // Hides nest but shows do not: after two hides from 0 the counter is -2, and only the second
    // show draws.
    if (state.visibility >= 0) return;
    ++state.visibility;
    if (state.visibility == 0) draw_pointer();
}

void service_hide() {
    if (state.visibility == 0) erase_pointer();
    --state.visibility;
}

void service_read(dos_regs& regs) {
    state.x = clamp(state.x, 0, screen_width() - 1);
    state.y = clamp(state.y, 0, screen_height() - 1);
    regs.bx = static_cast<std::uint16_t>(state.buttons);
    regs.cx = static_cast<std::uint16_t>(state.x);
    regs.dx = static_cast<std::uint16_t>(state.y);
    input_note_mouse_read();
}

void service_define_pointer(const dos_regs& regs) {
    if (regs.far_address == nullptr) return;
    // The caller's block must hold 32 words, 16 masks and then 16 cursor rows.
    const auto* words = static_cast<const std::uint16_t*>(regs.far_address);
    std::array<std::uint16_t, SHAPE_WORDS> copy{};
    for (std::size_t i = 0; i < copy.size(); ++i) copy[i] = words[i];
    if (state.visibility == 0) erase_pointer();
    // The cast restores the sign: 0xFFFF in bx is a hot spot of -1.
    state.hot_x = static_cast<std::int16_t>(regs.bx);
    state.hot_y = static_cast<std::int16_t>(regs.cx);
    state.shape = copy;
    if (state.visibility == 0) draw_pointer();
}

}  // namespace

void mouse_driver_interrupt(dos_regs& regs) {
    const int service = regs.ax;
    platform_enter(service == SERVICE_READ ? platform_entry::mouse_read : platform_entry::mouse_other);
    switch (service) {
    case SERVICE_RESET:
        service_reset(regs);
        break;
    case SERVICE_SHOW:
        service_show();
        break;
    case SERVICE_HIDE:
        service_hide();
        break;
    case SERVICE_READ:
        service_read(regs);
        break;
    case SERVICE_DEFINE_POINTER:
        service_define_pointer(regs);
        break;
    default:
        break;
    }
}

bool mouse_driver_apply_move(int x, int y) {
    return move_to(x, y);
}

void mouse_driver_apply_buttons(int buttons, int x, int y) {
    // Moves first, so that the new button state goes with the place where it changed.
    move_to(x, y);
    state.buttons = buttons & 0x7;
}

void mouse_driver_mode_set() {
    // Dropped without erasing, since the saved pixels belong to the old screen and would be
    // plotted onto the new one.
    state.save_under.drawn = false;
    state.x = clamp(state.x, 0, screen_width() - 1);
    state.y = clamp(state.y, 0, screen_height() - 1);
    if (state.visibility == 0) draw_pointer();
}

bool mouse_driver_pointer_shown() {
    return state.visibility == 0;
}

bool mouse_driver_program_drew() {
    // The flag covers changes before the driver's last drawing, the comparison those after it.
    return state.program_drew || video().generation != state.own_generation;
}

void mouse_driver_frame_shown() {
    state.program_drew = false;
    state.own_generation = video().generation;
}
