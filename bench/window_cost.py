"""What the window costs where a user meets it, beside the X11 bitmap editor
(`bitmap -size 16x16 FILE`), the two alternated start by start and run by
run on one private Xvfb per screen size. It measures; it never judges.

    python3 bench/window_cost.py [--build build] [--program build/pointsmithv]
        [--peer bitmap] [--scales 1,2,4] [--starts 15] [--runs 5] [--seconds 3]

- exec -> first frame with content, on screens that give the window scale
  1 (1024x768), 2 (1280x1024) and 4 (2600x1960): frame_watch paints the
  root a colour neither program uses and reads a grid of 12 x 9 pixels
  over the whole screen at every damage of the root from just before the
  exec; the first frame is the first damage after which the grid showed
  what it showed once the program had settled (1.5 s) and kept it. Median,
  with the fastest start, over --starts starts of each.
- CPU per motion event at scale 2: the time the process's threads ran
  (/proc/PID/task/*/schedstat) over --seconds of XTest motion over the grid
  every 1 ms, divided by the events sent; median and range over --runs runs
  of each.
- VmHWM 1 s after start-up at each scale, median over --runs runs."""

import argparse
import datetime
import os
import statistics
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
from bench import Subject, cpu_ns, proc_status, rotated, stop, watched_start, xprobe  # noqa: E402
from xsession import XServer  # noqa: E402

SCREENS = {1: (1024, 768), 2: (1280, 1024), 4: (2600, 1960)}


def first_frame_ms(server, watcher, subject):
    out, started = watched_start(server, [watcher, "1.5", "336699"], subject)
    if not out or out[0] == "none":
        return None
    return (int(out[0]) - started) / 1e6


def motion_run(server, tool, subject, seconds):
    """(µs of CPU per motion event, VmHWM in KB 1 s after start-up)."""
    time.sleep(0.3)
    proc = subject.start(server)
    try:
        geometry = subject.geometry(server, proc)
        time.sleep(1.0)
        peak = proc_status(proc.pid, "VmHWM")
        if seconds <= 0:
            return None, peak
        x0, y0 = geometry.probe(0, 0)
        x1, y1 = geometry.probe(15, 15)
        before = cpu_ns(proc.pid)
        events = int(xprobe(server, tool, "motion", x0, y0, x1, y1, 1000, seconds)[-1])
        time.sleep(0.2)
        return (cpu_ns(proc.pid) - before) / 1e3 / max(events, 1), peak
    finally:
        stop(proc)


def spread(values, fmt):
    if not values:
        return "-"
    return f"{fmt.format(statistics.median(values))} ({fmt.format(min(values))}-{fmt.format(max(values))})"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(HERE, "..", "build"))
    parser.add_argument("--program")
    parser.add_argument("--peer", default="bitmap")
    parser.add_argument("--starts", type=int, default=15)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--seconds", type=float, default=3)
    parser.add_argument("--scales", default="1,2,4")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    program = os.path.abspath(args.program or os.path.join(build, "pointsmithv"))
    tool = os.path.join(build, "bench", "xprobe")
    watcher = os.path.join(build, "bench", "frame_watch")
    rows = []
    missing = []
    with tempfile.TemporaryDirectory() as tmp:
        ours = Subject(os.path.basename(program), [program], "pointsmith", tmp)
        peer = Subject("bitmap", [args.peer, "-size", "16x16", os.path.join(tmp, "peer.xbm")], "bitmap", tmp)
        for scale in map(int, args.scales.split(",")):
            w, h = SCREENS[scale]
            frames = {ours.name: [], peer.name: []}
            cpu = {ours.name: [], peer.name: []}
            peak = {ours.name: [], peer.name: []}
            with XServer(w, h) as server:
                for i in range(args.starts):
                    for s in rotated([ours, peer], i):
                        f = first_frame_ms(server, watcher, s)
                        if f is not None:
                            frames[s.name].append(f)
                for i in range(args.runs):
                    for s in rotated([ours, peer], i):
                        per_event, kb = motion_run(server, tool, s, args.seconds if scale == 2 else 0)
                        if per_event is not None:
                            cpu[s.name].append(per_event)
                        if kb is not None:
                            peak[s.name].append(kb)
            for data in (frames, peak) + ((cpu,) if scale == 2 and args.seconds > 0 else ()):
                for name, values in data.items():
                    if not values:
                        missing.append(f"{name} at scale {scale}")
            for label, data, fmt in ((f"scale {scale}: exec -> first frame, ms", frames, "{:.1f}"),
                                     (f"scale {scale}: VmHWM 1 s after start-up, KB", peak, "{:.0f}"),
                                     (f"scale {scale}: CPU per motion event (1 ms), µs", cpu, "{:.1f}")):
                if data[ours.name]:
                    rows.append((label, spread(data[ours.name], fmt), spread(data[peer.name], fmt),
                                 statistics.median(data[ours.name]) / statistics.median(data[peer.name])
                                 if data[peer.name] and statistics.median(data[peer.name]) else None))
                if label.startswith(f"scale {scale}: exec") and data[ours.name] and data[peer.name]:
                    rows.append((f"scale {scale}: fastest start, ms", f"{min(data[ours.name]):.1f}",
                                 f"{min(data[peer.name]):.1f}", min(data[ours.name]) / min(data[peer.name])))
    print(f"{datetime.datetime.now(datetime.timezone.utc):%Y-%m-%d %H:%M} UTC, {args.starts} starts and "
          f"{args.runs} runs of each, alternated; medians (range)")
    print(f"{'':48} {ours.name:>22} {peer.name:>22}  ratio")
    for label, a, b, r in rows:
        print(f"{label:48} {a:>22} {b:>22}  {f'{r:.2f} x' if r else '-'}")
    if missing:
        sys.exit("figures not taken: " + ", ".join(sorted(set(missing))))


if __name__ == "__main__":
    main()
