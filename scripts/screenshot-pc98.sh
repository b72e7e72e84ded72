#!/bin/sh
# Retakes docs/pointsmith98-pc98.png: POINTS98.COM in DOSBox-X's PC-98 mode
# (the harness of tests/pc98, installed by scripts/setup.sh), an arrow
# pointer painted the way a user paints it (cursor pixels, then mask
# pixels), the emulator's 640 x 400 screen written as it shows it.
#   scripts/screenshot-pc98.sh [build directory, default build]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
mkdir -p "$root/docs"
exec python3 - "$root" "$build" <<'PY'
import os, sys, time
root, build = sys.argv[1], sys.argv[2]
for folder in ("e2e", "dos", "pc98"):
    sys.path.insert(0, os.path.join(root, "tests", folder))
from editor_test import button_middle, MODE_MASK
from pc98_test import EmulatedEditor

# An arrow: C cursor (white), M mask (black), . transparent.
ARROW = [
    "M...............", "MM..............", "MCM.............", "MCCM............",
    "MCCCM...........", "MCCCCM..........", "MCCCCCM.........", "MCCCCCCM........",
    "MCCCCCCCM.......", "MCCCCCMMMM......", "MCCMCCM.........", "MCM.MCCM........",
    "MM..MCCM........", "M....MCCM.......", ".....MCCM.......", "......MM........",
]

def cells(letter):
    return [(c, r) for r, row in enumerate(ARROW) for c, ch in enumerate(row) if ch == letter]

editor = EmulatedEditor(os.path.join(build, "dos", "POINTS98.COM"), "POINTS98.COM", [], 0)
try:
    editor.paint(cells("C"))
    editor.held_click(*button_middle("mask"))
    editor.picture.mode = MODE_MASK
    editor.paint(cells("M"))
    if not editor.expect_grid("the arrow", seconds=10):
        sys.exit(1)
    editor.move(410, 320)  # the hand rests over the picture's lower right
    time.sleep(0.5)
    out = os.path.join(root, "docs", "pointsmith98-pc98.png")
    editor.program.png(out)
    print("wrote", out)
finally:
    editor.close()
PY
