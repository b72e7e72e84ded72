// A slow disk for the window tests, preloaded into the program: each fsync
// first creates the file named by SLOW_DISK_STARTED (so the test knows the
// save is under way), then takes SLOW_DISK_MS milliseconds before the real
// one runs.
#include <dlfcn.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>

extern "C" int fsync(int fd) {
    using fsync_routine = int (*)(int);
    static fsync_routine real_fsync = nullptr;
    if (real_fsync == nullptr) real_fsync = reinterpret_cast<fsync_routine>(dlsym(RTLD_NEXT, "fsync"));
    const char* started = std::getenv("SLOW_DISK_STARTED");
    if (started != nullptr) {
        const int marker = open(started, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (marker >= 0) close(marker);
    }
    const char* ms = std::getenv("SLOW_DISK_MS");
    const long delay = ms != nullptr ? std::strtol(ms, nullptr, 10) : 0;
    if (delay > 0) {
        timespec t{delay / 1000, (delay % 1000) * 1000000L};
        while (nanosleep(&t, &t) != 0) {
        }
    }
    return real_fsync(fd);
}
