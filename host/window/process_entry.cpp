// What the process needs before anything else runs, the window library's
// connection included: descriptors 0 to 2 open (on /dev/null where they were
// closed), so that no connection or file of ours takes their numbers and a
// message meant for standard error never goes down the X connection; a
// write to a closed pipe or socket an error rather than a killing SIGPIPE;
// and the end signals handled from the first instruction of main on.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include "end_signals.h"

namespace {

void open_standard_descriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1) continue;
        const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
}

[[gnu::constructor]] void process_entry() {
    open_standard_descriptors();
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
    end_signals_install();
}

}  // namespace
