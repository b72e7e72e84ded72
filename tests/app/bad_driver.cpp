/*
 * Links 64 bytes of text and zeros as the graphics driver.
 */
#include "platform/driver.h"

namespace {

const unsigned char NOT_A_DRIVER[64] = {'n', 'o', 't', ' ', 'a', ' ', 'd', 'r', 'i', 'v', 'e', 'r'};

}  // namespace

const void* linked_graphics_driver() { return NOT_A_DRIVER; }
