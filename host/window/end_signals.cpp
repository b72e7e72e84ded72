#include "end_signals.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <initializer_list>

#include "input.h"

namespace {

volatile sig_atomic_t end_requested = 0;
int signal_pipe[2] = {-1, -1};

void on_end_signal(int) {
    const int saved = errno;
    end_requested = 1;
    if (signal_pipe[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = ::write(signal_pipe[1], &byte, 1);
    }
    // Press again to force: a program that cannot get to its end (a save
    // that hangs) still ends at the second Ctrl+C or SIGTERM.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(SIGTERM, &fallback, nullptr);
    sigaction(SIGINT, &fallback, nullptr);
    errno = saved;
}

}  // namespace

void end_signals_install() {
    if (signal_pipe[0] < 0 && ::pipe2(signal_pipe, O_NONBLOCK | O_CLOEXEC) != 0) signal_pipe[0] = signal_pipe[1] = -1;
    struct sigaction action {};
    action.sa_handler = on_end_signal;
    // One at a time: a second signal that comes while the handler runs
    // waits for it, and then meets the default action.
    sigemptyset(&action.sa_mask);
    for (const int number : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&action.sa_mask, number);
    action.sa_flags = SA_RESTART;
    for (const int number : {SIGTERM, SIGINT, SIGHUP}) sigaction(number, &action, nullptr);
}

int end_signals_fd() {
    return signal_pipe[0];
}

bool end_signals_take() {
    if (end_requested == 0) return false;
    end_requested = 0;
    if (signal_pipe[0] >= 0) {
        char bytes[16];
        while (::read(signal_pipe[0], bytes, sizeof bytes) > 0) {
        }
    }
    input_push_key(27);
    return true;
}
