"""Measures a deliverable side by side with the X11 bitmap editor (Debian's
x11-apps, `bitmap -size 16x16 FILE`) and a floor program (bench/xfloor: the
least an Xlib program does for the same window) on private Xvfb servers in
one run, and prints one table of medians with their ranges and the ratio to
bitmap. It measures; it never judges.

    python3 bench/bench.py [--build build] [--program build/pointsmithv]
        [--peer bitmap] [--scales 1,2,4] [--starts 10] [--sessions 3]
        [--clicks 45] [--drags 7] [--idle 3] [--motion 3] [--no-floor] [--no-google]

The programs are alternated start by start and session by session (the one
that goes first changes every time), so that a change of the machine's load
falls on all of them. Each window scale has its own Xvfb, sized so that the
program picks that scale: 1024x768 (1), 1280x1024 (2), 2600x1960 (4); the
three run together, and the starts go round the scales too.

Every figure is taken the same way for both programs, from outside:

- exec -> first frame with content: an X client (xprobe) reads back the
  pixels of the root window's damage from just before the exec (the
  reports that queued up during one read are read together), and takes
  the moment of each report on a second connection that does nothing
  else; replayed afterwards, the first frame is the moment the screen first
  looked as it did once the program had settled (1.5 s), so a black or a
  partial frame does not count. --starts per program at every scale; the
  fastest start is shown beside the median, and at every scale after the
  first both as ratios to the first scale's. (Until 2026-12-20 the probe
  read every report back before it took the next one's moment: a program
  that draws in many small pieces, as bitmap does with some 1,250, was
  timed at up to ten times its real start-up.)
- VmHWM (peak resident memory) 1 s after start-up, in every session at
  every scale; at the full scale (--full-scale, 2) also after the motion.
- CPU (at the full scale only): the time the process ran, summed over its
  threads from /proc/PID/task/*/schedstat (nanoseconds), over --idle
  seconds at rest and over --motion seconds of XTest motion over the grid
  every 8 ms and every 1 ms; per motion event, the CPU divided by the
  events sent.
- press -> frame: an XTest press on a cell, until the damage that changes a
  pixel of that cell (read back from the root); once after the pointer
  rested 150 ms on the cell, once 2 ms after the move onto the cell
  (--clicks of each kind per program, spread over the sessions, each on a
  cell of its own).
- fast drag: press on the first cell of a row, one motion event into each of
  the next 15 cells, 0.5 ms apart (16 cells in 8 ms), release; the cells of
  the row whose pixels changed. --drags rows per program.

Also runs the Google Benchmark cases (build/bench/editor_bench, and
build/bench/window_bench on an Xvfb) unless --no-google, and prints their
lines."""

import argparse
import contextlib
import datetime
import glob
import os
import platform
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
from xsession import XServer  # noqa: E402
from window_test import layout  # noqa: E402

SETTLE = 0.5  # the X server's rest between runs
SCREENS = {1: (1024, 768), 2: (1280, 1024), 4: (2600, 1960)}


class Geometry:
    """Where a program's grid cells are on the root window: the point to
    press (clear of where our software pointer would cover the probe) and
    the pixel that shows the cell's state."""

    def __init__(self, kind, left, top, width, height):
        self.kind = kind
        if kind == "pointsmith":
            self.scale, dx, dy = layout(width, height, 640, 480)
            self.left, self.top = left + dx, top + dy
        else:
            self.scale, self.left, self.top = 1, left, top

    def press_point(self, c, r):
        if self.kind == "pointsmith":  # the cell's last interior pixel
            s = self.scale
            return self.left + s * (313 + 11 * c) + s // 2, self.top + s * (135 + 11 * r) + s // 2
        return self.left + 148 + 16 * c + 10, self.top + 178 + 16 * r + 10

    def probe(self, c, r):
        if self.kind == "pointsmith":  # the cell's first interior pixel
            return self.left + self.scale * (305 + 11 * c), self.top + self.scale * (127 + 11 * r)
        return self.left + 148 + 16 * c + 5, self.top + 178 + 16 * r + 5

    def drag_pitch(self):
        return 11 * self.scale if self.kind == "pointsmith" else 16


def rotated(items, i):
    """items begun at item i (modulo their number): the one that goes first
    changes from round to round."""
    k = i % len(items)
    return items[k:] + items[:k]


