// Power-on for the graphics library and video memory, between test cases.
#include "graphics/state.h"
#include "video.h"

void graphics_reset() {
    graphics = graphics_state{};
    video_memory& v = video();
    v.width = 0;
    v.height = 0;
    v.pixels.fill(0);
    v.palette.fill(0);
    ++v.generation;
    video_mark_all();
}
