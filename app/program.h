// The program's entry point and the fixed order in which it comes up and
// goes down.
#pragma once

#include <cstdint>

// The modes of graphics_mode; any other value does nothing.
constexpr std::int16_t GRAPHICS_MODE_CLOSE = 0;
constexpr std::int16_t GRAPHICS_MODE_OPEN = 1;

// The whole run: options, graphics, title strip, editor dialog, shut-down.
// Returns 0 after a normal end; the fatal ends exit with status 1 on the way.
int program_entry(int argc, char** argv);

// Reads the options that follow the program's name: every argument that
// begins with "/" is examined, an "M" or "m" anywhere after the slash
// selects colour scheme 1, and the first argument without a slash ends the
// scan. Runs first, before graphics are opened.
void scan_options(int argc, char** argv);

// 1 opens graphics: registers the linked driver (exit status 1 when it is
// refused, before anything is drawn or the mouse is touched), opens with
// automatic detection, sets left/centre text justification and a solid fill
// in logical colour 0, and resets the mouse. 0 hides the pointer and closes
// graphics. Other values do nothing.
void graphics_mode(std::int16_t mode);
void graphics_open();
void graphics_close();

// The persistent window across the top of the screen; drawn at start-up
// while pointer_lock is still set, so it makes no mouse driver call.
void create_title_strip();
