// Helpers shared by the toolkit and app tests: the screen as text rows, a
// fresh graphics screen, freeing the toolkit's records, and running a fatal
// path in a child process.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "machine/graphics.h"
#include "machine/memory.h"
#include "toolkit/control.h"
#include "toolkit/window.h"
#include "video.h"

namespace test_support {

// "メモリの確保ができませんでした。\n" in Shift-JIS: what a failed control
// allocation writes to standard error.
inline constexpr const char* OUT_OF_MEMORY_MESSAGE =
    "\x83\x81\x83\x82\x83\x8a\x82\xcc\x8a\x6d\x95\xdb\x82\xaa\x82\xc5\x82\xab\x82\xdc"
    "\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd\x81\x42\n";

inline char colour_digit(int colour) { return colour < 0 ? '-' : "0123456789abcdef"[colour & 15]; }

// The pixels from (left, top) to (right, bottom) inclusive, one row of hex
// digits per screen row, rows joined by line feeds so a failure reads as a
// diff.
inline std::string screen_rows(int left, int top, int right, int bottom) {
    std::string text;
    for (int y = top; y <= bottom; ++y) {
        for (int x = left; x <= right; ++x) text += colour_digit(video_pixel(x, y));
        text += '\n';
    }
    return text;
}

inline std::string rows(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + '\n';
    return text;
}

inline std::string repeat(char c, int n) { return std::string(static_cast<std::size_t>(n), c); }

inline void fill_screen(int colour) {
    set_fill_style(FILL_SOLID, colour);
    bar(0, 0, 639, 479);
}

// A background in which neighbouring pixels differ, so that a band put back
// one pixel off shows.
inline void paint_pattern() {
    for (int y = 0; y < video().height; ++y)
        for (int x = 0; x < video().width; ++x) video_plot(x, y, (x * 3 + y * 5) % 16);
}

inline std::vector<int> snapshot() {
    std::vector<int> pixels;
    for (int y = 0; y < video().height; ++y)
        for (int x = 0; x < video().width; ++x) pixels.push_back(video_pixel(x, y));
    return pixels;
}

// Pixels of the rectangle that differ between two snapshots, described.
inline std::string differences(const std::vector<int>& before, const std::vector<int>& after,
                               int left, int top, int right, int bottom) {
    std::string text;
    int count = 0;
    const int width = video().width;
    for (int y = top; y <= bottom; ++y) {
        for (int x = left; x <= right; ++x) {
            const auto i = static_cast<std::size_t>(y * width + x);
            if (before[i] == after[i]) continue;
            if (++count <= 8)
                text += "(" + std::to_string(x) + "," + std::to_string(y) + ") " +
                        std::to_string(before[i]) + "->" + std::to_string(after[i]) + " ";
        }
    }
    if (count > 8) text += "... " + std::to_string(count) + " pixels in all";
    return text;
}

// Frees the records that the toolkit took from the heap, so that the leak
// checker sees none behind a test.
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
    if (last_dialog != nullptr) free_window(last_dialog);
    last_dialog = nullptr;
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
