// Preloaded into the program under measurement: notes the moment the first
// frame has reached the X server (SDL_UpdateWindowSurface returns after the
// image is sent and synced) and writes it, as CLOCK_MONOTONIC nanoseconds,
// to the file descriptor named by POINTSMITH_BENCH_FD. For an Xlib program
// measured beside ours (the X11 bitmap editor), the first XMapWindow or
// XMapRaised counts instead: its window appears and is drawn on the Expose
// that follows.
#include <dlfcn.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

struct SDL_Window;
struct _XDisplay;

namespace {

void report_once() {
    static bool reported = false;
    if (reported) return;
    reported = true;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (const char* fd_text = std::getenv("POINTSMITH_BENCH_FD")) {
        char line[64];
        const int n = std::snprintf(line, sizeof line, "%lld\n",
                                    static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
        if (n > 0 && write(std::atoi(fd_text), line, static_cast<size_t>(n)) < 0) std::perror("bench shim");
    }
}

template <typename Fn>
Fn next(const char* name) {
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int SDL_UpdateWindowSurface(SDL_Window* window) {
    static auto real = next<int (*)(SDL_Window*)>("SDL_UpdateWindowSurface");
    const int result = real(window);
    report_once();
    return result;
}

extern "C" int XMapWindow(_XDisplay* display, unsigned long window) {
    static auto real = next<int (*)(_XDisplay*, unsigned long)>("XMapWindow");
    const int result = real(display, window);
    report_once();
    return result;
}

extern "C" int XMapRaised(_XDisplay* display, unsigned long window) {
    static auto real = next<int (*)(_XDisplay*, unsigned long)>("XMapRaised");
    const int result = real(display, window);
    report_once();
    return result;
}
