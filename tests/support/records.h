// The toolkit's records given back behind a test, and the fatal ends run in
// a child process.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "heap_control.h"
#include "machine/memory.h"
#include "toolkit/control.h"
#include "toolkit/window.h"

namespace test_support {

// "メモリの確保ができませんでした。\n" in Shift-JIS: what a failed control
// allocation writes to standard error.
inline constexpr const char* OUT_OF_MEMORY_MESSAGE =
    "\x83\x81\x83\x82\x83\x8a\x82\xcc\x8a\x6d\x95\xdb\x82\xaa\x82\xc5\x82\xab\x82\xdc"
    "\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd\x81\x42\n";

// Window and control records live until the program ends; behind a test
// they are given back, every window listed and the last dialog, so that the
// leak checker sees none, and the toolkit's globals are back at their start.
inline void free_controls(control_rec* control) {
    while (control != nullptr) {
        control_rec* next = control->next;
        heap_free(control);
        control = next;
    }
}

inline void free_window(window_rec* window) {
    free_controls(window->controls);
    heap_free(window);
}

inline void free_toolkit_records() {
    for (window_rec* window = window_list.head; window != nullptr;) {
        window_rec* next = window->next;
        free_window(window);
        window = next;
    }
    // Dialog records live to the program's end: the heap gives them back.
    heap_give_back_everything();
    current_window = nullptr;
    make_window_list_empty();
    control_tail_slot = nullptr;
}

// The outcome of running a body in a child process.
struct child_result {
    int exit_status = -1;  // -1 when the child did not exit normally
    std::string error_output;
    std::string report;  // what the report routine wrote at exit
};

namespace detail {
inline int report_fd = -1;
inline std::string (*report_routine)() = nullptr;
inline void write_report() {
    if (report_routine == nullptr || report_fd < 0) return;
    const std::string text = report_routine();
    const ssize_t written = write(report_fd, text.data(), text.size());
    static_cast<void>(written);
}
inline std::string read_all(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
    return text;
}
}  // namespace detail

// Runs body in a child process with its standard error captured. report,
// when given, runs as the child exits and its text comes back in report.
// A body that returns makes the child exit with status 99.
inline child_result run_in_child(void (*body)(), std::string (*report)() = nullptr) {
    int error_pipe[2];
    int report_pipe[2];
    if (pipe(error_pipe) != 0 || pipe(report_pipe) != 0) return {};
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        close(error_pipe[0]);
        close(report_pipe[0]);
        dup2(error_pipe[1], 2);
        close(error_pipe[1]);
        detail::report_fd = report_pipe[1];
        detail::report_routine = report;
        std::atexit(detail::write_report);
        body();
        std::exit(99);
    }
    close(error_pipe[1]);
    close(report_pipe[1]);
    child_result result;
    result.error_output = detail::read_all(error_pipe[0]);
    result.report = detail::read_all(report_pipe[0]);
    close(error_pipe[0]);
    close(report_pipe[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
    return result;
}

}  // namespace test_support
