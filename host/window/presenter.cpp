/*
 * Draws palette-indexed video memory into an X11 window. presenter_present gathers the changed
 * tiles into rectangles, converts them into a scale-1 image and sends them one of three ways:
 * straight to the window at scale 1, through a pixmap that XRender scales, or scaled here by
 * put_scaled. All functions share one static state, filled by presenter_begin and released by
 * presenter_end. A shared-memory image must not change while the server still reads it, so puts
 * are counted, presenter_event counts their completions, and the next frame waits for zero.
 */
#include "presenter.h"

#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrender.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "video.h"
#include "window.h"

namespace {

// A rectangle of screen pixels, inclusive.
struct screen_rect {
    int left;
    int top;
    int right;
    int bottom;
};

constexpr int MAX_RECTS = 64;
constexpr int FRAMES_PER_SYNC = 64;

// Assigning a fresh value releases nothing on the X server; free_image and the calls in
// presenter_end do that.
struct presenter_state {
    presenter_target target;
    GC gc = nullptr;
    int window_w = 0;
    int window_h = 0;
    int width = 0;  // the screen shown, in screen pixels
    int height = 0;
    // The screen at scale 1 in the window's pixel format.
    XImage* image = nullptr;
    XShmSegmentInfo shm{};
    bool shared = false;          // the image is in shared memory
    int completion_event = -1;     // the event type of a finished shared put
    int puts_outstanding = 0;      // shared puts the server has not finished reading
    // The X server's scaling: the screen in a pixmap, drawn through a
    // scaling picture into the window's.
    bool render = false;
    Pixmap pixmap = 0;
    Picture source = 0;
    Picture destination = 0;
    // The scale set in the source picture's transform, kept so that an unchanged scale costs no
    // request.
    int source_scale = 1;
    std::vector<std::uint8_t> band;  // scaled rows, where the server cannot scale
    bool shown = false;    // the first frame has been sent and the window mapped
    bool damaged = false;  // the window lost what was shown: everything again
    unsigned long whole_serial = 0;  // the first request of the last whole frame
    // Generation and palette as of the last frame; presenter_stale compares them with video
    // memory.
    std::uint32_t shown_generation = 0;
    std::array<std::uint32_t, 16> shown_palette{};
    std::array<std::uint32_t, 16> colour{};  // pixel values of the device colours
    std::uint64_t last_present_us = 0;
    int frames_since_sync = 0;
};

presenter_state state;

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
        // The bound is tested before the shift, because shifting a 32-bit value by 32 is
        // undefined. The loop ends early once no set bit is left.
        while (tile < 32 && (bits >> tile) != 0) {
            if (((bits >> tile) & 1u) == 0) {
                ++tile;
                continue;
            }
            // Bits 0110 (binary) give one run with tile 1 and end 3, since end is one past the
            // last changed tile.
            int end = tile;
            while (end < 32 && ((bits >> end) & 1u) != 0) ++end;
            const int left = tile * VIDEO_TILE_WIDTH;
            const int right = std::min(end * VIDEO_TILE_WIDTH, v.width) - 1;
            tile = end;
            // A run that starts beyond the right edge of the screen has no pixels.
            if (left > right) continue;
            screen_rect* above = nullptr;
            for (int i = 0; i < count && above == nullptr; ++i) {
                screen_rect& r = rects[static_cast<std::size_t>(i)];
                // Only a rectangle with the same sides that ends on the row just above can grow; a
                // gap of one band starts a new one.
                if (r.left == left && r.right == right && r.bottom == top - 1) above = &r;
            }
            if (above != nullptr) {
                above->bottom = bottom;
                continue;
            }
            // The list is incomplete at this point; the caller discards it and sets count again.
            if (count == MAX_RECTS) return false;
            rects[static_cast<std::size_t>(count++)] = {left, top, right, bottom};
        }
    }
    return true;
}

