"""CPU used by DOSBox while POINTSMV.COM waits: DOSBox under a private Xvfb,
the program's editor up, the pointer at rest on the screen's background,
then utime + stime of the DOSBox process over 5 seconds (clock ticks of
1/100 s; a whole core would be 500). It measures and prints; it never judges.

    python3 bench/dos_idle.py build/dos/POINTSMV.COM [--runs 3] [--seconds 5]

Each run is given at DOSBox's cycles=auto and cycles=max; beside them DOSBox
waiting in its own PAUSE command, as the floor of what DOSBox costs while a
DOS program waits."""

import argparse
import os
import shutil
import statistics
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "dos"))
from dosbox import DosBox  # noqa: E402
from dos_test import DosEditor  # noqa: E402
from xsession import XServer  # noqa: E402


def idle_ticks(box, seconds):
    time.sleep(1.0)
    before = box.cpu_ticks()
    time.sleep(seconds)
    return box.cpu_ticks() - before


def program_run(server, com, cycles, seconds):
    editor = DosEditor(server, com, [], 0, cycles=cycles)
    try:
        editor.park()
        return idle_ticks(editor.program, seconds)
    finally:
        editor.close()


def pause_run(server, cycles, seconds):
    work = tempfile.mkdtemp(prefix="pointsmith_bench_")
    try:
        with DosBox(server, work, "PAUSE", cycles=cycles) as box:
            time.sleep(1.0)
            return idle_ticks(box, seconds)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("com")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--seconds", type=float, default=5.0)
    args = parser.parse_args()
    with XServer(1280, 1024) as server:
        for cycles in ("auto", "max"):
            program = [program_run(server, args.com, cycles, args.seconds) for _ in range(args.runs)]
            pause = [pause_run(server, cycles, args.seconds) for _ in range(args.runs)]
            print(f"cycles={cycles}: POINTSMV.COM waiting {statistics.median(program)} ticks in "
                  f"{args.seconds:g} s (runs {program}); DOSBox in PAUSE {statistics.median(pause)} "
                  f"(runs {pause})")


if __name__ == "__main__":
    main()
