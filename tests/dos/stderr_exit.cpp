// Ends with a message on standard error while graphics are up, through the
// C library's exit with status 3: the message must reach the text screen
// that the DOS machine gives back, and DOS must see errorlevel 3.
#include <cstdio>
#include <cstdlib>

#include "machine/graphics.h"
#include "platform/driver.h"

int main(int, char**) {
    register_driver(linked_graphics_driver());
    int driver = DETECT, mode = 0;
    open_graphics(&driver, &mode, "");
    set_fill_style(FILL_SOLID, 4);
    bar(0, 0, max_x(), max_y());
    std::fputs("stderr reaches the text screen\n", stderr);
    std::exit(3);
}
