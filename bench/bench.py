"""Measures a deliverable side by side with the X11 bitmap editor (Debian's
x11-apps, `bitmap -size 16x16 FILE`) on one private Xvfb in one run, and
prints the figures with the ratios. It measures; it never judges.

    python3 bench/bench.py [--build build] [--program build/pointsmithv]
        [--peer bitmap] [--runs 15] [--clicks 60] [--drags 7] [--screen 1280x1024]

Every figure is taken the same way for both programs, from outside:

- exec -> first frame with content: an X client (xprobe) records every
  damaged rectangle of the root window with its pixels from just before the
  exec; replayed afterwards, the first frame is the moment the screen first
  looked as it did once the program had settled (1.5 s), so a black or a
  partial frame does not count. Median over --runs starts.
- peak memory: VmHWM of the program, 1 s after start-up and again after
  20 s of XTest motion over its grid every 1 ms.
- CPU: utime + stime in clock ticks over 10 s idle, and over 5 s of XTest
  motion over the grid every 8 ms and every 1 ms.
- press -> frame: XTest press on a cell, until the damage that changes a
  pixel of that cell (read back from the root); --clicks cells, median, p95
  and max.
- fast drag: press on the first cell of a row, one motion event into each of
  the next 15 cells, 0.5 ms apart (16 cells in 8 ms), release; the cells of
  the row whose pixels changed. Median over --drags rows.

Also runs the Google Benchmark cases (build/bench/editor_bench, and
build/bench/window_bench on the same Xvfb) and prints their lines."""

import argparse
import datetime
import os
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
from xsession import XServer  # noqa: E402

SETTLE = 0.5  # the X server's rest between runs


class Geometry:
    """Where a program's grid cells are on the root window: the point to
    press (clear of where our software pointer would cover the probe) and
    the pixel that shows the cell's state."""

    def __init__(self, kind, left, top):
        self.kind, self.left, self.top = kind, left, top

    def press_point(self, c, r):
        if self.kind == "pointsmith":  # screen pixels at scale 2
            return self.left + 2 * (313 + 11 * c) + 1, self.top + 2 * (135 + 11 * r) + 1
        return self.left + 148 + 16 * c + 10, self.top + 178 + 16 * r + 10

    def probe(self, c, r):
        if self.kind == "pointsmith":
            return self.left + 2 * (305 + 11 * c), self.top + 2 * (127 + 11 * r)
        return self.left + 148 + 16 * c + 5, self.top + 178 + 16 * r + 5

    def drag_pitch(self):
        return 22 if self.kind == "pointsmith" else 16


def proc_status(pid, key):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith(key + ":"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


class Subject:
    def __init__(self, name, argv, kind, workdir):
        self.name, self.argv, self.kind, self.workdir = name, argv, kind, workdir

    def start(self, server):
        return subprocess.Popen(self.argv, env=server.env(), cwd=self.workdir, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)

    def window(self, server, proc):
        """(left, top) of the program's top-level window."""
        title = "^pointsmith" if self.kind == "pointsmith" else "^bitmap"
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            found = server.xdotool("search", "--onlyvisible", "--pid", proc.pid, "--name", title, check=False).split()
            if not found:
                found = server.xdotool("search", "--onlyvisible", "--name", title, check=False).split()
            if found:
                values = {}
                for line in server.xdotool("getwindowgeometry", "--shell", found[0]).splitlines():
                    key, _, value = line.partition("=")
                    values[key] = value
                return int(values["X"]), int(values["Y"])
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


def xprobe(server, tool, *args, timeout=60):
    result = subprocess.run([tool, *map(str, args)], env=server.env(), capture_output=True, text=True,
                            timeout=timeout)
    if result.returncode != 0:
        raise RuntimeError(f"xprobe {args[0]}: {result.stderr.strip()}")
    return result.stdout.split("\n")


def first_frame_ms(server, tool, subject):
    time.sleep(SETTLE)
    watcher = subprocess.Popen([tool, "first-frame", "1.5"], env=server.env(), stdout=subprocess.PIPE, text=True)
    if watcher.stdout.readline().strip() != "ready":
        raise RuntimeError("xprobe did not start")
    started = time.monotonic_ns()
    proc = subject.start(server)
    out = watcher.stdout.read().split()
    watcher.wait()
    stop(proc)
    if len(out) < 2 or out[1] == "none":
        return None
    return (int(out[1]) - started) / 1e6


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(p / 100 * (len(ordered) - 1))))]


