#include "keys.h"

#include "input.h"

namespace {

// The DOS/V scan code of an extended key, or 0 for a key that has none.
int extended_scan_code(SDL_Keycode key) {
    switch (key) {
    case SDLK_UP: return 72;
    case SDLK_DOWN: return 80;
    case SDLK_LEFT: return 75;
    case SDLK_RIGHT: return 77;
    case SDLK_HOME: return 71;
    case SDLK_END: return 79;
    case SDLK_PAGEUP: return 73;
    case SDLK_PAGEDOWN: return 81;
    case SDLK_INSERT: return 82;
    case SDLK_DELETE: return 83;
    case SDLK_F11: return 133;
    case SDLK_F12: return 134;
    default: break;
    }
    if (key >= SDLK_F1 && key <= SDLK_F10) return 59 + (key - SDLK_F1);
    return 0;
}

}  // namespace

void keys_down(const SDL_KeyboardEvent& e) {
    const SDL_Keycode key = e.keysym.sym;
    switch (key) {
    case SDLK_ESCAPE: input_push_key(27); return;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: input_push_key(13); return;
    case SDLK_BACKSPACE: input_push_key(8); return;
    case SDLK_TAB: input_push_key(9); return;
    default: break;
    }
    if ((e.keysym.mod & KMOD_CTRL) && key >= SDLK_a && key <= SDLK_z) {
        input_push_key(1 + (key - SDLK_a));
        return;
    }
    if (const int scan = extended_scan_code(key); scan != 0) {
        input_push_key(0);
        input_push_key(scan);
    }
}

void keys_text(const char* text) {
    for (const char* p = text; *p != '\0'; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c >= 32 && c < 127) input_push_key(c);
    }
}
