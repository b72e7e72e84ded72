// Video memory of the emulated machine: the one framebuffer that the
// graphics library and the mouse driver draw into and the display shows.
#include "video.h"

namespace {
video_memory the_video_memory;
}

video_memory& video() { return the_video_memory; }

int video_pixel(int x, int y) {
    const video_memory& v = the_video_memory;
    if (x < 0 || y < 0 || x >= v.width || y >= v.height) return -1;
    return v.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(v.width) + static_cast<std::size_t>(x)];
}

void video_plot(int x, int y, int colour) {
    video_memory& v = the_video_memory;
    if (x < 0 || y < 0 || x >= v.width || y >= v.height) return;
    v.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(v.width) + static_cast<std::size_t>(x)] =
        static_cast<std::uint8_t>(colour & 0x0F);
    ++v.generation;
}
