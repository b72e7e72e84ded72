// The mouse and the program's pointer: the only code that talks to the
// mouse driver (software interrupt 33h).
//
// Hide and show requests nest through the driver's visibility counter, and
// while pointer_lock is set they do nothing at all. A caller that draws many
// items hides the pointer once, sets the lock, draws, clears the lock and
// shows the pointer once.
#pragma once

#include <array>
#include <cstdint>

#include "machine/interrupt.h"

// A graphics pointer as the driver's service 9 takes it: words 0 to 15 are
// the screen mask of rows 0 (top) to 15, words 16 to 31 the cursor mask of
// the same rows. Bit 15 of a word is column 0, the leftmost pixel.
using pointer_shape = std::array<std::uint16_t, 32>;

// A hand with a raised index finger (hot spot 4, 1), shown while the left
// button is up; the same hand pressing (hot spot 2, 1) while it is down.
extern const pointer_shape HAND_POINTER;
extern const pointer_shape PRESS_POINTER;

// The pointer last defined.
struct pointer_desc_rec {
    const pointer_shape* shape;
    std::int16_t hot_x;
    std::int16_t hot_y;
};
extern pointer_desc_rec pointer_desc;

// Non-zero: hide and show requests do nothing. Set when the program starts.
extern std::int16_t pointer_lock;

// One reading of the mouse, owned by the caller and filled by mouse_poll.
struct mouse_state {
    std::int16_t button;           // 1 while the left button is down
    std::int16_t previous_button;  // button before this poll
    std::int16_t x;
    std::int16_t y;
    std::int16_t previous_x;
    std::int16_t previous_y;
};

// Calls a driver service with the three words of `regs` (always mouse_regs)
// and copies the three result words back; returns the status word.
std::uint16_t mouse_call(std::uint16_t service, dos_regs& regs);

// Service 9 with the hot spot of pointer_desc and the given shape.
std::uint16_t set_pointer(const pointer_shape* shape);

// Resets the driver and defines HAND_POINTER; the pointer stays hidden.
void mouse_init();

// 1 shows the pointer, any other value hides it; the shape is first
// refreshed from the left button. Does nothing while pointer_lock is set.
void pointer_show(std::int16_t visible);

// Reads the mouse into `state`, keeping the previous values.
void mouse_poll(mouse_state& state);

void pointer_lock_set();
void pointer_lock_clear();

// The register record that every mouse_call receives.
extern dos_regs mouse_regs;
