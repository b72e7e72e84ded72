"""CPU used by DOSBox while POINTSMV.COM waits: DOSBox under a private Xvfb,
the program's editor up, the pointer at rest on the screen's background,
then utime + stime of the DOSBox process over 5 seconds (clock ticks of
1/100 s; a whole core would be 500). It measures and prints; it never judges.

    python3 bench/dos_idle.py build/dos/POINTSMV.COM [--runs 3] [--seconds 5]

Each run is given at DOSBox's cycles=auto and cycles=max. Beside them, on
the same X server: two tiny programs that set the same graphics mode and
wait for a key, one halting between looks (the floor: what DOSBox itself
costs with a halted processor), one reading the mouse and the keyboard in a
tight loop; and DOSBox waiting in its own PAUSE command."""

import argparse
import os
import shutil
import statistics
import subprocess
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


# The two references: the same graphics mode, then a wait for a key that
# halts between looks (HALT.COM) or reads the mouse and the keyboard in a
# tight loop (POLL.COM).
REFERENCE_SOURCE = """\
    .code16
    .globl _start
_start:
    movw $0x12, %ax
    int $0x10
1:  {wait}
    movb $0x11, %ah
    int $0x16
    jz 1b
    movw $0x4C00, %ax
    int $0x21
"""
REFERENCES = {"HALT.COM": "sti; hlt", "POLL.COM": "movw $3, %ax; int $0x33"}


def build_references(directory):
    source, obj = os.path.join(directory, "reference.S"), os.path.join(directory, "reference.o")
    for name, wait in REFERENCES.items():
        with open(source, "w") as f:
            f.write(REFERENCE_SOURCE.replace("{wait}", wait))
        subprocess.run(["as", "--32", source, "-o", obj], check=True)
        subprocess.run(["ld", "-m", "elf_i386", "-Ttext", "0x100", "--oformat", "binary", "-e", "_start", obj,
                        "-o", os.path.join(directory, name)], check=True)
    os.remove(source)
    os.remove(obj)


def command_run(server, directory, command, cycles, seconds):
    server.xdotool("mousemove", 1279, 1023)
    with DosBox(server, directory, command, cycles=cycles) as box:
        time.sleep(1.0)
        return idle_ticks(box, seconds)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("com")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--seconds", type=float, default=5.0)
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="pointsmith_bench_")
    try:
        build_references(work)
        with XServer(1280, 1024) as server:
            for cycles in ("auto", "max"):
                program, halt, poll, pause = [], [], [], []
                for _ in range(args.runs):
                    program.append(program_run(server, args.com, cycles, args.seconds))
                    halt.append(command_run(server, work, "HALT.COM", cycles, args.seconds))
                    poll.append(command_run(server, work, "POLL.COM", cycles, args.seconds))
                    pause.append(command_run(server, work, "PAUSE", cycles, args.seconds))
                print(f"cycles={cycles}, ticks in {args.seconds:g} s: POINTSMV.COM waiting "
                      f"{statistics.median(program)} (runs {program}); halting only {statistics.median(halt)} "
                      f"(runs {halt}); polling {statistics.median(poll)} (runs {poll}); "
                      f"DOSBox in PAUSE {statistics.median(pause)} (runs {pause})")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
