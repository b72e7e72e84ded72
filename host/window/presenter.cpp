#include "presenter.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <vector>

#include "video.h"

namespace {

struct presenter_state {
    SDL_Window* window = nullptr;
    int width = 0;  // the screen shown, in screen pixels
    int height = 0;
    bool shown = false;       // the first frame has been presented and the window mapped
    bool damaged = false;     // the window lost what was shown: everything again
    bool unfinished = false;  // the last present could not reach the window
    std::uint32_t shown_generation = 0;
    std::array<std::uint32_t, 16> shown_palette{};
    std::uint64_t last_present_ms = 0;
    std::vector<std::uint8_t> row;  // one scaled row in the window's format
};

presenter_state state;

void fill(SDL_Surface* s, int x, int y, int w, int h, std::uint32_t colour) {
    if (w <= 0 || h <= 0) return;
    SDL_Rect r{x, y, w, h};
    SDL_FillRect(s, &r, colour);
}

// A rectangle of screen pixels, inclusive.
struct screen_rect {
    int left;
    int top;
    int right;
    int bottom;
};

constexpr int MAX_RECTS = 64;

// The changed tiles as rectangles: runs of tiles along each band, a run
// carried down while the bands below repeat it. False when there are more
// than fit: then the whole screen goes.
bool changed_rects(const video_memory& v, std::array<screen_rect, MAX_RECTS>& rects, int& count) {
    count = 0;
    for (int band = 0; band * VIDEO_TILE_HEIGHT < v.height; ++band) {
        const std::uint32_t bits = v.changed_tiles[static_cast<std::size_t>(band)];
        const int top = band * VIDEO_TILE_HEIGHT;
        const int bottom = std::min(top + VIDEO_TILE_HEIGHT, v.height) - 1;
        int tile = 0;
        while (tile < 32 && (bits >> tile) != 0) {
            if (((bits >> tile) & 1u) == 0) {
                ++tile;
                continue;
            }
            int end = tile;
            while (end < 32 && ((bits >> end) & 1u) != 0) ++end;
            const int left = tile * VIDEO_TILE_WIDTH;
            const int right = std::min(end * VIDEO_TILE_WIDTH, v.width) - 1;
            tile = end;
            if (left > right) continue;
            screen_rect* above = nullptr;
            for (int i = 0; i < count && above == nullptr; ++i) {
                screen_rect& r = rects[static_cast<std::size_t>(i)];
                if (r.left == left && r.right == right && r.bottom == top - 1) above = &r;
            }
            if (above != nullptr) {
                above->bottom = bottom;
                continue;
            }
            if (count == MAX_RECTS) return false;
            rects[static_cast<std::size_t>(count++)] = {left, top, right, bottom};
        }
    }
    return true;
}

// Converts screen pixels [x0, x1] x [y0, y1] into the surface at the scale.
void convert(SDL_Surface* s, const layout& l, const std::array<std::uint32_t, 16>& colour, int x0, int y0, int x1,
             int y1) {
    const video_memory& v = video();
    const int bpp = s->format->BytesPerPixel;
    // The part of the scaled rectangle that lies inside the surface.
    const int wx0 = std::max(x0 * l.scale, -l.left);
    const int wx1 = std::min((x1 + 1) * l.scale, s->w - l.left);
    const int wy0 = std::max(y0 * l.scale, -l.top);
    const int wy1 = std::min((y1 + 1) * l.scale, s->h - l.top);
    if (wx1 <= wx0 || wy1 <= wy0) return;
    state.row.resize(static_cast<std::size_t>(wx1 - wx0) * static_cast<std::size_t>(bpp));
    auto* pixels = static_cast<std::uint8_t*>(s->pixels);
    for (int sy = wy0 / l.scale; sy * l.scale < wy1; ++sy) {
        const std::uint8_t* src = &v.pixels[static_cast<std::size_t>(sy) * static_cast<std::size_t>(v.width)];
        std::uint8_t* out = state.row.data();
        if (bpp == 4) {
            // Whole screen pixels as runs of scale window pixels, the partial
            // ones at either end one by one.
            auto* out32 = reinterpret_cast<std::uint32_t*>(out);
            int px = wx0;
            for (; px < wx1 && px % l.scale != 0; ++px) *out32++ = colour[src[px / l.scale] & 15];
            const int whole_end = wx1 - wx1 % l.scale;
            for (int sx = px / l.scale; px < whole_end; ++sx, px += l.scale) {
                const std::uint32_t c = colour[src[sx] & 15];
                for (int k = 0; k < l.scale; ++k) *out32++ = c;
            }
            for (; px < wx1; ++px) *out32++ = colour[src[px / l.scale] & 15];
        } else {
            for (int px = wx0; px < wx1; ++px, out += bpp) {
                const std::uint32_t c = colour[src[px / l.scale] & 15];
                std::memcpy(out, &c, static_cast<std::size_t>(bpp));
            }
        }
        for (int py = std::max(wy0, sy * l.scale); py < std::min(wy1, (sy + 1) * l.scale); ++py)
            std::memcpy(pixels + static_cast<std::size_t>(py + l.top) * static_cast<std::size_t>(s->pitch) +
                            static_cast<std::size_t>(wx0 + l.left) * static_cast<std::size_t>(bpp),
                        state.row.data(), state.row.size());
    }
}

}  // namespace

