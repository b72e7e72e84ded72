// Preloaded into the program under measurement: notes the moment the first
// frame has reached the X server (SDL_UpdateWindowSurface returns after the
// image is sent and synced) and writes it, as CLOCK_MONOTONIC nanoseconds,
// to the file descriptor named by POINTSMITH_BENCH_FD.
#include <dlfcn.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

struct SDL_Window;

extern "C" int SDL_UpdateWindowSurface(SDL_Window* window) {
    using update_fn = int (*)(SDL_Window*);
    static update_fn real = reinterpret_cast<update_fn>(dlsym(RTLD_NEXT, "SDL_UpdateWindowSurface"));
    static bool reported = false;
    const int result = real(window);
    if (!reported) {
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
    return result;
}
