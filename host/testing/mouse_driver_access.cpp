// The mouse driver's inner state as tests read and set it.
#include "mouse_driver.h"

#include "machine_parts.h"
#include "mouse_driver_state.h"
#include "video.h"

int mouse_driver_visibility() {
    return mouse_driver_record.visibility;
}

const std::array<std::uint16_t, 32>& mouse_driver_shape() {
    return mouse_driver_record.shape;
}

int mouse_driver_hot_x() {
    return mouse_driver_record.hot_x;
}

int mouse_driver_hot_y() {
    return mouse_driver_record.hot_y;
}

int mouse_driver_x() {
    return mouse_driver_record.x;
}

int mouse_driver_y() {
    return mouse_driver_record.y;
}

int mouse_driver_buttons() {
    return mouse_driver_record.buttons;
}

void mouse_driver_set(int x, int y, int buttons) {
    mouse_driver_apply_buttons(buttons, x, y);
}

// The fresh record is assigned first, because it would wipe a position set before it. The pointer
// starts at the middle of the screen; while graphics are closed, width and height are 0 and the
// maximum sizes stand in, which gives (320, 240).
void mouse_driver_reset() {
    mouse_driver_record = driver_state{};
    mouse_driver_record.x = (video().width > 0 ? video().width : VIDEO_MAX_WIDTH) / 2;
    mouse_driver_record.y = (video().height > 0 ? video().height : VIDEO_MAX_HEIGHT) / 2;
}
