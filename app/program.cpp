// Pointsmith: draws a 16 x 16 mouse pointer and saves it as C source.
//
// How the parts meet: program_entry scans the options, opens graphics
// (which resets the mouse, mouse/), draws the title strip with the toolkit
// (toolkit/) while pointer_lock still holds its start value, shows the
// pointer and runs the editor dialog (editor/), whose loop is the program's
// only one. Start reading at program_entry.
#include "app/program.h"

#include <cstdlib>

#include "machine/graphics.h"
#include "editor/editor.h"
#include "mouse/mouse.h"
#include "platform/driver.h"
#include "toolkit/draw.h"
#include "toolkit/window.h"

namespace {

constexpr std::int16_t TITLE_STRIP_COLOUR = 9;
constexpr const char* TITLE_STRIP_TEXT = "Pointsmith Ver 0.00 by Tarnwell";

}  // namespace

void scan_options(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (argument == nullptr || argument[0] != '/') {
            return;
        }
        for (const char* c = argument + 1; *c != '\0'; ++c) {
            if (*c == 'M' || *c == 'm') {
                colour_scheme = 1;
            }
        }
    }
}

void graphics_mode(std::int16_t mode) {
    if (mode == GRAPHICS_MODE_OPEN) {
        if (register_driver(linked_graphics_driver()) < 0) {
            std::exit(1);
        }
        int driver = DETECT;
        int graphics_mode_number = 0;
        open_graphics(&driver, &graphics_mode_number, "");
        set_text_justify(JUSTIFY_LEFT, JUSTIFY_CENTRE);
        set_fill_style(FILL_SOLID, map_colour(0));
        mouse_init();
    } else if (mode == GRAPHICS_MODE_CLOSE) {
        pointer_show(0);
        close_graphics();
    }
}

void graphics_open() { graphics_mode(GRAPHICS_MODE_OPEN); }

void graphics_close() { graphics_mode(GRAPHICS_MODE_CLOSE); }

void create_title_strip() {
    create_window(0, 0, 639, 25, TITLE_STRIP_COLOUR, TITLE_STRIP_TEXT);
}

int program_entry(int argc, char** argv) {
    scan_options(argc, argv);
    graphics_open();
    make_window_list_empty();
    create_title_strip();
    pointer_lock_clear();
    pointer_show(1);
    open_editor_dialog();
    graphics_close();
    return 0;
}
