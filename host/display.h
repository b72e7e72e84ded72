// The presenter of the emulated screen: a desktop window in the
// deliverables, nothing at all in the headless machine of the tests. Only
// this interface knows that a window exists.
#pragma once

// Opens the display for video memory's current mode and palette. When no
// display can be had it prints one line on standard error and ends the
// process with status 1.
void display_open();

// Closes the display; the screen is given back.
void display_close();

// Collects what the user did into the input queue. With may_show the
// program has gone quiet (it is not in the middle of drawing): a changed
// screen may be shown, at most once a frame. With may_wait, moreover nothing
// is left to apply: once the screen is shown it may block until the user
// does something.
void display_pump(bool may_show, bool may_wait);

// Shows the screen now, whatever the frame period: what the next frame
// would show (only what changed). For measuring a present.
void display_present();

// The window's title: the deliverable's name.
extern const char* const display_title;
