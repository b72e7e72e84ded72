/*
 * Sets the window title from a macro that display.h does not define, so the build must supply it.
 */
#include "display.h"

const char* const display_title = POINTSMITH_DELIVERABLE;