void presenter_present() {
    video_memory& v = video();
    const bool whole = !state.shown || state.damaged || state.unfinished || v.palette != state.shown_palette;
    state.damaged = false;
    state.shown_generation = v.generation;
    state.shown_palette = v.palette;
    state.last_present_ms = SDL_GetTicks64();
    std::array<screen_rect, MAX_RECTS> rects{};
    int count = 0;
    const bool by_rects = !whole && changed_rects(v, rects, count);
    v.changed_tiles.fill(0);
    // A present that cannot reach the window is tried again a frame later.
    state.unfinished = true;

    SDL_Surface* s = SDL_GetWindowSurface(state.window);
    if (s == nullptr) return;
    const int w = std::min(state.width, v.width);
    const int h = std::min(state.height, v.height);
    const layout l = layout_for(s->w, s->h, state.width, state.height);

    std::array<std::uint32_t, 16> colour{};
    for (std::size_t i = 0; i < 16; ++i) {
        const std::uint32_t rgb = v.palette[i];
        colour[i] = SDL_MapRGB(s->format, (rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
    }

    if (SDL_MUSTLOCK(s) && SDL_LockSurface(s) != 0) return;
    if (by_rects) {
        for (int i = 0; i < count; ++i) {
            const screen_rect& r = rects[static_cast<std::size_t>(i)];
            convert(s, l, colour, r.left, r.top, std::min(r.right, w - 1), std::min(r.bottom, h - 1));
        }
    } else if (w > 0 && h > 0) {
        convert(s, l, colour, 0, 0, w - 1, h - 1);
    }
    if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);

    if (!by_rects) {
        const std::uint32_t black = SDL_MapRGB(s->format, 0, 0, 0);
        const int right = l.left + w * l.scale;
        const int bottom = l.top + h * l.scale;
        fill(s, 0, 0, s->w, l.top, black);
        fill(s, 0, bottom, s->w, s->h - bottom, black);
        fill(s, 0, l.top, l.left, h * l.scale, black);
        fill(s, right, l.top, s->w - right, h * l.scale, black);
    }
    if (!state.shown) {
        // The first frame is complete in the surface before the window
        // appears: no black or partial frame is ever seen.
        SDL_ShowWindow(state.window);
        state.shown = true;
        // The window may have come up at another size than asked.
        s = SDL_GetWindowSurface(state.window);
        if (s == nullptr) return;
    }
    if (by_rects) {
        std::array<SDL_Rect, MAX_RECTS> out{};
        int n = 0;
        for (int i = 0; i < count; ++i) {
            const screen_rect& r = rects[static_cast<std::size_t>(i)];
            SDL_Rect& o = out[static_cast<std::size_t>(n)];
            o.x = std::max(0, l.left + r.left * l.scale);
            o.y = std::max(0, l.top + r.top * l.scale);
            const int ox1 = std::min(s->w, l.left + (std::min(r.right, w - 1) + 1) * l.scale);
            const int oy1 = std::min(s->h, l.top + (std::min(r.bottom, h - 1) + 1) * l.scale);
            o.w = ox1 - o.x;
            o.h = oy1 - o.y;
            if (o.w > 0 && o.h > 0) ++n;
        }
        state.unfinished = n > 0 && SDL_UpdateWindowSurfaceRects(state.window, out.data(), n) != 0;
    } else {
        state.unfinished = SDL_UpdateWindowSurface(state.window) != 0;
    }
}


void presenter_begin(SDL_Window* window, int width, int height) {
    state = presenter_state{};
    state.window = window;
    state.width = width;
    state.height = height;
}

void presenter_resize(int width, int height) {
    state.width = width;
    state.height = height;
    state.damaged = true;
}

void presenter_end() {
    state = presenter_state{};
}

void presenter_damage() {
    state.damaged = true;
}

bool presenter_stale() {
    const video_memory& v = video();
    return !state.shown || state.damaged || state.unfinished || v.generation != state.shown_generation ||
           v.palette != state.shown_palette;
}

bool presenter_shown() {
    return state.shown;
}

bool presenter_overdue() {
    return !state.shown || state.damaged;
}

std::uint64_t presenter_ms_since_frame() {
    return SDL_GetTicks64() - state.last_present_ms;
}

layout presenter_layout() {
    int w = 0;
    int h = 0;
    SDL_GetWindowSize(state.window, &w, &h);
    return layout_for(w, h, state.width, state.height);
}

int presenter_width() {
    return state.width;
}

int presenter_height() {
    return state.height;
}
