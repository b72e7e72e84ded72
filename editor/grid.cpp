// The pointer picture and its four rotations. A shift computes the whole
// moved picture into work_grid, then sync_grid carries the differences into
// display_grid and repaints exactly those cells.
#include "editor/grid.h"

#include "mouse/mouse.h"
#include "toolkit/draw.h"
#include "toolkit/window.h"

cell_state display_grid[GRID_SIZE][GRID_SIZE] = {};
cell_state work_grid[GRID_SIZE][GRID_SIZE] = {};

namespace {

// Logical colour of a cell repainted after a shift; every state other than
// transparent and cursor is drawn as a mask cell.
std::int16_t synced_colour(cell_state state) {
    if (state == CELL_TRANSPARENT) return 7;
    if (state == CELL_CURSOR) return 15;
    return 8;
}

// work_grid[(x + dx) mod 16][(y + dy) mod 16] = display_grid[x][y], then the
// repaint, all with the pointer hidden once.
void shift_by(int dx, int dy) {
    pointer_show(0);
    for (int y = 0; y < GRID_SIZE; ++y)
        for (int x = 0; x < GRID_SIZE; ++x)
            work_grid[(x + dx + GRID_SIZE) % GRID_SIZE][(y + dy + GRID_SIZE) % GRID_SIZE] =
                display_grid[x][y];
    sync_grid();
    pointer_show(1);
}

}  // namespace

void sync_grid() {
    for (int y = 0; y < GRID_SIZE; ++y) {
        for (int x = 0; x < GRID_SIZE; ++x) {
            if (display_grid[x][y] == work_grid[x][y]) continue;
            display_grid[x][y] = work_grid[x][y];
            draw_client_bevel_box(static_cast<std::int16_t>(CELL_PITCH * x),
                                  static_cast<std::int16_t>(CELL_PITCH * y), CELL_EXTENT,
                                  CELL_EXTENT, synced_colour(display_grid[x][y]), RAISED);
        }
    }
}

void shift_left() { shift_by(-1, 0); }
void shift_right() { shift_by(1, 0); }
void shift_up() { shift_by(0, -1); }
void shift_down() { shift_by(0, 1); }
