// How the parts of the emulated machine reach each other inside host/: the
// input queue feeds the mouse driver and the keyboard buffer, and learns from
// them what the program has seen. Not for the program's code.
#pragma once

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

// Input queue: a service 3 read has just reported the driver's state.
void input_note_mouse_read();

// Input queue: applies what may be applied now. While the program waits in
// read_key it reads no mouse, so button reports and holds stop nothing then.
void input_apply(bool waiting_for_key);

// Keyboard buffer of the console: characters applied from the queue and not
// yet read.
void keyboard_put(int character);
int keyboard_count();
void keyboard_reset();

// The test port: where the tests' machine watches and steers the program.
// The headless machine keeps the record of driver calls and the planned heap
// failures behind it; the deliverables' machine answers with no record and
// no failure, so none of that is in a shipped program.
struct dos_regs;
void test_port_driver_call(const dos_regs& regs);  // on entry, before the service runs
bool test_port_may_allocate();                     // false: this allocation fails
void test_port_allocated();                        // an allocation succeeded
