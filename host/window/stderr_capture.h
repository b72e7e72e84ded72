// What a library prints on standard error while it starts: kept aside, and
// given back by the caller unless it becomes part of the program's own line.
#pragma once

#include <string>

struct stderr_capture {
    int saved = -1;
    int file = -1;

    // Standard error goes to a file of its own from here.
    void begin();
    // Ends the capture, standard error is as before; returns what was printed.
    std::string end();
};

// The first line of `text`, without trailing blanks, carriage returns or a
// full stop.
std::string first_line(const std::string& text);
