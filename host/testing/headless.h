// The headless machine of the tests: no window; the screen is read from
// video memory and input comes from a script pushed into the input queue.
// Its clock moves only as the program reads the mouse (HEADLESS_READ_US a
// read) or waits for the user, so a script plays the same at any speed.
#pragma once

#include <cstdint>

// How far the tests' clock moves at each mouse read and at each wait of the
// program for the user: the spacing of scripted events, so that a script
// pushed all at once is handed over one event a read.
constexpr std::uint64_t HEADLESS_READ_US = 100;

// The program is busy for `us` (a slow disk, a stop): the clock moves on with
// no read and no wait.
void headless_busy(std::uint64_t us);

// The host keeps the process from a CPU for `us`: the clock moves on, and
// the host's count of such waits grows by as much.
void headless_cpu_wait(std::uint64_t us);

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

// True while the pump under way is a key test's (the end of a pass of the
// program's loop), for a pump hook.
bool headless_pump_is_key_test();

// Display opens and closes since the last machine reset.
int headless_open_count();
bool headless_is_open();

// The mouse driver's visibility counter at the moment the display last
// closed (below 0: the pointer was hidden by then); 1 before any close.
int headless_visibility_at_close();

// Frames shown since the last machine reset, by the frame policy that the
// window follows, and the pumps at which they went out.
long headless_frames();

// Back to power-on for everything the headless machine keeps: counters, the
// record of driver calls and the planned heap failures (machine_reset).
void headless_reset();
