"""What a user of the DOS program waits for in an emulator at fixed speeds,
beside floor programs that do the least the same screen needs, all in one
run and alternated. It measures and prints; it never judges.

    python3 bench/dos_bench.py [--build build] [--program build/dos/POINTSMV.COM]
        [--cycles 3000,8000,20000] [--runs 3] [--clicks 8] [--rotations 4]

The emulator is Debian's DOSBox (tests/dos/dosbox.py) on a private Xvfb, its
window the DOS screen at twice its size. Every moment is taken from outside,
from the X server's damage reports on the root window (bench/xprobe); the
pictures are checked by screenshots.

- start-up: the batch first runs `FLOOR W`, which sets the graphics mode,
  paints the screen in one colour and waits for a key; once the screen is
  still, a key goes in and the program under test starts. From the first
  frame that differs from the marker (the program's own mode set) to the
  last frame before the screen stays still for --quiet ms. The screen is
  then checked to show the editor with its empty grid. What the program
  does before its mode set shows only in the key -> first frame row, beside
  the same for FLOOR F, whose mode set comes first.
- fills (floors): `FLOOR F N` (N fills of the whole screen with `rep stosw`)
  and `FLOOR A N` (N byte-wide fills of the editor's area, x 300-493 and
  y 100-378), started the same way; the span divided by N. N grows with the
  cycles (--fills-per-kcycle), so that the span stays some 20 frames long.
- click: a press (held until seen) on a grid cell after a rest of 150 ms,
  until the damage that changes that cell's pixel; each cell twice, so that
  the grid ends empty. Beside it `FLOOR C`, which paints a block at the
  pointer on each press, clicked at the same points.
- rotation: a picture whose rotation right changes 192 cells (cursor pixels
  in the even columns of rows 0-11) is painted and checked, then the right
  and the left arrow buttons are pressed in turn: press -> the last frame
  before the screen stays still (and the first: the pressing hand or the
  button drawn down).
  Each result is checked against the model of the picture.

Other machines: a target (TARGETS below, --target) names the emulator's
launcher, the program and its floor program in the build, and the screen.
A PC-98 target adds its emulator's launcher and a floor program with the
same commands for its own graphics; the editor's geometry (tests/e2e
editor_test) and the marker's colour are those of the 640 x 480 screen."""

import argparse
import datetime
import os
import platform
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
from editor_test import CURSOR, PARK, Picture, Screen, button_middle, cell_low_right, cell_top_left  # noqa: E402
from xsession import XServer  # noqa: E402

MARK_RGB = 0x5555FF  # colour 9 of the default palette, FLOOR W's screen


class Target:
    """One emulated machine: how to start a DOS command line on it, the
    program's file in the build, the floor program's file in
    the build (the same W, F, A and C commands), the screen and its scale in
    the emulator's window, and the size of the X screen for it."""

    def __init__(self, name, launch, program, floor, screen, scale, x_screen):
        self.name, self.launch, self.program, self.floor = name, launch, program, floor
        self.screen, self.scale, self.x_screen = screen, scale, x_screen



def dosbox_launch(server, folder, command, cycles):
    return DosBox(server, folder, command, cycles=cycles)


TARGETS = {
    "dosbox": Target("DOSBox", dosbox_launch, "dos/POINTSMV.COM", "bench/FLOOR.COM", (640, 480), 2, (1280, 1024)),
}


class Failed(Exception):
    pass


def xprobe(tool, server, *args, timeout=60):
    result = subprocess.run([tool, *map(str, args)], env=server.env(), capture_output=True, text=True,
                            timeout=timeout)
    if result.returncode != 0:
        raise Failed(f"xprobe {args[0]}: {result.stderr.strip()}")
    return [line for line in result.stdout.split("\n") if line]


