// Console input: the keyboard buffer that the input queue fills.
#include "machine/console.h"

#include <deque>

#include "input.h"
#include "machine_parts.h"

std::deque<int> keyboard_buffer;

namespace {

std::deque<int>& keyboard = keyboard_buffer;

}  // namespace

void keyboard_put(int character) {
    keyboard.push_back(character);
}

int keyboard_count() {
    return static_cast<int>(keyboard.size());
}

int key_waiting() {
    // Comes before the test, so a character queued during this call already counts.
    platform_enter(platform_entry::key);
    return keyboard.empty() ? 0 : 1;
}

int read_key() {
    // Must come first: front() and pop_front() are undefined on an empty deque, so a character has
    // to be queued by the time this returns.
    platform_wait_for_key();
    const int character = keyboard.front();
    keyboard.pop_front();
    return character;
}
