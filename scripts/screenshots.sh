#!/bin/sh
# Retakes the README screenshots of both deliverables from their real windows
# on a private Xvfb: docs/pointsmith98.png and docs/pointsmithv.png. In each,
# an arrow pointer is painted the way a user paints it (cursor pixels, then
# mask pixels, clicked with xdotool) and the window is read back at scale 2,
# then reduced to the program's own pixels.
#   scripts/screenshots.sh [build directory, default build]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
mkdir -p "$root/docs"
exec python3 - "$root" "$build" <<'PY'
import os, subprocess, sys
root, build = sys.argv[1], sys.argv[2]
sys.path.insert(0, os.path.join(root, "tests", "e2e"))
from editor_test import Editor, SCREEN_HEIGHT, button_middle, MODE_MASK
from xsession import XServer

# An arrow: C cursor (white), M mask (black), . transparent.
ARROW = [
    "M...............",
    "MM..............",
    "MCM.............",
    "MCCM............",
    "MCCCM...........",
    "MCCCCM..........",
    "MCCCCCM.........",
    "MCCCCCCM........",
    "MCCCCCCCM.......",
    "MCCCCCMMMM......",
    "MCCMCCM.........",
    "MCM.MCCM........",
    "MM..MCCM........",
    "M....MCCM.......",
    ".....MCCM.......",
    "......MM........",
]

def cells(letter):
    return [(c, r) for r, row in enumerate(ARROW) for c, ch in enumerate(row) if ch == letter]

with XServer(1280, 1024) as server:
    for name in ("pointsmith98", "pointsmithv"):
        editor = Editor(server, os.path.join(build, name), name, [], 0)
        try:
            editor.wait_ready(SCREEN_HEIGHT[name])
            editor.paint(cells("C"), quick=True)
            editor.held_click(*button_middle("mask"))
            editor.picture.mode = MODE_MASK
            editor.paint(cells("M"), quick=True)
            editor.expect_grid("the arrow")
            editor.move(410, 320)  # the hand rests over the picture's lower right
            xwd = server.run("xwd", "-silent", "-id", editor.program.window).stdout
            out = os.path.join(root, "docs", name + ".png")
            subprocess.run(["convert", "xwd:-", "-sample", "50%", out], input=xwd, check=True)
            print("wrote", out)
        finally:
            editor.close()
PY
