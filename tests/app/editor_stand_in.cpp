/*
 * Takes the dialog's place and copies the start-up's state into editor_seen, driver log first, so
 * that its own pointer calls stay out of the copy.
 */
#include "tests/app/editor_stand_in.h"

#include "machine/graphics.h"
#include "editor/editor.h"
#include "mouse_driver.h"
#include "tests/support/records.h"
#include "tests/support/screen.h"
#include "toolkit/window.h"

editor_view editor_seen;

void open_editor_dialog() {
    editor_view& seen = editor_seen;
    ++seen.calls;
    seen.services = mouse_driver_services();
    seen.visibility = mouse_driver_visibility();
    seen.shape = pointer_desc.shape;
    seen.hot_x = pointer_desc.hot_x;
    seen.driver_hot_x = mouse_driver_hot_x();
    seen.lock = pointer_lock;
    seen.current = current_window;
    seen.list_head = window_list.head;
    seen.graphics_open = max_x() >= 0;
    // The pointer is hidden while pixels are read, or its picture could be part of the samples.
    pointer_show(0);
    seen.strip_rows = test_support::screen_rows(0, 0, 23, 26);
    set_fill_style(FILL_SOLID, 1);
    bar(80, 150, 140, 250);
    // No justification is set here, so the sample shows the one the start-up chose.
    set_colour(15);
    out_text_xy(100, 200, "X");
    seen.text_sample = test_support::screen_rows(80, 150, 140, 250);
    pointer_show(1);
}
