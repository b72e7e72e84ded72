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

// Collects what the user did into the input queue and shows the screen if it
// changed (at most once a frame). With may_wait, when nothing new has come
// and the screen is shown, it blocks until the user does something.
void display_pump(bool may_wait);

// The window's title: the deliverable's name.
extern const char* const display_title;
