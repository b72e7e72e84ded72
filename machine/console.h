// Console input.
#pragma once

// Non-zero when a character is waiting. Never waits.
int key_waiting();

// Reads one character without echo, waiting for one if none is there.
// An extended key arrives as 0 followed by its scan code.
int read_key();
