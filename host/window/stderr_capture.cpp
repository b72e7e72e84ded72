/*
 * Points descriptor 2 at an in-memory file between begin and end, so writes that bypass stdio are
 * caught too.
 */
#include "stderr_capture.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>

void stderr_capture::begin() {
    std::fflush(stderr);
    file = ::memfd_create("pointsmith-stderr", MFD_CLOEXEC);
    if (file < 0) return;
    saved = ::dup(2);
    if (saved < 0 || ::dup2(file, 2) < 0) {
        ::close(file);
        file = -1;
    }
}

std::string stderr_capture::end() {
    if (file < 0) return "";
    // Buffered text must reach the file before descriptor 2 is switched back.
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    std::string text;
    char buffer[512];
    ::lseek(file, 0, SEEK_SET);
    // Writes through descriptor 2 moved the offset both descriptors share, hence the rewind.
    for (ssize_t n; (n = ::read(file, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    ::close(file);
    file = -1;
    return text;
}

std::string first_line(const std::string& text) {
    // Without a newline, find gives npos and substr keeps everything.
    std::string line = text.substr(0, text.find('\n'));
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '.')) line.pop_back();
    return line;
}
