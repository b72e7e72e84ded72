// An environment variable set for the window library's start-up and given
// back as it was afterwards.
#pragma once

#include <string>

struct env_override {
    const char* name;
    bool had = false;
    std::string saved;

    // Sets `variable` to `value`; with only_if_unset, only where it is not set.
    env_override(const char* variable, const char* value, bool only_if_unset);
    ~env_override();
    env_override(const env_override&) = delete;
    env_override& operator=(const env_override&) = delete;
};
