// The editor dialog: the program's working screen and its only main loop.
#pragma once

#include "toolkit/window.h"

// Opens the editor dialog and returns when the user has ended it (Esc or the
// close box), with the screen under the dialog restored. Called once by the
// shell, with the pointer shown and the lock clear.
void open_editor_dialog();

// The editor dialog around any content routine: the geometry and title of
// open_editor_dialog, which passes editor_run. Lets a caller look at the
// dialog before it is taken down.
void run_editor_dialog(content_routine content);

// The dialog's content routine: builds the controls, then loops until Esc or
// the close box. Relies on run_dialog having made the dialog current_window,
// with only its close box in the control list and the pointer shown.
void editor_run();
