// Fuzz target: the mouse driver fed any stream of moves, button changes and
// service calls with any register values, on either driver's screen. After
// every step the driver's position lies on the screen and its visibility
// counter never rises above 0; at the end the hidden pointer leaves the
// screen exactly as it was and the palette behind video memory untouched.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "machine/drivers.h"
#include "machine/graphics.h"
#include "machine/interrupt.h"
#include "input.h"
#include "input_script.h"
#include "machine.h"
#include "mouse_driver.h"
#include "video.h"

namespace {

struct reader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    bool more() const { return at < size; }
    std::uint8_t byte() { return at < size ? data[at++] : 0; }
    std::uint16_t word() { return static_cast<std::uint16_t>(byte() | byte() << 8); }
    std::int32_t wide() { return static_cast<std::int32_t>(word() | static_cast<std::uint32_t>(word()) << 16); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    reader in{data, size};
    machine_reset();
    if (register_driver((in.byte() & 1) ? PC98_driver_image : DOSVGA_driver_image) < 0) std::abort();
    int driver = DETECT;
    int mode = 0;
    open_graphics(&driver, &mode, "");
    video_memory& v = video();
    // A background in which every pixel differs from its neighbours, the
    // same for every run.
    static std::vector<std::uint8_t> background;
    if (background.empty()) {
        background.resize(v.pixels.size());
        for (std::size_t i = 0; i < background.size(); ++i)
            background[i] = static_cast<std::uint8_t>((i % VIDEO_MAX_WIDTH * 7 + i / VIDEO_MAX_WIDTH * 3) % 16);
    }
    std::memcpy(v.pixels.data(), background.data(), background.size());
    // The palette lies right behind the pixels: a write past them shows here.
    const auto palette = v.palette;
    std::uint16_t shape_buffer[32] = {};

    while (in.more()) {
        switch (in.byte() % 4) {
        case 0:
            input_push_move(in.wide(), in.wide());
            break;
        case 1:
            input_push_buttons(in.byte(), in.wide(), in.wide());
            break;
        case 2: {
            dos_regs regs;
            const std::uint8_t which = in.byte();
            regs.ax = which < 200 ? static_cast<std::uint16_t>(which % 10) : in.word();
            regs.bx = in.word();
            regs.cx = in.word();
            regs.dx = in.word();
            if (in.byte() & 1) {
                for (std::uint16_t& w : shape_buffer) w = in.word();
                regs.far_address = shape_buffer;
            }
            dos_interrupt(0x33, regs);
            if (regs.ax == 3 && (regs.cx >= v.width || regs.dx >= v.height)) std::abort();
            break;
        }
        default:
            input_push_hold(in.byte() % 4);
            break;
        }
        if (mouse_driver_visibility() > 0) std::abort();
        if (mouse_driver_x() < 0 || mouse_driver_y() < 0 || mouse_driver_x() >= v.width || mouse_driver_y() >= v.height)
            std::abort();
    }
    dos_regs hide;
    hide.ax = 2;
    if (mouse_driver_visibility() == 0) dos_interrupt(0x33, hide);
    if (std::memcmp(background.data(), v.pixels.data(), background.size()) != 0) std::abort();
    if (v.palette != palette) std::abort();
    close_graphics();
    return 0;
}
