// A stand-in for the editor dialog: open_editor_dialog records what the
// start-up left behind at the moment the dialog would open.
#pragma once

#include <string>
#include <vector>

#include "mouse/mouse.h"

struct window_rec;

struct editor_view {
    int calls = 0;
    std::vector<int> services;  // the mouse driver's log so far
    int visibility = 1;
    const pointer_shape* shape = nullptr;
    int hot_x = -1;
    int driver_hot_x = -1;
    std::int16_t lock = -1;
    window_rec* current = nullptr;
    window_rec* list_head = nullptr;
    bool graphics_open = false;
    std::string strip_rows;  // the title strip's left end, x 0 to 23, y 0 to 26
    std::string text_sample;  // the glyphs of "X" drawn at (100, 200) as it stands
};

extern editor_view editor_seen;
