#!/bin/sh
# Retakes the README screenshots of both deliverables from their real windows
# on a private Xvfb: docs/pointsmith98.png and docs/pointsmithv.png, the
# window's own pixels at scale 1.
#   scripts/screenshots.sh [build directory, default build]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
mkdir -p "$root/docs"
exec python3 - "$root" "$build" <<'PY'
import os, subprocess, sys, tempfile, time
root, build = sys.argv[1], sys.argv[2]
sys.path.insert(0, os.path.join(root, "tests", "e2e"))
from xsession import Program, XServer

with XServer(800, 600) as server, tempfile.TemporaryDirectory() as work:
    for name in ("pointsmith98", "pointsmithv"):
        with Program(server, [os.path.join(build, name)], name, cwd=work) as program:
            gx, gy, gw, gh = program.geometry()
            # Park the pointer on the screen's centre, as a user would leave it.
            server.xdotool("mousemove", gx + gw // 2, gy + gh // 2)
            time.sleep(0.5)
            xwd = server.run("xwd", "-silent", "-id", program.window).stdout
            out = os.path.join(root, "docs", name + ".png")
            subprocess.run(["convert", "xwd:-", out], input=xwd, check=True)
            print("wrote", out)
PY
