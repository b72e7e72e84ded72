/*
 * Sends requests to the mouse driver through interrupt 33h and chooses the pointer's shape from
 * the left button. The calls go through one shared register record, which is loaded before the
 * interrupt and read back after it. Start-up resets the driver and defines the hand, but the lock
 * starts set, so pointer_show has no effect until pointer_lock_clear has run. Polling ignores the
 * lock.
 */
#include "mouse/mouse.h"

namespace {

constexpr int MOUSE_INTERRUPT = 0x33;

constexpr std::uint16_t SERVICE_RESET = 0;
constexpr std::uint16_t SERVICE_SHOW = 1;
constexpr std::uint16_t SERVICE_HIDE = 2;
constexpr std::uint16_t SERVICE_READ = 3;
constexpr std::uint16_t SERVICE_DEFINE_POINTER = 9;

constexpr std::uint16_t LEFT_BUTTON = 0x0001;

// Column and row of the hot spot in the picture. Row 1 of the hand has cursor word 0x0C00, bits 11
// and 10, so its white pixels are columns 4 and 5, and the hot spot is the first of them.
constexpr std::int16_t HAND_HOT_X = 4;
constexpr std::int16_t HAND_HOT_Y = 1;
constexpr std::int16_t PRESS_HOT_X = 2;
constexpr std::int16_t PRESS_HOT_Y = 1;

// Every driver call passes through this record, in and out.
dos_regs driver_regs;

}  // namespace

// Legend of the pictures: '.' transparent, '#' black, 'O' white.
const pointer_shape HAND_POINTER = {
    // screen mask
    0xE1FF,  // ...####.........
    0xE1FF,  // ...#OO#.........
    0xE1FF,  // ...#OO#.........
    0xE1FF,  // ...#OO#.........
    0xE03F,  // ...#OO####......
    0xE007,  // ...#OO#OO####...
    0x8001,  // .###OO#OO#OO###.
    0x0001,  // ##O#OO#OO#OO#O#.
    0x0001,  // #OO#OO#OO#OO#O#.
    0x0001,  // #OO#OOOOOOOOOO#.
    0x0001,  // #OOOOOOOOOOOOO#.
    0x0001,  // #OOOOOOOOOOOOO#.
    0x0001,  // ##OOOOOOOOOOOO#.
    0x8001,  // .##OOOOOOOOOO##.
    0xC003,  // ..##OOOOOOOO##..
    0xE007,  // ...##########...
    // cursor mask
    0x0000,  // ...####.........
    0x0C00,  // ...#OO#.........
    0x0C00,  // ...#OO#.........
    0x0C00,  // ...#OO#.........
    0x0C00,  // ...#OO####......
    0x0D80,  // ...#OO#OO####...
    0x0DB0,  // .###OO#OO#OO###.
    0x2DB4,  // ##O#OO#OO#OO#O#.
    0x6DB4,  // #OO#OO#OO#OO#O#.
    0x6FFC,  // #OO#OOOOOOOOOO#.
    0x7FFC,  // #OOOOOOOOOOOOO#.
    0x7FFC,  // #OOOOOOOOOOOOO#.
    0x3FFC,  // ##OOOOOOOOOOOO#.
    0x1FF8,  // .##OOOOOOOOOO##.
    0x0FF0,  // ..##OOOOOOOO##..
    0x0000,  // ...##########...
};

