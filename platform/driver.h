// The graphics driver linked into this build, for register_driver.
#pragma once

const void* linked_graphics_driver();
