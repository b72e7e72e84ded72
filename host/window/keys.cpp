/*
 * Translates an X key press into codes for input_push_key. keys_press tries the fixed keys first,
 * then Ctrl with a letter, then extended keys, then plain text; the first match returns, so one
 * press is not queued twice.
 */
#include "keys.h"

#include <X11/Xutil.h>
#include <X11/keysym.h>

#include "input.h"

namespace {

// The DOS/V scan code of an extended key, or 0 for a key that has none.
int extended_scan_code(KeySym key) {
    switch (key) {
    case XK_Up: return 72;
    case XK_Down: return 80;
    case XK_Left: return 75;
    case XK_Right: return 77;
    case XK_Home: return 71;
    case XK_End: return 79;
    case XK_Prior: return 73;
    case XK_Next: return 81;
    case XK_Insert: return 82;
    case XK_Delete: return 83;
    case XK_F11: return 133;
    case XK_F12: return 134;
    default: break;
    }
    // F1 to F10 are consecutive: F3 gives 59 + 2 = 61. F11 and F12 lie outside the run and are
    // listed above.
    if (key >= XK_F1 && key <= XK_F10) return 59 + static_cast<int>(key - XK_F1);
    return 0;
}

}  // namespace

void keys_press(Display* display, unsigned keycode, unsigned state) {
    // XLookupString wants a whole event, so one is built from the fields it needs.
    XKeyEvent e{};
    e.type = KeyPress;
    e.display = display;
    e.keycode = keycode;
    e.state = state;
    e.same_screen = True;
    char text[16];
    KeySym key = NoSymbol;
    const int length = XLookupString(&e, text, sizeof text, &key, nullptr);
    switch (key) {
    case XK_Escape: input_push_key(27); return;
    case XK_Return:
    case XK_KP_Enter: input_push_key(13); return;
    case XK_BackSpace: input_push_key(8); return;
    case XK_Tab:
    case XK_ISO_Left_Tab: input_push_key(9); return;
    default: break;
    }
    if ((e.state & ControlMask) != 0) {
        // The letter's key whatever the shift: Ctrl+B and Ctrl+Shift+B alike.
        const KeySym lower = XLookupKeysym(&e, 0);
        // Ctrl+C gives 1 + 2 = 3. Ctrl with a non-letter goes on to the tests below.
        if (lower >= XK_a && lower <= XK_z) {
            input_push_key(1 + static_cast<int>(lower - XK_a));
            return;
        }
    }
    if (const int scan = extended_scan_code(key); scan != 0) {
        input_push_key(0);
        input_push_key(scan);
        return;
    }
    for (int i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Drops control characters and the bytes above ASCII that accented letters produce.
        if (c >= 32 && c < 127) input_push_key(c);
    }
}
