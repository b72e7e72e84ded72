// The pointer picture: two 16 x 16 grids of cell states, indexed [x][y]
// (column, row), and the four one-cell rotations with wrap-around that are
// the actions of the editor's arrow buttons.
#pragma once

#include <cstdint>

using cell_state = std::int16_t;
constexpr cell_state CELL_TRANSPARENT = 0;
constexpr cell_state CELL_CURSOR = 1;
constexpr cell_state CELL_MASK = 2;

constexpr int GRID_SIZE = 16;

// On screen cell (x, y) is a bevel box at client position (CELL_PITCH * x,
// CELL_PITCH * y), CELL_EXTENT wide and high: 11 x 11 pixels, neighbours
// touching.
constexpr std::int16_t CELL_PITCH = 11;
constexpr std::int16_t CELL_EXTENT = 10;

// The picture the editor shows, paints and exports.
extern cell_state display_grid[GRID_SIZE][GRID_SIZE];
// Scratch grid into which a shift computes the moved picture.
extern cell_state work_grid[GRID_SIZE][GRID_SIZE];

// Arrow-button actions: run inside the control poll while current_window is
// the editor dialog; each rotates the picture one cell and repaints exactly
// the cells that changed.
void shift_left();
void shift_right();
void shift_up();
void shift_down();

// Carries every cell of work_grid that differs into display_grid and
// repaints it raised. Called by the shifts with the pointer hidden.
void sync_grid();
