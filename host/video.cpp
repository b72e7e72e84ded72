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
    v.changed_tiles[static_cast<std::size_t>(y / VIDEO_TILE_HEIGHT)] |= 1u << (x / VIDEO_TILE_WIDTH);
}

void video_mark(int left, int top, int right, int bottom) {
    video_memory& v = the_video_memory;
    if (left < 0) left = 0;
    if (top < 0) top = 0;
    if (right >= v.width) right = v.width - 1;
    if (bottom >= v.height) bottom = v.height - 1;
    if (left > right || top > bottom) return;
    const int first = left / VIDEO_TILE_WIDTH;
    const int last = right / VIDEO_TILE_WIDTH;
    const std::uint32_t bits = (last - first >= 31 ? ~0u : ((2u << (last - first)) - 1u)) << first;
    for (int band = top / VIDEO_TILE_HEIGHT; band <= bottom / VIDEO_TILE_HEIGHT; ++band)
        v.changed_tiles[static_cast<std::size_t>(band)] |= bits;
}

void video_mark_all() {
    the_video_memory.changed_tiles.fill(~0u);
}
