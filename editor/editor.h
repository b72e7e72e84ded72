// The editor dialog: the program's working screen and its only main loop.
#pragma once

// Opens the editor dialog and returns when the user has ended it (Esc or the
// close box), with the screen under the dialog restored.
void open_editor_dialog();

// The dialog's content routine: builds the controls, then loops.
void editor_run();