def proc_status(pid, key):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith(key + ":"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


def cpu_ns(pid):
    """Nanoseconds the process's threads have run (threads that ended are not counted)."""
    total = 0
    for path in glob.glob(f"/proc/{pid}/task/*/schedstat"):
        try:
            with open(path) as f:
                total += int(f.read().split()[0])
        except (OSError, ValueError, IndexError):
            pass
    return total


class Subject:
    def __init__(self, name, argv, kind, workdir):
        self.name, self.argv, self.kind, self.workdir = name, argv, kind, workdir

    def start(self, server):
        return subprocess.Popen(self.argv, env=server.env(), cwd=self.workdir, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)

    def geometry(self, server, proc):
        """Where the cells of the program's top-level window are."""
        title = "^" + os.path.basename(self.argv[0])
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            found = server.xdotool("search", "--onlyvisible", "--pid", proc.pid, "--name", title, check=False).split()
            if not found:
                found = server.xdotool("search", "--onlyvisible", "--name", title, check=False).split()
            if found:
                return Geometry(self.kind, *server.geometry(found[0]))
            time.sleep(0.05)
        raise RuntimeError(f"{self.name}: no window")


def stop(proc):
    if proc.poll() is None:
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(3)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


def xprobe(server, tool, *args, timeout=120):
    result = subprocess.run([tool, *map(str, args)], env=server.env(), capture_output=True, text=True,
                            timeout=timeout)
    if result.returncode != 0:
        raise RuntimeError(f"xprobe {args[0]}: {result.stderr.strip()}")
    return [line for line in result.stdout.split("\n") if line]


def watched_start(server, watcher_argv, subject):
    """Starts a watcher that prints "ready" and then one line about the
    screen, then the subject; the watcher's words and the moment of the
    exec (CLOCK_MONOTONIC nanoseconds)."""
    time.sleep(SETTLE)
    watcher = subprocess.Popen(watcher_argv, env=server.env(), stdout=subprocess.PIPE, text=True)
    if watcher.stdout.readline().strip() != "ready":
        raise RuntimeError(f"{os.path.basename(watcher_argv[0])} did not start")
    started = time.monotonic_ns()
    proc = subject.start(server)
    out = watcher.stdout.read().split()
    watcher.wait()
    stop(proc)
    return out, started


def first_frame_ms(server, tool, subject):
    out, started = watched_start(server, [tool, "first-frame", "1.5"], subject)
    if len(out) < 2 or out[1] == "none":
        return None
    return (int(out[1]) - started) / 1e6


def clicks(server, tool, geometry, cells, rest_us):
    """press -> frame in ms for each cell, and the presses without a frame in 1 s."""
    flat = [rest_us, *geometry.press_point(15, 7)]  # clear of the probes of rows 0-3 and 12-15
    for c, r in cells:
        flat += [*geometry.press_point(c, r), *geometry.probe(c, r)]
    lines = xprobe(server, tool, "clicks", *flat, timeout=300)
    return [int(line) / 1e6 for line in lines if line != "timeout"], sum(1 for line in lines if line == "timeout")


def session(server, tool, subject, args, full, index):
    """One start of the program and what is measured on it."""
    out = {}
    time.sleep(SETTLE)
    proc = subject.start(server)
    try:
        geometry = subject.geometry(server, proc)
        time.sleep(1.0)
        out["hwm_kb"] = proc_status(proc.pid, "VmHWM")
        if not full:
            return out

        before = cpu_ns(proc.pid)
        time.sleep(args.idle)
        out["idle_ms_per_s"] = (cpu_ns(proc.pid) - before) / 1e6 / args.idle

        # Motion over the grid, corner to corner, no button.
        x0, y0 = geometry.probe(0, 0)
        x1, y1 = geometry.probe(15, 15)
        for period_us, key in ((8000, "motion_8ms_us"), (1000, "motion_1ms_us")):
            before = cpu_ns(proc.pid)
            events = int(xprobe(server, tool, "motion", x0, y0, x1, y1, period_us, args.motion)[-1])
            time.sleep(0.2)
            out[key] = (cpu_ns(proc.pid) - before) / 1e3 / max(1, events)
        out["hwm_motion_kb"] = proc_status(proc.pid, "VmHWM")

        # Clicks on distinct cells (bitmap's first button sets a cell, it
        # does not toggle it), this session's share of them: after a rest on
        # rows 0 to 3, right after a move on rows 12 to 15.
        for rows, rest_us, key in (((0, 1, 2, 3), 150000, "click_rest"), ((12, 13, 14, 15), 2000, "click_moved")):
            cells = [(c, r) for r in rows for c in range(16)]
            share = cells[index * args.clicks // args.sessions:(index + 1) * args.clicks // args.sessions]
            out[key], out[key + "_timeouts"] = clicks(server, tool, geometry, share, rest_us)

        # Fast drags along rows 5 to 11, this session's share.
        painted = []
        rows = list(range(5, 5 + args.drags))[index * args.drags // args.sessions:
                                               (index + 1) * args.drags // args.sessions]
        for r in rows:
            flat = [v for c in range(16) for v in geometry.probe(c, r)]
            before_px = xprobe(server, tool, "pixels", *flat)
            x, y = geometry.press_point(0, r)
            xprobe(server, tool, "drag", x, y, geometry.drag_pitch(), 16, 500)
            time.sleep(0.4)
            after_px = xprobe(server, tool, "pixels", *flat)
            painted.append(sum(1 for b, a in zip(before_px, after_px) if a != b))
        out["drag_painted"] = painted
    finally:
        stop(proc)
    return out


def google_benchmarks(build):
    lines = []
    with XServer(1280, 1024) as server:
        for name, env in (("editor_bench", None), ("window_bench", server.env())):
            path = os.path.join(build, "bench", name)
            if not os.path.exists(path):
                lines.append(f"{name}: not built")
                continue
            result = subprocess.run([path, "--benchmark_min_time=0.5"], env=env, capture_output=True, text=True,
                                    timeout=300)
            lines += [line for line in result.stdout.splitlines() if line.startswith("BM_")]
    return lines


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(p / 100 * (len(ordered) - 1))))]