// In row 1, screen word 0x87FF clears bits 14 to 11, so columns 1 to 4 are painted; cursor word
// 0x2000 turns column 2 white, which is the hot spot.
const pointer_shape PRESS_POINTER = {
    // screen mask
    0x8FFF,  // .###............
    0x87FF,  // .#O##...........
    0x83FF,  // .#OO##..........
    0xC03F,  // ..#OO#####......
    0xE007,  // ...#OO#OO####...
    0xE001,  // ...#OO#OO#OO###.
    0x8001,  // .###OO#OO#OO#O#.
    0x0001,  // ##O#OO#OO#OO#O#.
    0x0001,  // #OO#OO#OO#OO#O#.
    0x0001,  // #OO#OOOOOOOOOO#.
    0x0001,  // #OOOOOOOOOOOOO#.
    0x0001,  // #OOOOOOOOOOOOO#.
    0x0001,  // ##OOOOOOOOOOOO#.
    0x8001,  // .##OOOOOOOOOO##.
    0xC003,  // ..#OOOOOOOOOO#..
    0xC003,  // ..############..
    // cursor mask
    0x0000,  // .###............
    0x2000,  // .#O##...........
    0x3000,  // .#OO##..........
    0x1800,  // ..#OO#####......
    0x0D80,  // ...#OO#OO####...
    0x0DB0,  // ...#OO#OO#OO###.
    0x0DB4,  // .###OO#OO#OO#O#.
    0x2DB4,  // ##O#OO#OO#OO#O#.
    0x6DB4,  // #OO#OO#OO#OO#O#.
    0x6FFC,  // #OO#OOOOOOOOOO#.
    0x7FFC,  // #OOOOOOOOOOOOO#.
    0x7FFC,  // #OOOOOOOOOOOOO#.
    0x3FFC,  // ##OOOOOOOOOOOO#.
    0x1FF8,  // .##OOOOOOOOOO##.
    0x1FF8,  // ..#OOOOOOOOOO#..
    0x0000,  // ..############..
};

pointer_desc_rec pointer_desc = {&HAND_POINTER, HAND_HOT_X, HAND_HOT_Y};

// A flag, not a counter: one clear undoes any number of sets.
std::int16_t pointer_lock = 1;

dos_regs mouse_regs;

// The status comes back only as the return value; regs.ax is left alone. With no handler, the
// words in regs stay unchanged and the service number is returned.
std::uint16_t mouse_call(std::uint16_t service, dos_regs& regs) {
    driver_regs.ax = service;
    driver_regs.bx = regs.bx;
    driver_regs.cx = regs.cx;
    driver_regs.dx = regs.dx;
    // Drops the mask address that an earlier set_pointer left in the shared record.
    driver_regs.far_address = nullptr;
    dos_interrupt(MOUSE_INTERRUPT, driver_regs);
    regs.bx = driver_regs.bx;
    regs.cx = driver_regs.cx;
    regs.dx = driver_regs.dx;
    return driver_regs.ax;
}

// The hot spot is read from pointer_desc, not from the shape, so callers fill pointer_desc first.
std::uint16_t set_pointer(const pointer_shape* shape) {
    driver_regs.ax = SERVICE_DEFINE_POINTER;
    driver_regs.bx = static_cast<std::uint16_t>(pointer_desc.hot_x);
    driver_regs.cx = static_cast<std::uint16_t>(pointer_desc.hot_y);
    driver_regs.dx = 0;
    driver_regs.far_address = shape->data();
    dos_interrupt(MOUSE_INTERRUPT, driver_regs);
    return driver_regs.ax;
}

void mouse_init() {
    mouse_call(SERVICE_RESET, mouse_regs);
    pointer_desc = {&HAND_POINTER, HAND_HOT_X, HAND_HOT_Y};
    set_pointer(pointer_desc.shape);
}

// The shape is redefined before hiding as well as before showing.
void pointer_show(std::int16_t visible) {
    if (pointer_lock != 0) {
        return;
    }
    mouse_call(SERVICE_READ, mouse_regs);
    if ((mouse_regs.bx & LEFT_BUTTON) != 0) {
        pointer_desc = {&PRESS_POINTER, PRESS_HOT_X, PRESS_HOT_Y};
    } else {
        pointer_desc = {&HAND_POINTER, HAND_HOT_X, HAND_HOT_Y};
    }
    set_pointer(pointer_desc.shape);
    mouse_call(visible == 1 ? SERVICE_SHOW : SERVICE_HIDE, mouse_regs);
}

void mouse_poll(mouse_state& state) {
    mouse_call(SERVICE_READ, mouse_regs);
    // Saved before the new reading overwrites them, so button 1 with previous_button 0 marks a
    // fresh press. The caller must initialise the state before the first poll.
    state.previous_button = state.button;
    state.previous_x = state.x;
    state.previous_y = state.y;
    // Other buttons are masked off: bx = 3 gives 1, bx = 2 gives 0.
    state.button = static_cast<std::int16_t>(mouse_regs.bx & LEFT_BUTTON);
    state.x = static_cast<std::int16_t>(mouse_regs.cx);
    state.y = static_cast<std::int16_t>(mouse_regs.dx);
}

void pointer_lock_set() { pointer_lock = 1; }

void pointer_lock_clear() { pointer_lock = 0; }
