// The drawing script on the DOS machine: draws it, prints the printing
// script into PRINTED.TXT, and keeps the screen until a key or about 30
// seconds, for the test to read.
#include "draw_script.h"

#include "hold.h"
#include "machine/graphics.h"
#include "machine/textfile.h"
#include "platform/driver.h"

int main(int, char**) {
    register_driver(linked_graphics_driver());
    int driver = DETECT, mode = 0;
    open_graphics(&driver, &mode, "");
    draw_script();
    text_file* printed = text_file_create("PRINTED.TXT");
    print_script(printed);
    text_file_commit(printed);
    // Tells the test that the screen is complete.
    text_file* done = text_file_create("DRAWN.TXT");
    text_file_printf(done, "drawn\n");
    text_file_commit(done);
    hold_screen(30);
    close_graphics();
    return 0;
}
