// The headless machine of the tests: no window; the screen is read from
// video memory and input comes from a script pushed into the input queue.
#pragma once

// How many pumps may pass with nothing to apply and the program only
// waiting before the headless machine gives up: it prints why on standard
// error and aborts, so that a test whose script ran out fails instead of
// hanging. 0 restores the default.
void headless_set_idle_limit(long pumps);

// A routine of the test that runs at the start of every pump, that is at
// every entry of the program into the platform, before what the user did is
// applied: a script can look at the machine there and push what comes next.
// Null removes it; a machine reset removes it too.
void headless_set_pump_hook(void (*hook)());

// Display opens and closes since the last machine reset.
int headless_open_count();
bool headless_is_open();

// The mouse driver's visibility counter at the moment the display last
// closed (below 0: the pointer was hidden by then); 1 before any close.
int headless_visibility_at_close();

// Pumps at which the input queue let the display show the screen (the
// program had gone quiet), since the last machine reset.
long headless_show_pumps();

// Back to power-on for everything the headless machine keeps: counters, the
// record of driver calls and the planned heap failures (machine_reset).
void headless_reset();