class Session:
    """The emulator running `FLOOR W` and then `command`, in a fresh folder."""

    def __init__(self, server, target, args, command, cycles):
        self.server, self.target, self.args = server, target, args
        self.folder = tempfile.mkdtemp(prefix="pointsmith_dosbench_")
        shutil.copy(args.floor, os.path.join(self.folder, "FLOOR.COM"))
        shutil.copy(args.program, os.path.join(self.folder, os.path.basename(args.program)))
        server.xdotool("mousemove", target.x_screen[0] - 1, target.x_screen[1] - 1)
        self.box = target.launch(server, self.folder, f"@echo off\nFLOOR.COM W\n{command}", cycles)
        width, height = target.screen
        want = (width * target.scale, height * target.scale)
        deadline = time.monotonic() + 15
        while self.box.geometry()[2:] != want or self.screen().pixel(8, 8) != MARK_RGB:
            if time.monotonic() > deadline or self.box.proc.poll() is not None:
                self.close()
                raise Failed(f"no marker screen at {want[0]}x{want[1]}")
            time.sleep(0.05)
        self.origin = self.box.geometry()[:2]
        self.server.xdotool("windowfocus", "--sync", self.box.window)

    def point(self, x, y):
        """The X root point that puts the DOS pointer at (x, y)."""
        scale = self.target.scale
        return self.origin[0] + scale * x + scale // 2, self.origin[1] + scale * y + scale // 2

    def pixel(self, x, y):
        """The X root pixel that shows DOS pixel (x, y)."""
        return self.origin[0] + self.target.scale * x, self.origin[1] + self.target.scale * y

    def screen(self):
        width, height, rgb = self.box.window_rgb()
        return Screen(width, height, rgb, self.target.scale, 0, 0)

    def start(self):
        """Lets the marker screen go still, sends the key and times what follows:
        (ms from the first frame to the last, ms from the key to the first frame)."""
        for _ in range(20):
            if xprobe(self.args.xprobe, self.server, "watch", 300, 300)[-1].startswith("damage none"):
                break
        else:
            raise Failed("the marker screen does not stay still")
        watcher = subprocess.Popen([self.args.xprobe, "watch", str(self.args.quiet), "20000"], env=self.server.env(),
                                   stdout=subprocess.PIPE, text=True)
        try:
            if watcher.stdout.readline().strip() != "ready":
                raise Failed("xprobe watch did not start")
            sent = time.monotonic_ns()
            self.server.xdotool("key", "space")
            out = watcher.stdout.read().split()
        finally:
            watcher.wait(30)
        if len(out) != 4 or out[1] == "none":
            raise Failed(f"no frame after the key: {out}")
        return (int(out[2]) - int(out[1])) / 1e6, (int(out[1]) - sent) / 1e6

    def close(self):
        self.box.close()
        shutil.rmtree(self.folder, ignore_errors=True)


