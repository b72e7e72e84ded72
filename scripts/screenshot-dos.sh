#!/bin/sh
# Retakes docs/pointsmithv-dos.png: POINTSMV.COM in DOSBox on a private Xvfb,
# an arrow pointer painted the way a user paints it (cursor pixels, then mask
# pixels, clicks held as DOSBox's driver needs), the window read back at
# twice the DOS screen and reduced to the program's own 640 x 480 pixels.
#   scripts/screenshot-dos.sh [build directory, default build]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
mkdir -p "$root/docs"
exec python3 - "$root" "$build" <<'PY'
import os, subprocess, sys
root, build = sys.argv[1], sys.argv[2]
sys.path.insert(0, os.path.join(root, "tests", "e2e"))
sys.path.insert(0, os.path.join(root, "tests", "dos"))
from editor_test import button_middle, MODE_MASK
from dos_test import DosEditor
from xsession import XServer

# An arrow: C cursor (white), M mask (black), . transparent.
ARROW = [
    "M...............", "MM..............", "MCM.............", "MCCM............",
    "MCCCM...........", "MCCCCM..........", "MCCCCCM.........", "MCCCCCCM........",
    "MCCCCCCCM.......", "MCCCCCMMMM......", "MCCMCCM.........", "MCM.MCCM........",
    "MM..MCCM........", "M....MCCM.......", ".....MCCM.......", "......MM........",
]

def cells(letter):
    return [(c, r) for r, row in enumerate(ARROW) for c, ch in enumerate(row) if ch == letter]

with XServer(1280, 1024) as server:
    editor = DosEditor(server, os.path.join(build, "dos", "POINTSMV.COM"), [], 0)
    try:
        editor.paint(cells("C"))
        editor.held_click(*button_middle("mask"))
        editor.picture.mode = MODE_MASK
        editor.paint(cells("M"))
        if not editor.expect_grid("the arrow", seconds=10):
            sys.exit(1)
        editor.move(410, 320)  # the hand rests over the picture's lower right
        out = os.path.join(root, "docs", "pointsmithv-dos.png")
        png = server.run("import", "-window", editor.program.window, "png:-").stdout
        subprocess.run(["convert", "png:-", "-sample", "50%", out], input=png, check=True)
        print("wrote", out)
    finally:
        editor.close()
PY
