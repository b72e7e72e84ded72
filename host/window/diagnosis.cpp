/*
 * Turns a failed or broken X connection into one readable line and ends the process.
 * why_unreachable only builds the text, testing causes in turn: free descriptors, the form of the
 * name, the host look-up, then a fresh connect to the local socket. cannot_open and cannot_reach
 * print such a reason and exit, while on_lost_display deals with a connection that breaks later.
 */
#include "diagnosis.h"

#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "display.h"

const char* display_name() {
    const char* name = std::getenv("DISPLAY");
    return name != nullptr ? name : "";
}

bool no_display_named() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 == nullptr || *x11 == '\0') && (wayland == nullptr || *wayland == '\0');
}

void cannot_open(const char* why) {
    std::fprintf(stderr, "%s: cannot open a window: %s\n", display_title, why);
    std::exit(1);
}

void cannot_reach(const std::string& why) {
    std::fprintf(stderr, "%s: cannot open a window on display %s: %s\n", display_title, display_name(), why.c_str());
    std::exit(1);
}

// Why the X server named by DISPLAY cannot be reached: the local socket of
// ":N" (abstract or in /tmp/.X11-unix) tried once more, for its error.
std::string why_unreachable(const std::string& said) {
    // A connection needs a descriptor: where none is free, that is the cause.
    const int spare = ::fcntl(0, F_DUPFD_CLOEXEC, 0);
    // Read at once, before another call can change errno. Other failures, such as a closed
    // descriptor 0, say nothing about the limit and fall through.
    const int why = errno;
    if (spare < 0 && (why == EMFILE || why == ENFILE)) {
        if (why == ENFILE) return "the system has no file descriptor left for the connection";
        rlimit limit{};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        return "no file descriptor is free for the connection (the process may have " +
               std::to_string(limit.rlim_cur) + " open, ulimit -n)";
    }
    if (spare >= 0) ::close(spare);
    const std::string name = display_name();
    // The last colon, so a host that itself contains colons stays whole.
    const std::size_t colon = name.rfind(':');
    if (colon == std::string::npos) return "the name is not of the form [host]:number";
    const std::string host = name.substr(0, colon);
    // ":10.2" gives "10": the dot is at 3, the colon at 0, so two characters are taken. Without a
    // dot the count is huge and substr stops at the end of the name.
    const std::string number = name.substr(colon + 1, name.find('.', colon) - colon - 1);
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos)
        return "the name is not of the form [host]:number";
    if (!host.empty() && host != "unix") {
        addrinfo hints{};
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        const int looked_up = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
        if (found != nullptr) ::freeaddrinfo(found);
        if (looked_up != 0) return "unknown host " + host + " (" + ::gai_strerror(looked_up) + ")";
        // Display N listens on TCP port 6000 + N, so "host:1" reports port 6001.
        return said.empty() ? "no X server answers at " + host + ", port " + std::to_string(6000 + std::strtol(number.c_str(), nullptr, 10))
                            : said;
    }
    const std::string path = "/tmp/.X11-unix/X" + number;
    int error = 0;
    // The abstract socket goes first, so the error left after the loop is that of the socket file,
    // whose path the message names.
    for (const bool abstract : {true, false}) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return std::strerror(errno);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // An abstract name starts with a zero byte, which the zeroed address already holds; the
        // path then starts at index 1.
        const std::size_t offset = abstract ? 1 : 0;
        std::memcpy(address.sun_path + offset, path.c_str(), std::min(path.size(), sizeof address.sun_path - 2));
        const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size());
        const int result = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length);
        // Kept before close can overwrite it.
        error = errno;
        ::close(fd);
        // Something accepted the connection, so the server is running and the library's own reason
        // counts for more.
        if (result == 0) return said.empty() ? "the X server refused the connection" : said;
    }
    // ENOENT means no socket file; ECONNREFUSED means a file that nobody listens on.
    if (error == ENOENT || error == ECONNREFUSED) return "no X server is running there (" + path + ": " + std::strerror(error) + ")";
    return path + ": " + std::strerror(error);
}

// Xlib calls this when the connection to the X server is gone; it must not
// return.
int on_lost_display(Display*) {
    // Taken first, since the output calls below may change errno.
    const int why = errno;
    const char* reason = (why == 0 || why == EPIPE || why == ECONNRESET || why == EAGAIN)
                             ? "the X server closed the connection"
                             : std::strerror(why);
    // _exit does not flush stdio, so pending output would be lost without this.
    std::fflush(stdout);
    std::fprintf(stderr, "%s: lost the display %s: %s\n", display_title, display_name(), reason);
    std::fflush(stderr);
    ::_exit(1);
}