// One pixel value into an image row, in the image's byte order (least
// significant byte first: the order the images are made with).
void store(std::uint8_t* out, std::uint32_t value, int bytes) {
    // With 3 bytes, 0x123456 is stored as 56 34 12.
    for (int i = 0; i < bytes; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Converts the screen pixels of r into the scale-1 image.
void convert(const screen_rect& r) {
    const video_memory& v = video();
    const int bytes = state.target.format.bytes_per_pixel;
    for (int y = r.top; y <= r.bottom; ++y) {
        const std::uint8_t* src = &v.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(v.width)];
        auto* row = reinterpret_cast<std::uint8_t*>(state.image->data) +
                    static_cast<std::size_t>(y) * static_cast<std::size_t>(state.image->bytes_per_line);
        if (bytes == 4) {
            auto* out = reinterpret_cast<std::uint32_t*>(row);
            // The mask keeps the index inside the 16 entries of colour, whatever the byte in video
            // memory holds.
            for (int x = r.left; x <= r.right; ++x) out[x] = state.colour[src[x] & 15];
        } else {
            for (int x = r.left; x <= r.right; ++x)
                store(row + static_cast<std::size_t>(x) * static_cast<std::size_t>(bytes), state.colour[src[x] & 15],
                      bytes);
        }
    }
}

// Part of the scale-1 image to a drawable at (x, y).
void put(Drawable to, const screen_rect& r, int x, int y) {
    const unsigned w = static_cast<unsigned>(r.right - r.left + 1);
    const unsigned h = static_cast<unsigned>(r.bottom - r.top + 1);
    if (state.shared) {
        // The final True asks for a completion event, which presenter_event later takes off the
        // count raised here.
        XShmPutImage(state.target.display, to, state.gc, state.image, r.left, r.top, x, y, w, h, True);
        ++state.puts_outstanding;
    } else {
        // XPutImage has taken its copy of the pixels by the time it returns, so there is nothing
        // to count.
        XPutImage(state.target.display, to, state.gc, state.image, r.left, r.top, x, y, w, h);
    }
}

// Where the server cannot scale: the rectangle scaled here, a band of rows
// at a time.
void put_scaled(const screen_rect& r, const layout& l) {
    const int s = l.scale;
    const int bytes = state.target.format.bytes_per_pixel;
    const int w = (r.right - r.left + 1) * s;
    // Rows are padded to 4 bytes to agree with the 32-bit pad given to XCreateImage: 5 pixels of 3
    // bytes make 15, rounded up to 16.
    const int stride = (w * bytes + 3) & ~3;
    constexpr int BAND_ROWS = 64;
    state.band.resize(static_cast<std::size_t>(stride) * BAND_ROWS);
    const int rows = (r.bottom - r.top + 1) * s;
    for (int first = 0; first < rows; first += BAND_ROWS) {
        const int count = std::min(BAND_ROWS, rows - first);
        for (int i = 0; i < count; ++i) {
            // A band may begin inside a screen row: at scale 3, output row 64 comes from row 64 /
            // 3 = 21 of the rectangle, as do 63 and 65.
            const int sy = r.top + (first + i) / s;
            const auto* src = reinterpret_cast<const std::uint8_t*>(state.image->data) +
                              static_cast<std::size_t>(sy) * static_cast<std::size_t>(state.image->bytes_per_line);
            std::uint8_t* out = state.band.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(stride);
            for (int x = 0; x < w; ++x)
                std::memcpy(out + static_cast<std::size_t>(x) * static_cast<std::size_t>(bytes),
                            src + static_cast<std::size_t>(r.left + x / s) * static_cast<std::size_t>(bytes),
                            static_cast<std::size_t>(bytes));
        }
        XImage* band = XCreateImage(state.target.display, state.target.visual, static_cast<unsigned>(state.target.depth),
                                    ZPixmap, 0, reinterpret_cast<char*>(state.band.data()), static_cast<unsigned>(w),
                                    static_cast<unsigned>(count), 32, stride);
        if (band == nullptr) return;
        // States the order the copied pixels are already in; Xlib converts if the server wants
        // another.
        band->byte_order = LSBFirst;
        XPutImage(state.target.display, state.target.window, state.gc, band, 0, 0, l.left + r.left * s,
                  l.top + r.top * s + first, static_cast<unsigned>(w), static_cast<unsigned>(count));
        // The pixels belong to state.band; XDestroyImage would otherwise free the vector's
        // storage.
        band->data = nullptr;
        XDestroyImage(band);
    }
}

// The transform maps destination coordinates back to the source, hence the reciprocal: at scale 2
// the factor is 0.5, and destination x 20 reads source x 10.
void set_source_scale(int scale) {
    if (scale == state.source_scale) return;
    state.source_scale = scale;
    XTransform t{};
    t.matrix[0][0] = XDoubleToFixed(1.0 / scale);
    t.matrix[1][1] = XDoubleToFixed(1.0 / scale);
    t.matrix[2][2] = XDoubleToFixed(1.0);
    XRenderSetPictureTransform(state.target.display, state.source, &t);
}

// Safe to repeat, since each handle is cleared once released. The window's own picture and the GC
// stay, because they do not depend on the screen size.
void free_image() {
    Display* d = state.target.display;
    if (state.image != nullptr) {
        if (state.shared) {
            // The server handles requests in order, so puts already queued are read before it
            // detaches, and its mapping does not depend on ours.
            XShmDetach(d, &state.shm);
            shmdt(state.shm.shmaddr);
            // This memory came from shmat, not malloc, so XDestroyImage must not free it.
            state.image->data = nullptr;
            XDestroyImage(state.image);
        } else {
            XDestroyImage(state.image);  // frees the pixels too
        }
        state.image = nullptr;
    }
    if (state.source != 0) XRenderFreePicture(d, state.source);
    if (state.pixmap != 0) XFreePixmap(d, state.pixmap);
    state.source = 0;
    state.pixmap = 0;
    state.shared = false;
    state.puts_outstanding = 0;
}

// Tries for an image the server reads directly from shared memory. On each failure it undoes its
// own steps and leaves state.image null, so make_image can fall back to an ordinary image.
bool make_shared_image(int width, int height) {
    Display* d = state.target.display;
    if (XShmQueryExtension(d) == False) return false;
    XImage* image = XShmCreateImage(d, state.target.visual, static_cast<unsigned>(state.target.depth), ZPixmap,
                                    nullptr, &state.shm, static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (image == nullptr) return false;
    // Sized by bytes_per_line, because Xlib may pad the rows.
    state.shm.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(image->bytes_per_line) * static_cast<std::size_t>(height),
                             IPC_CREAT | 0600);
    if (state.shm.shmid < 0) {
        XDestroyImage(image);
        return false;
    }
    state.shm.shmaddr = image->data = static_cast<char*>(shmat(state.shm.shmid, nullptr, 0));
    state.shm.readOnly = False;
    bool attached = state.shm.shmaddr != reinterpret_cast<char*>(-1);
    if (attached) {
        // A refused attach is reported as an asynchronous error. Errors noted earlier are taken
        // first so they are not blamed on the attach, and XSync makes its own arrive before the
        // check.
        window_take_x_errors();
        XShmAttach(d, &state.shm);
        XSync(d, False);
        attached = window_take_x_errors() == 0;  // a server on another machine refuses
    }
    shmctl(state.shm.shmid, IPC_RMID, nullptr);  // gone once both sides let go
    if (!attached) {
        if (state.shm.shmaddr != reinterpret_cast<char*>(-1)) shmdt(state.shm.shmaddr);
        // The pointer is either detached or the -1 of a failed shmat; neither may reach free.
        image->data = nullptr;
        XDestroyImage(image);
        return false;
    }
    state.image = image;
    state.shared = true;
    // Extension event numbers are assigned by the server, so the type is worked out at run time.
    state.completion_event = XShmGetEventBase(d) + ShmCompletion;
    return true;
}

// Replaces the image and, with XRender, the pixmap and its picture. The old ones go first, so
// after a failure there is no image and presenter_present does nothing until a later call
// succeeds.
bool make_image(int width, int height) {
    free_image();
    Display* d = state.target.display;
    if (!make_shared_image(width, height)) {
        XImage* image = XCreateImage(d, state.target.visual, static_cast<unsigned>(state.target.depth), ZPixmap, 0,
                                     nullptr, static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
        if (image == nullptr) return false;
        image->byte_order = LSBFirst;
        // From calloc because XDestroyImage releases the data with free.
        image->data = static_cast<char*>(
            std::calloc(static_cast<std::size_t>(image->bytes_per_line) * static_cast<std::size_t>(height), 1));
        if (image->data == nullptr) {
            XDestroyImage(image);
            return false;
        }
        state.image = image;
    }
    // convert steps through rows by bytes_per_pixel, so a different pixel size in the image would
    // put pixels in the wrong place or past the row's end.
    if (state.image->bits_per_pixel != state.target.format.bytes_per_pixel * 8) {
        free_image();
        return false;
    }
    if (state.render) {
        XRenderPictFormat* format = XRenderFindVisualFormat(d, state.target.visual);
        state.pixmap = XCreatePixmap(d, state.target.window, static_cast<unsigned>(width), static_cast<unsigned>(height),
                                     static_cast<unsigned>(state.target.depth));
        state.source = XRenderCreatePicture(d, state.pixmap, format, 0, nullptr);
        // Nearest sampling turns each screen pixel into a solid block instead of blending
        // neighbours.
        XRenderSetPictureFilter(d, state.source, FilterNearest, nullptr, 0);
        // A new picture has no transform. With the old value kept, set_source_scale could take the
        // scale as already set.
        state.source_scale = 1;
    }
    state.width = width;
    state.height = height;
    // The new image and pixmap hold nothing of the screen yet, so the next frame must be whole.
    state.damaged = true;
    return true;
}

}  // namespace

// The old state is overwritten without being released, so a presenter in use must be ended first.
// When this returns false, the GC and picture already made remain in the state for presenter_end
// to free.
bool presenter_begin(const presenter_target& target, int window_w, int window_h, int width, int height) {
    state = presenter_state{};
    state.target = target;
    state.window_w = window_w;
    state.window_h = window_h;
    Display* d = target.display;
    state.gc = XCreateGC(d, target.window, 0, nullptr);
    int event_base = 0;
    int error_base = 0;
    // Without the extension or a format for this visual, render stays false and put_scaled does
    // the scaling.
    if (XRenderQueryExtension(d, &event_base, &error_base) != False) {
        if (XRenderPictFormat* format = XRenderFindVisualFormat(d, target.visual); format != nullptr) {
            state.render = true;
            state.destination = XRenderCreatePicture(d, target.window, format, 0, nullptr);
        }
    }
    return make_image(width, height);
}

bool presenter_resize(int width, int height) {
    return make_image(width, height);
}

void presenter_window_size(int window_w, int window_h) {
    // Moving a window can report an unchanged size; returning here saves a whole redraw.
    if (window_w == state.window_w && window_h == state.window_h) return;
    state.window_w = window_w;
    state.window_h = window_h;
    state.damaged = true;
}

void presenter_end() {
    // A null display means not begun or already ended, so a second call does nothing.
    if (state.target.display == nullptr) return;
    free_image();
    if (state.destination != 0) XRenderFreePicture(state.target.display, state.destination);
    if (state.gc != nullptr) XFreeGC(state.target.display, state.gc);
    state = presenter_state{};
}

// True when the event was a shared put's completion and is dealt with.
bool presenter_event(int type) {
    if (!state.shared || type != state.completion_event) return false;
    // free_image resets the count while completions may still be on their way; the test keeps a
    // late one from taking it below zero.
    if (state.puts_outstanding > 0) --state.puts_outstanding;
    return true;
}

void presenter_damage() {
    state.damaged = true;
}

void presenter_exposed(std::uint16_t sequence) {
    // Sequence numbers wrap at 16 bits: "at or after" is the near side.
    const auto since_whole = static_cast<std::uint16_t>(sequence - static_cast<std::uint16_t>(state.whole_serial));
    // With whole_serial at 0xFFF0, sequence 0x0005 gives 0x15, so it came after and needs a
    // redraw. Sequence 0xFFE0 gives 0xFFF0, so it came before and the whole frame has already
    // covered it.
    if (!state.shown || since_whole < 0x8000) state.damaged = true;
}

bool presenter_stale() {
    const video_memory& v = video();
    // The palette is compared as well, since a new palette changes the picture without touching a
    // pixel.
    return !state.shown || state.damaged || v.generation != state.shown_generation || v.palette != state.shown_palette;
}

bool presenter_shown() {
    return state.shown;
}

// Narrower than presenter_stale: changed pixels or colours alone do not count, only a window that
// lacks its contents.
bool presenter_overdue() {
    return !state.shown || state.damaged;
}

std::uint64_t presenter_ms_since_frame() {
    return (window_now_us() - state.last_present_us) / 1000;
}

// Sends one frame. The order matters: the change marks are read and then cleared, outstanding puts
// finish, the image is converted, and only then do the drawing requests go out.
void presenter_present() {
    if (state.image == nullptr) return;
    video_memory& v = video();
    Display* d = state.target.display;
    // A palette change alters the converted value of pixels in unchanged tiles too, so it needs a
    // whole frame.
    const bool whole = !state.shown || state.damaged || v.palette != state.shown_palette;
    if (v.palette != state.shown_palette || !state.shown)
        for (std::size_t i = 0; i < 16; ++i) state.colour[i] = pixel_of(state.target.format, v.palette[i]);
    state.damaged = false;
    state.shown_generation = v.generation;
    state.shown_palette = v.palette;
    state.last_present_us = window_now_us();
    std::array<screen_rect, MAX_RECTS> rects{};
    int count = 0;
    const bool by_rects = !whole && changed_rects(v, rects, count);
    // Cleared for a whole frame as well, since that covers every tile.
    v.changed_tiles.fill(0);
    // The image and video memory may differ in size until presenter_resize is called; the smaller
    // of each keeps reads and writes inside both.
    const int w = std::min(state.width, v.width);
    const int h = std::min(state.height, v.height);
    if (!by_rects) {
        count = 0;
        if (w > 0 && h > 0) rects[static_cast<std::size_t>(count++)] = {0, 0, w - 1, h - 1};
    }
    // The server has read what the last frame put before the image changes
    // (as a rule it has long since said so).
    while (state.puts_outstanding > 0) window_wait_event();
    for (int i = 0; i < count; ++i) {
        screen_rect& r = rects[static_cast<std::size_t>(i)];
        // The rectangles were cut to video memory's size, which may exceed the image's. One left
        // empty stays in the list and is skipped again when drawing.
        r.right = std::min(r.right, w - 1);
        r.bottom = std::min(r.bottom, h - 1);
        if (r.left <= r.right && r.top <= r.bottom) convert(r);
    }
    if (!state.shown) {
        // Mapped before the puts, because drawing to an unmapped window is lost.
        XMapWindow(d, state.target.window);
        state.shown = true;
    }
    // Noted before the frame's first drawing request, so an exposure with an earlier number is one
    // this frame repairs.
    if (whole) state.whole_serial = NextRequest(d);
    const layout l = layout_for(state.window_w, state.window_h, state.width, state.height);
    for (int i = 0; i < count; ++i) {
        const screen_rect& r = rects[static_cast<std::size_t>(i)];
        if (r.left > r.right || r.top > r.bottom) continue;
        if (l.scale == 1) {
            put(state.target.window, r, l.left + r.left, l.top + r.top);
        } else if (state.render) {
            // Only the changed part of the pixmap is refreshed; the rest still holds earlier
            // frames.
            put(state.pixmap, r, r.left, r.top);
            set_source_scale(l.scale);
            // Source coordinates are in scaled pixels, as the transform divides them again: at
            // scale 2 a rectangle at left 10 is read from 20, which is pixmap column 10.
            XRenderComposite(d, PictOpSrc, state.source, 0, state.destination, r.left * l.scale, r.top * l.scale, 0,
                             0, l.left + r.left * l.scale, l.top + r.top * l.scale,
                             static_cast<unsigned>((r.right - r.left + 1) * l.scale),
                             static_cast<unsigned>((r.bottom - r.top + 1) * l.scale));
        } else {
            put_scaled(r, l);
        }
    }
    if (whole) {
        // The bars around the screen, where the window is larger.
        const int right = l.left + w * l.scale;
        const int bottom = l.top + h * l.scale;
        std::array<XRectangle, 4> bars{};
        int n = 0;
        const auto bar = [&](int x, int y, int bw, int bh) {
            // Sizes are zero or negative where the screen fills or overflows the window; such a
            // bar is left out.
            if (bw <= 0 || bh <= 0) return;
            bars[static_cast<std::size_t>(n++)] = {static_cast<short>(x), static_cast<short>(y),
                                                   static_cast<unsigned short>(bw), static_cast<unsigned short>(bh)};
        };
        // Top and bottom bars take the full width, side bars only the screen's height, so none
        // overlap. A 640x480 screen at scale 2 in a 1300x1000 window gets two bars of 1300x20 and
        // two of 10x960.
        bar(0, 0, state.window_w, l.top);
        bar(0, bottom, state.window_w, state.window_h - bottom);
        bar(0, l.top, l.left, h * l.scale);
        bar(right, l.top, state.window_w - right, h * l.scale);
        if (n > 0) {
            XSetForeground(d, state.gc, pixel_of(state.target.format, 0));
            XFillRectangles(d, state.target.window, state.gc, bars.data(), n);
        }
    }
    XFlush(d);
    // Xlib keeps a record of every request until it sees an answer that
    // comes after it, and since the events are read through XCB only a
    // round trip shows it one: without one now and then the record grows
    // by a few requests a frame for as long as the program runs.
    if (++state.frames_since_sync >= FRAMES_PER_SYNC) {
        state.frames_since_sync = 0;
        XSync(d, False);
    }
}

// Computed from the same sizes as the drawing, so pointer positions mapped through it match what
// is on the window.
layout presenter_layout() {
    return layout_for(state.window_w, state.window_h, state.width, state.height);
}

int presenter_width() {
    return state.width;
}

int presenter_height() {
    return state.height;
}
