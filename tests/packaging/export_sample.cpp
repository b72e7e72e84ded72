// Test tool: writes ptr_shp.c through the program's own save action, for a
// picture given as sixteen rows of sixteen characters ('.' transparent,
// 'O' cursor, '#' mask), on the headless machine.
//
//   export_sample DIRECTORY ROW0 ... ROW15
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "editor/export.h"
#include "editor/grid.h"
#include "machine.h"

int main(int argc, char** argv) {
    if (argc != 2 + GRID_SIZE) {
        std::fprintf(stderr, "usage: export_sample DIRECTORY ROW0 ... ROW15\n");
        return 2;
    }
    machine_reset();
    for (int y = 0; y < GRID_SIZE; ++y) {
        const char* row = argv[2 + y];
        if (std::strlen(row) != GRID_SIZE) {
            std::fprintf(stderr, "export_sample: row %d is not %d characters\n", y, GRID_SIZE);
            return 2;
        }
        for (int x = 0; x < GRID_SIZE; ++x) {
            switch (row[x]) {
            case '.': display_grid[x][y] = CELL_TRANSPARENT; break;
            case 'O': display_grid[x][y] = CELL_CURSOR; break;
            case '#': display_grid[x][y] = CELL_MASK; break;
            default:
                std::fprintf(stderr, "export_sample: row %d holds '%c'\n", y, row[x]);
                return 2;
            }
        }
    }
    if (chdir(argv[1]) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    save_as_c_source();
    return 0;
}
