"""CPU used by DOSBox-X (the WebAssembly build of tests/pc98, in its PC-98
mode) while POINTS98.COM waits: the editor up, the pointer at rest on the
screen's background, then utime + stime of the emulator's process over 5
seconds (clock ticks of 1/100 s; a whole core would be 500). It measures and
prints; it never judges.

    python3 bench/pc98_idle.py build/dos/POINTS98.COM [--runs 5] [--seconds 5]

Beside it, alternated in the same run: a tiny program that waits for a key
halting between looks through the PC-98 keyboard BIOS (the floor: what
DOSBox-X itself costs with a halted processor), and one that reads the
mouse in a tight loop instead. Each at DOSBox-X's cycles=max (the tests'
setting) and cycles=auto."""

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
sys.path.insert(0, os.path.join(HERE, "..", "tests", "pc98"))
from dosboxx import DosBoxX  # noqa: E402
from editor_test import PARK  # noqa: E402
from pc98_test import EmulatedEditor  # noqa: E402


def ticks_of(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def idle_ticks(box, seconds):
    time.sleep(1.0)
    before = ticks_of(box.proc.pid)
    time.sleep(seconds)
    return ticks_of(box.proc.pid) - before


# The references: a wait for a key through INT 18h that halts between looks
# (HALT.COM) or reads the mouse in a tight loop (POLL.COM).
REFERENCE_SOURCE = """\
    .code16
    .globl _start
_start:
1:  {wait}
    movb $0x01, %ah
    int $0x18
    testb %bh, %bh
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


def program_run(com, cycles, seconds):
    editor = EmulatedEditor(com, "POINTS98.COM", [], 0, cycles=cycles)
    try:
        editor.move(*PARK)
        return idle_ticks(editor.program, seconds)
    finally:
        editor.close()


def reference_run(directory, name, cycles, seconds):
    with DosBoxX(name, {name: os.path.join(directory, name)}, cycles=cycles) as box:
        time.sleep(1.0)
        return idle_ticks(box, seconds)


def summary(values):
    return f"{statistics.median(values)} ({min(values)}-{max(values)})"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("com")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--seconds", type=float, default=5.0)
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="pointsmith_bench98_")
    try:
        build_references(work)
        for cycles in ("max", "auto"):
            program, halt, poll = [], [], []
            for _ in range(args.runs):
                program.append(program_run(args.com, cycles, args.seconds))
                halt.append(reference_run(work, "HALT.COM", cycles, args.seconds))
                poll.append(reference_run(work, "POLL.COM", cycles, args.seconds))
            print(f"cycles={cycles}, ticks in {args.seconds:g} s, median (range) of {args.runs}: "
                  f"POINTS98.COM waiting {summary(program)} {program}; halting only {summary(halt)} {halt}; "
                  f"polling the mouse {summary(poll)} {poll}", flush=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