def measure(server, tool, subject, args):
    results = {}
    frames = [f for f in (first_frame_ms(server, tool, subject) for _ in range(args.runs)) if f is not None]
    results["first_frame_ms"] = statistics.median(frames) if frames else None
    results["first_frame_min_ms"] = min(frames) if frames else None
    results["first_frame_max_ms"] = max(frames) if frames else None

    time.sleep(SETTLE)
    proc = subject.start(server)
    try:
        left, top = subject.window(server, proc)
        geometry = Geometry(subject.kind, left, top)
        time.sleep(1.0)
        results["peak_settled_kb"] = proc_status(proc.pid, "VmHWM")

        before = cpu_ticks(proc.pid)
        time.sleep(10)
        results["idle_ticks"] = cpu_ticks(proc.pid) - before

        # Motion over the grid, corner to corner, no button.
        x0, y0 = geometry.probe(0, 0)
        x1, y1 = geometry.probe(15, 15)
        for period_us, key in ((8000, "motion_8ms_ticks"), (1000, "motion_1ms_ticks")):
            before = cpu_ticks(proc.pid)
            xprobe(server, tool, "motion", x0, y0, x1, y1, period_us, 5)
            time.sleep(0.2)
            results[key] = cpu_ticks(proc.pid) - before
        before_kb = proc_status(proc.pid, "VmHWM")
        xprobe(server, tool, "motion", x0, y0, x1, y1, 1000, 20)
        time.sleep(0.5)
        results["peak_after_motion_kb"] = proc_status(proc.pid, "VmHWM")
        results["motion_growth_kb"] = results["peak_after_motion_kb"] - before_kb

        # Press -> frame on distinct cells of rows 0 to 3 and 12 to 15.
        cells = [(c, r) for r in (0, 1, 2, 3, 12, 13, 14, 15) for c in range(16)][:args.clicks]
        click_args = []
        for c, r in cells:
            click_args += [*geometry.press_point(c, r), *geometry.probe(c, r)]
        lines = [line for line in xprobe(server, tool, "clicks", *click_args, timeout=300) if line]
        latencies = [int(line) / 1e6 for line in lines if line != "timeout"]
        results["click_timeouts"] = sum(1 for line in lines if line == "timeout")
        if latencies:
            results["click_ms"] = (statistics.median(latencies), percentile(latencies, 95), max(latencies))

        # Fast drags along rows 5 to 11.
        painted = []
        for r in range(5, 5 + args.drags):
            probes = [geometry.probe(c, r) for c in range(16)]
            flat = [v for p in probes for v in p]
            before_px = [line for line in xprobe(server, tool, "pixels", *flat) if line]
            x, y = geometry.press_point(0, r)
            xprobe(server, tool, "drag", x, y, geometry.drag_pitch(), 16, 500)
            time.sleep(0.4)
            after_px = [line for line in xprobe(server, tool, "pixels", *flat) if line]
            painted.append(sum(1 for b, a in zip(before_px, after_px) if a != b))
        results["drag_painted"] = (statistics.median(painted), min(painted), max(painted))
    finally:
        stop(proc)
    return results


def google_benchmarks(server, build):
    lines = []
    for name, env in (("editor_bench", None), ("window_bench", server.env())):
        path = os.path.join(build, "bench", name)
        if not os.path.exists(path):
            lines.append(f"{name}: not built")
            continue
        result = subprocess.run([path, "--benchmark_min_time=0.5"], env=env, capture_output=True, text=True,
                                timeout=300)
        lines += [line for line in result.stdout.splitlines() if line.startswith("BM_")]
    return lines