def spread(values, fmt):
    values = [v for v in values if v is not None]
    if not values:
        return "-"
    return f"{fmt.format(statistics.median(values))} ({fmt.format(min(values))}-{fmt.format(max(values))})"


def ratio(a, b):
    a = [v for v in a if v is not None]
    b = [v for v in b if v is not None]
    if not a or not b:
        return "-"
    ma, mb = statistics.median(a), statistics.median(b)
    if mb == 0:
        return "=" if ma == 0 else "inf"
    return f"{ma / mb:.2f} x"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(HERE, "..", "build"))
    parser.add_argument("--program")
    parser.add_argument("--peer", default="bitmap")
    parser.add_argument("--scales", default="1,2,4", help="window scales, comma-separated (of 1, 2, 4)")
    parser.add_argument("--full-scale", type=int, default=2, help="the scale of the CPU, click and drag figures")
    parser.add_argument("--starts", type=int, default=10, help="starts per program at each scale")
    parser.add_argument("--sessions", type=int, default=3, help="sessions per program at each scale (>= 3)")
    parser.add_argument("--clicks", type=int, default=45, help="clicks of each kind per program (at most 64)")
    parser.add_argument("--drags", type=int, default=7, help="fast drags per program (rows 5 to 11)")
    parser.add_argument("--idle", type=float, default=3.0, help="seconds of rest for the idle CPU")
    parser.add_argument("--motion", type=float, default=3.0, help="seconds of motion at each rate")
    parser.add_argument("--no-floor", action="store_true", help="leave out the floor program, bench/xfloor")
    parser.add_argument("--no-google", action="store_true", help="leave out the Google Benchmark cases")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    program = os.path.abspath(args.program or os.path.join(build, "pointsmithv"))
    tool = os.path.join(build, "bench", "xprobe")
    scales = [int(s) for s in args.scales.split(",")]
    args.clicks = min(args.clicks, 64)
    args.drags = min(args.drags, 7)

    began = datetime.datetime.now(datetime.timezone.utc)
    with tempfile.TemporaryDirectory() as tmp:
        ours = Subject(os.path.basename(program), [program], "pointsmith", tmp)
        peer = Subject(os.path.basename(args.peer), [args.peer, "-size", "16x16", os.path.join(tmp, "peer.xbm")],
                       "bitmap", tmp)
        subjects = [ours, peer]
        if not args.no_floor:
            subjects.append(Subject("xfloor", [os.path.join(build, "bench", "xfloor")], "pointsmith", tmp))
        figures = {scale: {s.name: {} for s in subjects} for scale in scales}
        with contextlib.ExitStack() as servers_up:
            servers = {scale: servers_up.enter_context(XServer(*SCREENS[scale])) for scale in scales}
            # The starts go round the scales as well as the programs, so
            # that a change of the machine's speed falls on every scale.
            for i in range(args.starts):
                for scale in rotated(scales, i):
                    for s in rotated(subjects, i):
                        figures[scale][s.name].setdefault("first_frame", []).append(
                            first_frame_ms(servers[scale], tool, s))
            for scale in scales:
                full = scale == args.full_scale
                got = figures[scale]
                for i in range(args.sessions):
                    for s in rotated(subjects, i):
                        for key, value in session(servers[scale], tool, s, args, full, i).items():
                            if isinstance(value, list):
                                got[s.name].setdefault(key, []).extend(value)
                            elif key.endswith("_timeouts"):
                                got[s.name][key] = got[s.name].get(key, 0) + value
                            else:
                                got[s.name].setdefault(key, []).append(value)
    bench_lines = [] if args.no_google else google_benchmarks(build)
    ended = datetime.datetime.now(datetime.timezone.utc)

    print(f"{began:%Y-%m-%d %H:%M}-{ended:%H:%M} UTC, {platform.node()}, {os.cpu_count()} CPUs, load "
          f"{os.getloadavg()[0]:.1f}; {args.starts} starts and {args.sessions} sessions per program and scale, "
          f"alternated; {args.clicks} clicks of each kind, {args.drags} drags; medians (min-max)")
    names = [s.name for s in subjects]
    print(f"{'':50}" + "".join(f"{n:>24}" for n in names) + f"  {names[0]} / {names[1]}")

    def values(scale, name, key):
        return [v for v in figures[scale][name].get(key, []) if v is not None]

    def line(label, cells, tail=""):
        print(f"{label:50}" + "".join(f"{c:>24}" for c in cells) + (f"  {tail}" if tail else ""))

    def row(label, key, fmt, scale, transform=lambda v: v):
        got = [transform(values(scale, n, key)) for n in names]
        line(label, [spread(v, fmt) for v in got], ratio(got[0], got[1]))

    def single(label, key, scale, show):
        line(label, [show(v) if v else "-" for v in (values(scale, n, key) for n in names)])

    def scale_ratio(here, base):
        if not here or not base:
            return "-"
        return f"{statistics.median(here) / statistics.median(base):.2f} / {min(here) / min(base):.2f} x"

    def count(label, scale, how):
        line(label, [str(how(figures[scale][n])) for n in names])

    for scale in scales:
        width, height = SCREENS[scale]
        print(f"scale {scale} (Xvfb {width}x{height})")
        row("  exec -> first frame with content, ms", "first_frame", "{:.1f}", scale)
        single("  exec -> first frame, fastest start", "first_frame", scale, lambda v: f"{min(v):.1f} ms")
        if scale != scales[0]:
            line(f"  first frame / scale {scales[0]}'s (medians, fastest)",
                 [scale_ratio(values(scale, n, "first_frame"), values(scales[0], n, "first_frame")) for n in names])
        count("  starts without a complete frame in 1.5 s", scale,
              lambda f: sum(1 for v in f.get("first_frame", []) if v is None))
        row("  VmHWM 1 s after start-up, MB", "hwm_kb", "{:.1f}", scale, lambda v: [x / 1024 for x in v])
        if scale != args.full_scale:
            continue
        row("  VmHWM after the motion, MB", "hwm_motion_kb", "{:.1f}", scale, lambda v: [x / 1024 for x in v])
        row("  CPU at rest, ms per s", "idle_ms_per_s", "{:.2f}", scale)
        row("  CPU per motion event, motion every 8 ms, us", "motion_8ms_us", "{:.1f}", scale)
        row("  CPU per motion event, motion every 1 ms, us", "motion_1ms_us", "{:.1f}", scale)
        for key, what in (("click_rest", "after a 150 ms rest"), ("click_moved", "2 ms after a move")):
            row(f"  press -> frame {what}, ms", key, "{:.2f}", scale)
            single("    p95 / max", key, scale, lambda v: f"{percentile(v, 95):.2f} / {max(v):.2f} ms")
            count("    presses without a frame in 1 s", scale, lambda f, k=key: f.get(k + "_timeouts", 0))
        row("  16 cells dragged across in 8 ms, cells painted", "drag_painted", "{:.0f}", scale)
    if bench_lines:
        print("Google Benchmark (time, CPU, iterations):")
        for text in bench_lines:
            print("  " + " ".join(text.split()))

    # A figure that no start or session gave is said, and the exit status
    # is 1: the table is incomplete, whatever the figures are.
    wanted = ["first_frame", "hwm_kb"]
    full_keys = ["hwm_motion_kb", "idle_ms_per_s", "motion_8ms_us", "motion_1ms_us", "click_rest", "click_moved",
                 "drag_painted"]
    missing = []
    for scale in scales:
        for name in names:
            for key in wanted + (full_keys if scale == args.full_scale else []):
                if not [v for v in figures[scale][name].get(key, []) if v is not None]:
                    missing.append(f"scale {scale}, {name}: {key}")
    for m in missing:
        print("not measured:", m)
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
