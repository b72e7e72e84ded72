// SIGTERM, SIGINT and SIGHUP end the program as Esc does: the handler notes
// the request and wakes the window's wait through a pipe.
#pragma once

// Installs the handlers (once; again is harmless). The first of these
// signals puts SIGTERM and SIGINT back to their default action, so that a
// second one ends the process at once.
void end_signals_install();

// The pipe's reading end, for the wait to watch; -1 when there is none.
int end_signals_fd();

// True when a signal asked for the end since the last call: Esc is pushed
// into the input queue.
bool end_signals_take();