def ratio(a, b):
    if a is None or b is None:
        return "-"
    if b == 0:
        return "=" if a == 0 else "inf"
    return f"{a / b:.2f} x"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(HERE, "..", "build"))
    parser.add_argument("--program")
    parser.add_argument("--peer", default="bitmap")
    parser.add_argument("--runs", type=int, default=15)
    parser.add_argument("--clicks", type=int, default=60)
    parser.add_argument("--drags", type=int, default=7)
    parser.add_argument("--screen", default="1280x1024")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    program = os.path.abspath(args.program or os.path.join(build, "pointsmithv"))
    tool = os.path.join(build, "bench", "xprobe")
    width, height = map(int, args.screen.split("x"))

    with tempfile.TemporaryDirectory() as tmp, XServer(width, height) as server:
        ours = Subject(os.path.basename(program), [program], "pointsmith", tmp)
        peer = Subject("bitmap", [args.peer, "-size", "16x16", os.path.join(tmp, "peer.xbm")], "bitmap", tmp)
        figures = {s.name: measure(server, tool, s, args) for s in (ours, peer)}
        bench_lines = google_benchmarks(server, build)

    a, b = figures[ours.name], figures[peer.name]
    tick = os.sysconf("SC_CLK_TCK")
    print(f"{datetime.datetime.now(datetime.timezone.utc):%Y-%m-%d %H:%M} UTC, Xvfb {args.screen}, "
          f"{args.runs} starts, {args.clicks} clicks, {args.drags} drags each; CPU in ticks of 1/{tick} s")
    rows = [
        ("exec -> first frame with content (median)", "first_frame_ms", "{:.1f} ms"),
        ("exec -> first frame, fastest start", "first_frame_min_ms", "{:.1f} ms"),
        ("exec -> first frame, slowest start", "first_frame_max_ms", "{:.1f} ms"),
        ("peak memory 1 s after start-up", "peak_settled_kb", "{:.0f} KB"),
        ("peak memory after 20 s more of motion (1 ms)", "peak_after_motion_kb", "{:.0f} KB"),
        ("growth over those 20 s", "motion_growth_kb", "{:.0f} KB"),
        ("CPU, 10 s idle", "idle_ticks", "{:.0f}"),
        ("CPU, 5 s of motion every 8 ms", "motion_8ms_ticks", "{:.0f}"),
        ("CPU, 5 s of motion every 1 ms", "motion_1ms_ticks", "{:.0f}"),
    ]
    print(f"{'':48} {ours.name:>14} {peer.name:>14}   ratio")
    for label, key, fmt in rows:
        va, vb = a.get(key), b.get(key)
        print(f"{label:48} {fmt.format(va) if va is not None else '-':>14} "
              f"{fmt.format(vb) if vb is not None else '-':>14}   {ratio(va, vb)}")
    for label, index in (("press -> frame, median", 0), ("press -> frame, p95", 1), ("press -> frame, max", 2)):
        va = a["click_ms"][index] if "click_ms" in a else None
        vb = b["click_ms"][index] if "click_ms" in b else None
        print(f"{label:48} {f'{va:.2f} ms' if va is not None else '-':>14} "
              f"{f'{vb:.2f} ms' if vb is not None else '-':>14}   {ratio(va, vb)}")
    print(f"{'press -> frame, clicks without a frame in 1 s':48} {a['click_timeouts']:>14} {b['click_timeouts']:>14}")
    da, db = a["drag_painted"], b["drag_painted"]
    print(f"{'16 cells dragged across in 8 ms, cells painted':48} {f'{da[0]} ({da[1]}-{da[2]})':>14} "
          f"{f'{db[0]} ({db[1]}-{db[2]})':>14}")
    print("Google Benchmark (time, CPU, iterations):")
    for line in bench_lines:
        print("  " + " ".join(line.split()))


if __name__ == "__main__":
    main()
