"""Times a built deliverable in its real window on a private Xvfb: exec to
first frame, peak resident memory, and CPU ticks used while idle. It measures
and prints; it never judges.

    python3 bench/bench.py build/pointsmithv [build/pointsmith98 ...]
        [--runs 20] [--idle-seconds 10] [--screen 1280x1024]

Give /usr/bin/bitmap (Debian's x11-apps) as one more program to measure the
X11 bitmap editor beside ours, the same way (its first window map counts as
its first frame).

First frame: a small preloaded library notes when the first
SDL_UpdateWindowSurface has returned (the image is then at the X server);
the time is counted from just before the exec. Peak memory is the program's
VmHWM, read just before the run is ended with SIGTERM (the program's own Esc
path); ru_maxrss would count the forking Python's pages too. Idle: after the
first frame and a second's rest, utime + stime over --idle-seconds."""

import argparse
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


def build_shim(directory):
    shim = os.path.join(directory, "first_frame_shim.so")
    subprocess.run(["g++", "-std=c++20", "-O2", "-shared", "-fPIC", os.path.join(HERE, "first_frame_shim.cpp"),
                    "-o", shim, "-ldl"], check=True)
    return shim


def read_with_deadline(fd, seconds):
    import select
    ready, _, _ = select.select([fd], [], [], seconds)
    return os.read(fd, 64) if ready else b""


# The X server takes a while to settle after a client has gone, and answers
# the next connection slowly meanwhile: each run starts against a quiet server.
SETTLE_SECONDS = 0.5


def one_run(server, program, shim, workdir, idle_seconds=0):
    time.sleep(SETTLE_SECONDS)
    read_fd, write_fd = os.pipe()
    env = server.env()
    env.update(POINTSMITH_BENCH_FD=str(write_fd), LD_PRELOAD=shim)
    started = time.monotonic_ns()
    proc = subprocess.Popen([program], env=env, cwd=workdir, pass_fds=(write_fd,), stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE)
    os.close(write_fd)
    line = read_with_deadline(read_fd, 10.0)
    os.close(read_fd)
    first_frame_ms = (int(line) - started) / 1e6 if line.strip() else None
    idle_ticks = None
    if first_frame_ms is not None and idle_seconds > 0:
        time.sleep(1.0)
        before = cpu_ticks(proc.pid)
        time.sleep(idle_seconds)
        idle_ticks = cpu_ticks(proc.pid) - before
    peak_kb = peak_resident_kb(proc.pid)
    proc.send_signal(signal.SIGTERM)
    try:
        _, status, usage = os.wait4(proc.pid, 0)
    except ChildProcessError:
        return first_frame_ms, peak_kb, idle_ticks, None
    proc.returncode = os.waitstatus_to_exitcode(status)
    return first_frame_ms, peak_kb, idle_ticks, proc.returncode


def peak_resident_kb(pid):
    """The high-water mark of the program's resident memory since its exec."""
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("programs", nargs="+")
    parser.add_argument("--runs", type=int, default=20)
    parser.add_argument("--idle-seconds", type=float, default=10.0)
    parser.add_argument("--screen", default="1280x1024")
    args = parser.parse_args()
    width, height = map(int, args.screen.split("x"))

    with tempfile.TemporaryDirectory() as tmp, XServer(width, height) as server:
        shim = build_shim(tmp)
        print(f"screen {args.screen}, {args.runs} runs each, ticks of {os.sysconf('SC_CLK_TCK')} Hz")
        for program in args.programs:
            name = os.path.basename(program)
            frames, peaks = [], []
            for _ in range(args.runs):
                frame_ms, peak_kb, _, _ = one_run(server, os.path.abspath(program), shim, tmp)
                if frame_ms is not None:
                    frames.append(frame_ms)
                if peak_kb is not None:
                    peaks.append(peak_kb)
            _, _, ticks, status = one_run(server, os.path.abspath(program), shim, tmp, args.idle_seconds)
            if frames:
                print(f"{name}: exec to first frame median {statistics.median(frames):.1f} ms "
                      f"(min {min(frames):.1f}, max {max(frames):.1f}, {len(frames)} runs)")
            else:
                print(f"{name}: no frame seen")
            if peaks:
                print(f"{name}: peak RSS max {max(peaks) / 1024:.1f} MB (median {statistics.median(peaks) / 1024:.1f} MB)")
            print(f"{name}: CPU while idle for {args.idle_seconds:g} s: {ticks} ticks (utime+stime); "
                  f"exit status after SIGTERM {status}")


if __name__ == "__main__":
    main()
