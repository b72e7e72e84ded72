// The save button's action: display_grid as C source in "ptr_shp.c".
//
// Each line is one formatted print of a template ending in a line feed; the
// text file writes every line feed as CR LF and puts the new file in place of
// the old one only when everything was written, so a failed save leaves the
// last good export as it was.
#include "editor/export.h"

#include <cstdint>

#include "machine/textfile.h"
#include "editor/grid.h"

namespace {

constexpr const char* EXPORT_NAME = "ptr_shp.c";

// Writes the sixteen rows of one array: a row's bit is 1 for every cell in
// state `set_state`, column 0 in bit 15.
void write_rows(text_file* file, cell_state set_state) {
    for (int y = 0; y < GRID_SIZE; ++y) {
        std::uint16_t word = 0;
        char bits[GRID_SIZE + 1];
        for (int x = 0; x < GRID_SIZE; ++x) {
            word = static_cast<std::uint16_t>(word << 1);
            if (display_grid[x][y] == set_state) {
                word = static_cast<std::uint16_t>(word | 1u);
                bits[x] = '1';
            } else {
                bits[x] = '0';
            }
        }
        bits[GRID_SIZE] = '\0';
        if (y < GRID_SIZE - 1)
            text_file_printf(file, "\t0x%04x,\t\t\t/* %s */\n", static_cast<unsigned>(word), bits);
        else
            text_file_printf(file, "\t0x%04x\t\t\t/* %s */\n", static_cast<unsigned>(word), bits);
    }
}

}  // namespace

void save_as_c_source() {
    text_file* file = text_file_create(EXPORT_NAME);
    if (file == nullptr) return;
    text_file_printf(file, "unsigned int mouse_mask[]{\n");
    write_rows(file, CELL_TRANSPARENT);
    text_file_printf(file, "};\n");
    text_file_printf(file, "unsigned int mouse_cursor[]{\n");
    write_rows(file, CELL_CURSOR);
    text_file_printf(file, "};\n");
    text_file_commit(file);
}
