// The keyboard of the window: SDL's key and text events as the characters
// the machine's keyboard buffer takes (an extended key as 0, then its
// DOS/V scan code).
#pragma once

#include <SDL.h>

// A key that produces no text input: a control character or an extended key.
void keys_down(const SDL_KeyboardEvent& e);

// Typed text: its printable ASCII characters.
void keys_text(const char* text);
