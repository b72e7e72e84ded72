// The editor dialog. The dialog's control list is, in order: the close box
// (position 0, made by run_dialog), the seven buttons of editor_buttons
// (positions 1 to 7) and the 256 grid cells row by row (position
// FIRST_CELL_POSITION + 16 * row + column). The loop tells them apart by the
// position that the poll returns; the arrow and save buttons do their work
// in their actions, inside the poll.
#include "editor/editor.h"

#include <array>
#include <cstdint>

#include "machine/console.h"
#include "editor/export.h"
#include "editor/grid.h"
#include "mouse/mouse.h"
#include "toolkit/control.h"
#include "toolkit/draw.h"

namespace {

enum class paint_mode { MODE_CURSOR, MODE_MASK };

constexpr std::int16_t DIALOG_LEFT = 300;
constexpr std::int16_t DIALOG_TOP = 100;
constexpr std::int16_t DIALOG_WIDTH = 193;
constexpr std::int16_t DIALOG_HEIGHT = 278;
constexpr std::int16_t DIALOG_TITLE_COLOUR = 5;
// "カーソル編集表示"
constexpr const char* DIALOG_TITLE =
    "\x83\x4a\x81\x5b\x83\x5c\x83\x8b\x95\xd2\x8f\x57\x95\x5c\x8e\xa6";

constexpr std::int16_t FACE_COLOUR = 7;
constexpr int KEY_ESC = 27;

constexpr std::int16_t CLOSE_BOX_POSITION = 0;
constexpr std::int16_t MASK_BUTTON_POSITION = 1;
constexpr std::int16_t CURSOR_BUTTON_POSITION = 2;
constexpr std::int16_t FIRST_CELL_POSITION = 8;

struct editor_button {
    const char* label;
    std::int16_t x;
    std::int16_t y;
    std::int16_t width;
    std::int16_t height;
    action_routine action;
};

// The buttons under the grid, client-relative, in list order from position 1.
// clang-format off
constexpr std::array<editor_button, 7> editor_buttons{{
    //  label                          x    y     w    h   action
    {"\x83\x7d\x83\x58\x83\x4e",          0, 176, 87, 20, no_action},         // "マスク"
    {"\x83\x4a\x81\x5b\x83\x5c\x83\x8b", 88, 176, 87, 20, no_action},         // "カーソル"
    {"\x81\xa9",                          0, 197, 43, 20, shift_left},        // "←"
    {"\x81\xa8",                         44, 197, 43, 20, shift_right},       // "→"
    {"\x81\xaa",                         88, 197, 43, 20, shift_up},          // "↑"
    {"\x81\xab",                        132, 197, 43, 20, shift_down},        // "↓"
    {"\x95\xdb\x91\xb6",                  0, 218, 175, 20, save_as_c_source},  // "保存"
}};
// clang-format on

// The state a click gives a cell: the mode's own state toggles back to
// transparent, any other state becomes the mode's.
cell_state toggled_state(paint_mode mode, cell_state before) {
    cell_state own = mode == paint_mode::MODE_MASK ? CELL_MASK : CELL_CURSOR;
    return before == own ? CELL_TRANSPARENT : own;
}

// The colour of a cell just toggled: a painted mask cell shows 4, where the
// repaint after a shift uses 8.
std::int16_t painted_colour(cell_state state) {
    if (state == CELL_TRANSPARENT) return 7;
    if (state == CELL_CURSOR) return 15;
    return 4;
}

void build_controls() {
    pointer_show(0);
    pointer_lock_set();
    for (const editor_button& button : editor_buttons)
        add_client_control(button.x, button.y, button.width, button.height, FACE_COLOUR,
                           button.label, 1, button.action, STYLE_BEVELLED);
    for (int row = 0; row < GRID_SIZE; ++row)
        for (int column = 0; column < GRID_SIZE; ++column)
            add_client_control(static_cast<std::int16_t>(CELL_PITCH * column),
                               static_cast<std::int16_t>(CELL_PITCH * row), CELL_EXTENT,
                               CELL_EXTENT, FACE_COLOUR, "", 1, no_action, STYLE_BEVELLED);
    pointer_lock_clear();
    pointer_show(1);
}

// Toggles the cell at list position `position` and paints it sunken, as it
// is held down at this moment.
void toggle_cell(std::int16_t position, paint_mode mode) {
    int index = position - FIRST_CELL_POSITION;
    if (index >= GRID_SIZE * GRID_SIZE) return;
    int column = index % GRID_SIZE;
    int row = index / GRID_SIZE;
    pointer_show(0);
    cell_state& cell = display_grid[column][row];
    cell = toggled_state(mode, cell);
    draw_client_bevel_box(static_cast<std::int16_t>(CELL_PITCH * column),
                          static_cast<std::int16_t>(CELL_PITCH * row), CELL_EXTENT, CELL_EXTENT,
                          painted_colour(cell), SUNKEN);
    pointer_show(1);
}

}  // namespace

void editor_run() {
    paint_mode mode = paint_mode::MODE_CURSOR;
    build_controls();
    for (;;) {
        if (key_waiting() && read_key() == KEY_ESC) return;
        std::int16_t position = poll_current_window();
        if (position == CLOSE_BOX_POSITION) return;
        if (position == MASK_BUTTON_POSITION)
            mode = paint_mode::MODE_MASK;
        else if (position == CURSOR_BUTTON_POSITION)
            mode = paint_mode::MODE_CURSOR;
        else if (position >= FIRST_CELL_POSITION)
            toggle_cell(position, mode);
    }
}

void run_editor_dialog(content_routine content) {
    run_dialog(DIALOG_LEFT, DIALOG_TOP, DIALOG_WIDTH, DIALOG_HEIGHT, DIALOG_TITLE_COLOUR,
               DIALOG_TITLE, content);
}

void open_editor_dialog() { run_editor_dialog(editor_run); }
