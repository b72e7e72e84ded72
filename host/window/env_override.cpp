/*
 * Copies a variable's old value before setenv can invalidate getenv's pointer, then restores it,
 * or unsets the name, on destruction.
 */
#include "env_override.h"

#include <cstdlib>

env_override::env_override(const char* variable, const char* value, bool only_if_unset) : name(variable) {
    const char* previous = std::getenv(name);
    had = previous != nullptr;
    if (had) saved = previous;
    if (!had || !only_if_unset) ::setenv(name, value, 1);
}

env_override::~env_override() {
    if (had)
        ::setenv(name, saved.c_str(), 1);
    else
        ::unsetenv(name);
}