def click_cells(args):
    cells = [(c, r) for r in (13, 14) for c in range(0, 16, 3)]
    return [cell for cell in cells[:max(1, args.clicks // 2)] for _ in range(2)]


def clicks(session, points):
    """press -> the pixel changed, in ms, for (press, probe) DOS point pairs."""
    flat = [150000, *session.point(*cell_low_right(15, 7))]  # clear of the cells clicked
    for press, probe in points:
        flat += [*session.point(*press), *session.pixel(*probe)]
    lines = xprobe(session.args.xprobe, session.server, "clicks", *flat, timeout=120)
    return [int(line) / 1e6 for line in lines if line != "timeout"], sum(1 for line in lines if line == "timeout")


def grid_differences(session, picture):
    want = picture.rows(0)
    got = session.screen().grid_rows()
    return [(c, r) for r in range(16) for c in range(16) if want[r][c] != got[r][c]]


def paint_picture(session, picture, step):
    """Drags down the even columns of rows 0-11, then clicks whatever cell a
    drag missed, until the grid shows the picture."""
    server = session.server
    for c in range(0, 16, 2):
        server.xdotool("mousemove", *session.point(*cell_low_right(c, 0)))
        time.sleep(step)
        server.xdotool("mousedown", 1)
        for r in range(1, 12):
            time.sleep(step)
            server.xdotool("mousemove", *session.point(*cell_low_right(c, r)))
        time.sleep(step)
        server.xdotool("mouseup", 1)
        for r in range(12):
            picture.state[c][r] = CURSOR
            picture.shown[c][r] = 15
    for _ in range(4):
        server.xdotool("mousemove", *session.point(*PARK))
        time.sleep(0.3)
        wrong = grid_differences(session, picture)
        if not wrong:
            return
        for cell in wrong:
            server.xdotool("mousemove", *session.point(*cell_low_right(*cell)))
            time.sleep(0.03)
            server.xdotool("mousedown", 1)
            time.sleep(0.08)
            server.xdotool("mouseup", 1)
            time.sleep(0.05)
    raise Failed(f"the picture could not be painted: cells {wrong} differ")


def wait_grid(session, picture, seconds=5.0):
    """Parks the pointer and waits for the grid to show the picture; the cells that differ."""
    session.server.xdotool("mousemove", *session.point(*PARK))
    deadline = time.monotonic() + seconds
    while True:
        wrong = grid_differences(session, picture)
        if not wrong or time.monotonic() > deadline:
            return wrong
        time.sleep(0.1)


def program_run(server, target, args, cycles):
    figures = {}
    session = Session(server, target, args, os.path.basename(args.program), cycles)
    try:
        figures["startup"], figures["key"] = session.start()
        picture = Picture()
        wrong = wait_grid(session, picture)
        if wrong or session.screen().pixel(305 + 165, 126 + 165) != 0xFFFFFF:
            raise Failed(f"after start-up the editor does not show its empty grid (cells {wrong} differ)")

        cells = click_cells(args)
        figures["click"], figures["click_timeouts"] = clicks(
            session, [(cell_low_right(*cell), cell_top_left(*cell)) for cell in cells])
        wrong = wait_grid(session, picture)
        if wrong:
            raise Failed(f"after clicking each cell twice, cells {wrong} are not empty "
                         f"(press -> frame: {figures['click']})")

        paint_picture(session, picture, max(0.03, 180.0 / cycles))
        rotations, first_frames = [], []
        for i in range(args.rotations):
            name, dx = ("right", 1) if i % 2 == 0 else ("left", -1)
            before = [row[:] for row in picture.state]
            picture.rotate(dx, 0)
            changed = sum(1 for c in range(16) for r in range(16) if before[c][r] != picture.state[c][r])
            if changed != 192:
                raise Failed(f"the picture's rotation changes {changed} cells, not 192")
            x, y = session.point(*button_middle(name))
            out = xprobe(args.xprobe, server, "press-settle", x, y, args.quiet_press, 5000)[-1].split()
            if int(out[3]) == 0:
                raise Failed(f"no frame after pressing {name!r}")
            first_frames.append(int(out[1]) / 1e6)
            rotations.append(int(out[2]) / 1e6)
            wrong = wait_grid(session, picture)
            if wrong:
                raise Failed(f"after rotating {name}, cells {wrong} differ from the model")
        figures["rotation"], figures["rotation_first"] = rotations, first_frames
    finally:
        session.close()
    return figures


def fills(cycles, args):
    return max(4, round(cycles * args.fills_per_kcycle / 1000))


def fill_run(server, target, args, cycles, kind):
    n = fills(cycles, args)
    session = Session(server, target, args, f"FLOOR.COM {kind} {n}", cycles)
    try:
        span, key = session.start()
        # The fills' colours are 1 and 2 in turn; the screen outside the
        # area stays as the mode set left it.
        colour = 0x0000AA if n % 2 else 0x00AA00
        width, height = target.screen
        if kind == "F":
            want = {(0, 0): colour, (width - 1, height - 1): colour}
        else:
            want = {(300, 100): colour, (493, 378): colour, (299, 100): 0, (494, 378): 0, (300, 99): 0,
                    (493, 379): 0}
        screen = session.screen()
        got = {p: screen.pixel(*p) for p in want}
        if got != want:
            raise Failed(f"FLOOR {kind} left the screen at {got}, expected {want}")
        return span / n, key
    finally:
        session.close()


def click_floor_run(server, target, args, cycles):
    session = Session(server, target, args, "FLOOR.COM C", cycles)
    try:
        session.start()
        points = [(cell_low_right(*cell), cell_low_right(*cell)) for cell in click_cells(args)]
        return clicks(session, points)
    finally:
        session.close()


def spread(values, unit="ms", digits=1):
    if not values:
        return "-"
    return (f"{statistics.median(values):.{digits}f} {unit} "
            f"({min(values):.{digits}f}-{max(values):.{digits}f})")


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(p / 100 * (len(ordered) - 1))))]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(HERE, "..", "build"))
    parser.add_argument("--target", choices=sorted(TARGETS), default="dosbox")
    parser.add_argument("--program", help="the DOS program (default: BUILD/dos/POINTSMV.COM)")
    parser.add_argument("--cycles", default="3000,8000,20000", help="fixed cycles settings, comma-separated")
    parser.add_argument("--runs", type=int, default=3, help="runs of each program at each setting")
    parser.add_argument("--clicks", type=int, default=8, help="clicks per run (each cell twice)")
    parser.add_argument("--rotations", type=int, default=4, help="rotations per run, right and left in turn")
    parser.add_argument("--fills-per-kcycle", type=float, default=20.0,
                        help="fills per floor run for each 1000 cycles")
    parser.add_argument("--quiet", type=int, default=1500,
                        help="ms without a frame that end a start-up (longer than its longest pause)")
    parser.add_argument("--quiet-press", type=int, default=400, help="ms without a frame that end a rotation")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    target = TARGETS[args.target]
    args.program = os.path.abspath(args.program or os.path.join(build, target.program))
    args.floor = os.path.join(build, target.floor)
    args.xprobe = os.path.join(build, "bench", "xprobe")
    settings = [int(c) for c in args.cycles.split(",")]
    name = os.path.basename(args.program)

    results = {c: {"startup": [], "key": [], "full_key": [], "rotation": [], "rotation_first": [], "click": [],
                   "click_timeouts": 0, "full": [], "area": [], "floor_click": [], "floor_click_timeouts": 0,
                   "failures": []}
               for c in settings}
    began = datetime.datetime.now(datetime.timezone.utc)
    with XServer(*target.x_screen) as server:
        # Run by run, setting by setting, the program and its floors in turn.
        for run in range(args.runs):
            for cycles in settings:
                r = results[cycles]
                steps = [("program", lambda: program_run(server, target, args, cycles)),
                         ("full", lambda: fill_run(server, target, args, cycles, "F")),
                         ("area", lambda: fill_run(server, target, args, cycles, "A")),
                         ("floor_click", lambda: click_floor_run(server, target, args, cycles))]
                if run % 2:
                    steps = steps[1:] + steps[:1]
                for what, step in steps:
                    try:
                        value = step()
                    except (Failed, RuntimeError, subprocess.TimeoutExpired) as e:
                        r["failures"].append(f"run {run + 1}, {what}: {e}")
                        print(f"cycles={cycles} run {run + 1} {what}: {e}", file=sys.stderr, flush=True)
                        continue
                    if what == "program":
                        r["startup"].append(value["startup"])
                        r["key"].append(value["key"])
                        r["rotation"] += value["rotation"]
                        r["rotation_first"] += value["rotation_first"]
                        r["click"] += value["click"]
                        r["click_timeouts"] += value["click_timeouts"]
                    elif what == "floor_click":
                        r["floor_click"] += value[0]
                        r["floor_click_timeouts"] += value[1]
                    else:
                        r[what].append(value[0])
                        if what == "full":
                            r["full_key"].append(value[1])
    ended = datetime.datetime.now(datetime.timezone.utc)

    print(f"{began:%Y-%m-%d %H:%M}-{ended:%H:%M} UTC, {platform.node()}, {os.cpu_count()} CPUs, "
          f"load {os.getloadavg()[0]:.1f}; {target.name} "
          f"({subprocess.run(['dosbox', '-version'], capture_output=True, text=True).stdout.split(',')[0].strip()}),"
          f" core normal, fixed cycles")
    print(f"{args.runs} runs per setting, alternated; {args.clicks} clicks and {args.rotations} rotations per run; "
          f"medians (min-max)")
    label_width = 52
    print(f"{'':{label_width}}" + "".join(f"{f'cycles={c}':>24}" for c in settings))

    def row(label, cell):
        print(f"{label:{label_width}}" + "".join(f"{cell(results[c], c):>24}" for c in settings))

    row(f"{name} start-up: mode set -> editor drawn", lambda r, c: spread(r["startup"]))
    row("  key -> first frame (its work before the mode set)", lambda r, c: spread(r["key"]))
    row("  the same for FLOOR F (mode set first)", lambda r, c: spread(r["full_key"]))
    row("floor: full-screen fill, rep stosw", lambda r, c: spread(r["full"], digits=2))
    row("floor: byte-wide fill of the editor's area", lambda r, c: spread(r["area"], digits=2))
    row("  (fills per floor run)", lambda r, c: str(fills(c, args)))
    row("start-up / area fill (medians)", lambda r, c: (
        f"{statistics.median(r['startup']) / statistics.median(r['area']):.0f} x"
        if r["startup"] and r["area"] else "-"))
    row(f"{name} rotation, 192 cells: press -> last frame", lambda r, c: spread(r["rotation"]))
    row("  press -> first frame (the pressing hand, the button)", lambda r, c: spread(r["rotation_first"]))
    row(f"{name} click: press -> cell painted", lambda r, c: spread(r["click"]))
    row("  p95 / max", lambda r, c: f"{percentile(r['click'], 95):.1f} / {max(r['click']):.1f} ms"
        if r["click"] else "-")
    row("floor: FLOOR C, press -> block painted", lambda r, c: spread(r["floor_click"]))
    row("  p95 / max", lambda r, c: f"{percentile(r['floor_click'], 95):.1f} / {max(r['floor_click']):.1f} ms"
        if r["floor_click"] else "-")
    row("presses without a frame in 1 s (program / floor)",
        lambda r, c: f"{r['click_timeouts']} / {r['floor_click_timeouts']}")
    failures = [f for c in settings for f in (f"cycles={c}: {x}" for x in results[c]["failures"])]
    for f in failures:
        print("not measured:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
