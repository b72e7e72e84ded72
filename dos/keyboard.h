// What the console (console.cpp) needs of one DOS machine's keyboard BIOS:
// the DOS/V machine's in dosv/, the PC-9801's in pc98/. Seen only by the
// DOS machine.
#pragma once

// Whether a key waits; never waits itself.
bool keyboard_ready();

// The next key, waiting for one: its character, and when it has none its
// scan code.
struct key_press {
    int character = 0;
    int scan = 0;
    bool extended = false;  // no character: DOS gives 0 and then the scan code
};
key_press keyboard_read();
