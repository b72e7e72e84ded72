// How the parts of the emulated machine reach each other inside host/: the
// input queue feeds the mouse driver and the keyboard buffer, and learns from
// them what the program has seen. Not for the program's code.
#pragma once

#include <deque>

// Mouse driver: handles one interrupt 33h call (dos_interrupt dispatches here).
struct dos_regs;
void mouse_driver_interrupt(dos_regs& regs);

// Mouse driver: the user moved to (x, y); the driver clamps the position and
// redraws a visible pointer. Called only while events are applied. False
// when the clamped position is the one the driver had.
bool mouse_driver_apply_move(int x, int y);

// Mouse driver: whether the pointer is shown (its visibility counter at 0).
bool mouse_driver_pointer_shown();

// Mouse driver: the buttons became `buttons` at (x, y).
void mouse_driver_apply_buttons(int buttons, int x, int y);

// Mouse driver: the screen has just taken a new mode or closed, and the
// screen under the pointer is gone: nothing saved from it is written back, and
// a visible pointer is drawn afresh on the new screen.
void mouse_driver_mode_set();

// Mouse driver: whether video memory changed since the last frame by more
// than the driver's own drawing of the pointer (the program drew), and the
// note that a frame has just gone out.
bool mouse_driver_program_drew();
void mouse_driver_frame_shown();

// Input queue: a service 3 read has just returned the driver's state.
void input_note_mouse_read();

// Input queue: the program waits in read_key until a character is there.
// It reads no mouse meanwhile, so every event that has happened is applied
// and button states need no reader.
void platform_wait_for_key();

// Keyboard buffer of the console: characters applied from the queue and not
// yet read.
extern std::deque<int> keyboard_buffer;
void keyboard_put(int character);
int keyboard_count();
