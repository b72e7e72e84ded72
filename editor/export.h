// The picture as C source: "ptr_shp.c" with the arrays mouse_mask and
// mouse_cursor in the layout of the mouse driver's graphics pointer.
#pragma once

// Action of the save button: writes "ptr_shp.c" in the current directory
// from display_grid. Silent on success and on failure.
void save_as_c_source();
