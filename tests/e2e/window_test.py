"""Tests of the real desktop window under a private Xvfb, through the probe
program (which prints every change of the mouse reading and every key) or a
deliverable. One case per run: window_test.py <case> [options]; the exit
status is the verdict, and a failure says what was expected and what came."""

import argparse
import os
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xsession import Program, XServer  # noqa: E402

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL:", message)
    return condition


def start_probe(server, args, *extra):
    probe = Program(server, [args.probe, args.driver, *extra], args.title)
    line = probe.read_line(5.0)
    if not line or not line.startswith("screen "):
        raise AssertionError(f"probe did not report its screen: {line!r}")
    _, w, h = line.split()
    probe.screen = (int(w), int(h))
    first = probe.read_line(5.0)
    if not first or not first.startswith("mouse "):
        raise AssertionError(f"probe did not report the mouse: {first!r}")
    return probe


def layout(window_w, window_h, screen_w, screen_h):
    scale = max(1, min(window_w // screen_w, window_h // screen_h))
    return scale, (window_w - screen_w * scale) // 2, (window_h - screen_h * scale) // 2


def window_image(server, window):
    """(width, height, rgb bytes) of what the window shows."""
    xwd = server.run("xwd", "-silent", "-id", window).stdout
    size = subprocess.run(["identify", "-format", "%w %h", "xwd:-"], input=xwd, capture_output=True,
                          check=True).stdout.split()
    rgb = subprocess.run(["convert", "xwd:-", "-depth", "8", "rgb:-"], input=xwd, capture_output=True,
                         check=True).stdout
    return int(size[0]), int(size[1]), rgb


def probe_picture(screen_w, screen_h, x, y):
    """What the probe draws: a white frame and a tick every 64 pixels at the top."""
    frame = x in (0, screen_w - 1) or y in (0, screen_h - 1)
    tick = x % 64 == 0 and 0 < x < screen_w - 1 and y <= 8
    return "#" if frame or tick else "."


def check_picture(server, probe, region):
    """Compares window pixels with the probe's picture scaled; region in window pixels."""
    gx, gy, gw, gh = probe.geometry()
    width, height, rgb = window_image(server, probe.window)
    sw, sh = probe.screen
    scale, left, top = layout(width, height, sw, sh)
    x0, y0, x1, y1 = region
    got, want = [], []
    for wy in range(y0, y1):
        got_row, want_row = "", ""
        for wx in range(x0, x1):
            r, g, b = rgb[3 * (wy * width + wx):3 * (wy * width + wx) + 3]
            got_row += "#" if min(r, g, b) >= 0xC0 else "." if max(r, g, b) == 0 else "?"
            sx, sy = (wx - left), (wy - top)
            inside = 0 <= sx < sw * scale and 0 <= sy < sh * scale
            want_row += probe_picture(sw, sh, sx // scale, sy // scale) if inside else "."
        got.append(got_row)
        want.append(want_row)
    check(got == want, f"window pixels {region} at scale {scale}:\nwant\n" + "\n".join(want) +
          "\ngot\n" + "\n".join(got))


def click_at(server, probe, x, y, sub, button=1):
    """Clicks at screen pixel (x, y), `sub` window pixels into its scaled block."""
    gx, gy, gw, gh = probe.geometry()
    scale, left, top = layout(gw, gh, *probe.screen)
    server.xdotool("mousemove", gx + left + x * scale + sub, gy + top + y * scale + sub, "click", button)


def expect_click(probe, bits, x, y, label):
    lines = probe.drain(0.5)
    want_tail = [f"mouse {bits} {x} {y}", f"mouse 0 {x} {y}"]
    moves = [line for line in lines[:-2]]
    ok = lines[-2:] == want_tail and all(m == f"mouse 0 {x} {y}" for m in moves)
    check(ok, f"{label}: expected a move to, then down and up at ({x}, {y}); probe said {lines}")


def case_click(args):
    screen_size = {1: (800, 600), 2: (1280, 1024)}[args.scale]
    with XServer(*screen_size) as server, start_probe(server, args) as probe:
        sw, sh = probe.screen
        gx, gy, gw, gh = probe.geometry()
        check((gw, gh) == (sw * args.scale, sh * args.scale),
              f"window {gw}x{gh} on {screen_size}: expected scale {args.scale} of {sw}x{sh}")
        check_picture(server, probe, (0, 0, 6, 4))
        check_picture(server, probe, (64 * args.scale - 3, 8 * args.scale - 2, 64 * args.scale + 4,
                                      9 * args.scale + 2))
        check_picture(server, probe, (gw - 5, gh - 4, gw, gh))
        points = [(0, 0), (sw - 1, sh - 1), (sw - 1, 0), (0, sh - 1), (123, 45), (sw // 2 + 7, sh // 2 - 3),
                  (1, 1), (sw - 2, sh - 2)]
        for i, (x, y) in enumerate(points):
            for sub in sorted({0, args.scale - 1}):
                click_at(server, probe, x, y, sub)
                expect_click(probe, 1, x, y, f"left click at ({x}, {y}) +{sub}")
        for button, bits in ((3, 2), (2, 4)):
            click_at(server, probe, 200, 100, 0, button)
            expect_click(probe, bits, 200, 100, f"button {button}")
        server.xdotool("windowfocus", "--sync", probe.window)
        server.xdotool("key", "Escape")
        check(probe.wait_exit(5) == 0, "Esc should end the probe with status 0")


def case_quick_click(args):
    with XServer(800, 600) as server, start_probe(server, args) as probe:
        click_at(server, probe, 300, 200, 0)
        expect_click(probe, 1, 300, 200, "first click")
        server.xdotool("click", "--repeat", 4, "--delay", 0, 1)
        lines = probe.drain(0.5)
        want = ["mouse 1 300 200", "mouse 0 300 200"] * 4
        check(lines == want, f"four clicks sent in one batch: expected {want}, probe said {lines}")


def case_letterbox(args):
    with XServer(2000, 1500) as server, start_probe(server, args) as probe:
        sw, sh = probe.screen
        server.xdotool("windowmove", "--sync", probe.window, 0, 0)
        for size in ((1000, sh + 97), (sw * 2 + 21, sh * 2 + 40), (sw * 3 - 1, sh * 2 + 3)):
            server.xdotool("windowsize", "--sync", probe.window, *size)
            time.sleep(0.3)
            gx, gy, gw, gh = probe.geometry()
            if not check((gw, gh) == size, f"window resized to {size}, is {gw}x{gh}"):
                continue
            scale, left, top = layout(gw, gh, sw, sh)
            # The pointer is drawn into the screen: keep it clear of the corners looked at.
            server.xdotool("mousemove", gx + left + sw // 2 * scale, gy + top + sh // 2 * scale)
            probe.drain(0.2)
            check_picture(server, probe, (left - 3, top - 3, left + 4, top + 4))
            right, bottom = left + sw * scale, top + sh * scale
            check_picture(server, probe, (right - 4, bottom - 4, min(gw, right + 3), min(gh, bottom + 3)))
            for x, y in ((0, 0), (sw - 1, sh - 1), (77, 66)):
                click_at(server, probe, x, y, scale - 1)
                expect_click(probe, 1, x, y, f"window {size}: click at ({x}, {y})")
            # The bars beyond the screen give its edge pixels.
            server.xdotool("mousemove", gx + 1, gy + gh - 1, "click", 1)
            expect_click(probe, 1, 0, sh - 1, f"window {size}: click in the bottom-left bar")


def case_keys(args):
    with XServer(800, 600) as server, start_probe(server, args) as probe:
        server.xdotool("windowfocus", "--sync", probe.window)
        server.xdotool("key", "--delay", 20, "a", "shift+z", "space", "Return", "BackSpace", "Tab", "ctrl+b",
                       "Up", "Down", "Left", "Right", "Home", "End", "Prior", "Next", "Insert", "Delete",
                       "F1", "F10", "F11", "F12", "KP_Enter")
        want = [97, 90, 32, 13, 8, 9, 2, 0, 72, 0, 80, 0, 75, 0, 77, 0, 71, 0, 79, 0, 73, 0, 81, 0, 82,
                0, 83, 0, 59, 0, 68, 0, 133, 0, 134, 13]
        got = [int(line.split()[1]) for line in probe.drain(0.5) if line.startswith("key ")]
        check(got == want, f"keys: expected codes {want}, probe read {got}")
        server.xdotool("key", "Escape")
        check(probe.wait_for("key 27", 3) is not None, "Esc read")
        check(probe.wait_exit(5) == 0, "Esc should end the probe with status 0")


def case_end(args):
    """Closing the window, SIGTERM, SIGINT and SIGHUP reach the program as Esc."""
    with XServer(800, 600) as server, start_probe(server, args) as probe:
        started = time.monotonic()
        if args.how == "close":
            result = server.run(args.wm_delete, probe.window)
            check(result.returncode == 0, f"wm_delete failed: {result.stderr!r}")
        else:
            probe.proc.send_signal({"sigterm": signal.SIGTERM, "sigint": signal.SIGINT,
                                    "sighup": signal.SIGHUP}[args.how])
        try:
            probe.wait_for("key 27", 3)
        except AssertionError as e:
            check(False, f"{args.how}: the program did not read Esc: {e}")
        status = probe.wait_exit(5)
        errors = probe.proc.stderr.read().decode(errors="replace") if status is not None else ""
        check(status == 0, f"{args.how}: expected the Esc path's status 0, got {status}; it said {errors!r}")
        check(time.monotonic() - started < 2, f"{args.how}: took {time.monotonic() - started:.2f} s")


def case_no_display(args):
    argv = [args.program] + ([args.driver] if args.program == args.probe else [])
    env_cases = {
        "DISPLAY unset": {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")},
        "offscreen driver": dict(os.environ, DISPLAY=":0", SDL_VIDEODRIVER="offscreen"),
        "dummy driver": dict(os.environ, DISPLAY=":0", SDL_VIDEODRIVER="dummy"),
    }
    for name, env in env_cases.items():
        env.pop("WAYLAND_DISPLAY", None)
        started = time.monotonic()
        try:
            result = subprocess.run(argv, env=env, capture_output=True, timeout=3, cwd=args.workdir)
        except subprocess.TimeoutExpired:
            check(False, f"{name}: still running after 3 s")
            continue
        elapsed = time.monotonic() - started
        err = result.stderr.decode(errors="replace")
        check(result.returncode == 1, f"{name}: exit status {result.returncode}, expected 1")
        check(elapsed < 1.0, f"{name}: took {elapsed:.2f} s")
        check(err.count("\n") == 1 and err.startswith(f"{args.title}: cannot open a window: no display"),
              f"{name}: expected one line '{args.title}: cannot open a window: no display ...', got {err!r}")
    # A display that names no X server: one line with the display and why.
    free = next(n for n in range(977, 1100) if not os.path.exists(f"/tmp/.X11-unix/X{n}"))
    for display, why in ((f":{free}", "no X server is running there"), (f":{free}.0", "no X server is running there"),
                         ("no-such-host.invalid:0", "unknown host"), ("nonsense", "not of the form")):
        env = {k: v for k, v in os.environ.items() if k != "WAYLAND_DISPLAY"}
        env["DISPLAY"] = display
        env.pop("SDL_VIDEODRIVER", None)
        try:
            result = subprocess.run(argv, env=env, capture_output=True, timeout=10, cwd=args.workdir)
        except subprocess.TimeoutExpired:
            check(False, f"DISPLAY={display}: still running after 10 s")
            continue
        err = result.stderr.decode(errors="replace")
        want = f"{args.title}: cannot open a window on display {display}: "
        check(result.returncode == 1, f"DISPLAY={display}: exit status {result.returncode}, expected 1")
        check(err.count("\n") == 1 and err.startswith(want) and why in err,
              f"DISPLAY={display}: expected one line {want!r} saying {why!r}, got {err!r}")


def case_lost_display(args):
    """The X server going away under a running program ends it with one line
    naming the program, the display and the reason, and status 1."""
    for how, sig in (("killed", signal.SIGKILL), ("terminated", signal.SIGTERM)):
        server = XServer(800, 600)
        try:
            os.makedirs(args.workdir, exist_ok=True)
            program = Program(server, [args.program] + ([args.driver] if args.program == args.probe else []),
                              args.title, cwd=args.workdir)
            time.sleep(0.3)
            server.proc.send_signal(sig)
            server.proc.wait(5)
            status = program.wait_exit(5)
            err = program.proc.stderr.read().decode(errors="replace") if status is not None else ""
            want = f"{args.title}: lost the display {server.display}: "
            check(status == 1, f"X server {how}: expected exit status 1, got {status}")
            check(err.count("\n") == 1 and err.startswith(want),
                  f"X server {how}: expected one line starting {want!r}, got {err!r}")
            program.close()
        finally:
            server.close()


def case_idle(args):
    with XServer(800, 600) as server, start_probe(server, args) as probe:
        click_at(server, probe, 100, 100, 0)
        expect_click(probe, 1, 100, 100, "click before idling")
        time.sleep(1.0)
        before = probe.cpu_ticks()
        time.sleep(args.seconds)
        used = probe.cpu_ticks() - before
        check(used <= 1, f"{used} ticks of CPU in {args.seconds} s of idleness, expected at most 1")


def case_draw_every_pass(args):
    """A program that draws on every pass of its loop is still shown: the
    window keeps changing where it draws, a few times a second at least."""
    with XServer(800, 600) as server, start_probe(server, args, "draw") as probe:
        w, h, _ = window_image(server, probe.window)
        scale, left, top = layout(w, h, *probe.screen)

        def strip():
            _, _, rgb = window_image(server, probe.window)
            out = []
            for x in range(16, 272, 8):
                i = ((top + 30 * scale) * w + left + x * scale) * 3
                out.append(rgb[i:i + 3])
            return out

        pictures = []
        for _ in range(4):
            pictures.append(strip())
            time.sleep(0.25)
        changes = sum(1 for a, b in zip(pictures, pictures[1:]) if a != b)
        check(any(p != b"\0\0\0" for p in pictures[-1]), "nothing drawn shows in the window")
        check(changes == 3, f"the drawing showed changed in {changes} of 3 looks 0.25 s apart")
        server.xdotool("windowfocus", "--sync", probe.window)
        server.xdotool("key", "Escape")
        check(probe.wait_exit(5) == 0, "Esc should end the probe with status 0")


def case_title(args):
    with XServer(800, 600) as server:
        os.makedirs(args.workdir, exist_ok=True)
        with Program(server, [args.program], args.title, cwd=args.workdir) as program:
            name = server.xdotool("getwindowname", program.window).strip()
            check(name == args.title, f"window title {name!r}, expected {args.title!r}")


def case_program_end(args):
    """The deliverable ends with status 0 by its close box, by Esc after other keys were ignored,
    and through the same Esc path when its window is closed or it gets SIGTERM or SIGHUP (the
    terminal that started it closed)."""
    with XServer(800, 600) as server:
        os.makedirs(args.workdir, exist_ok=True)
        with Program(server, [args.program], args.title, cwd=args.workdir) as program:
            gx, gy, gw, gh = program.geometry()
            scale, left, top = max(1, gw // 640), 0, 0
            time.sleep(0.5)
            if args.how == "close_box":
                # The close box covers screen (305, 105) to (320, 120); it answers strictly inside.
                server.xdotool("mousemove", gx + left + 312 * scale, gy + top + 112 * scale)
                time.sleep(0.1)
                server.xdotool("mousedown", 1)
                time.sleep(0.05)
                server.xdotool("mouseup", 1)
            elif args.how == "window_close":
                result = server.run(args.wm_delete, program.window)
                check(result.returncode == 0, f"wm_delete failed: {result.stderr!r}")
            elif args.how in ("sigterm", "sighup"):
                program.proc.send_signal(signal.SIGTERM if args.how == "sigterm" else signal.SIGHUP)
            else:
                server.xdotool("windowfocus", "--sync", program.window)
                server.xdotool("key", "--delay", 20, "a", "Return", "space", "Up", "F1")
                check(program.wait_exit(0.5) is None, "keys other than Esc ended the program")
                server.xdotool("key", "Escape")
            status = program.wait_exit(5)
            check(status == 0, f"{args.how}: expected exit status 0, got {status}")


def case_first_frame(args):
    """The window's first frame is complete: from the exec on, the screen
    (painted a colour the program never uses, so that a black frame would
    show) goes straight from the bare root to the program's settled picture."""
    with XServer(1280, 1024) as server:
        os.makedirs(args.workdir, exist_ok=True)
        for run in range(3):
            time.sleep(0.3)
            watcher = subprocess.Popen([args.xprobe, "first-frame", "2.0", "336699"], env=server.env(),
                                       stdout=subprocess.PIPE, text=True)
            check(watcher.stdout.readline().strip() == "ready", "xprobe did not start")
            argv = [args.program] + ([args.driver] if args.program == args.probe else [])
            proc = subprocess.Popen(argv, env=server.env(), cwd=args.workdir, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)
            out = watcher.stdout.read().split()
            watcher.wait()
            proc.send_signal(signal.SIGTERM)
            proc.wait(5)
            if not check(len(out) == 4 and out[1] != "none", f"run {run + 1}: no complete frame seen: {out}"):
                continue
            check(out[3] == "0", f"run {run + 1}: {out[3]} frames that were neither the bare screen nor the "
                  f"program's picture came before it ({out[2]} damages in all)")


CASES = {"program_end": case_program_end, "first_frame": case_first_frame, "click": case_click, "quick_click": case_quick_click, "letterbox": case_letterbox, "keys": case_keys,
         "end": case_end, "no_display": case_no_display, "lost_display": case_lost_display, "idle": case_idle, "title": case_title,
         "draw_every_pass": case_draw_every_pass}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=sorted(CASES))
    parser.add_argument("--probe")
    parser.add_argument("--program")
    parser.add_argument("--driver", default="dosvga")
    parser.add_argument("--title", default="pointsmith_probe")
    parser.add_argument("--scale", type=int, default=1)
    parser.add_argument("--how", default="close")
    parser.add_argument("--wm-delete")
    parser.add_argument("--xprobe")
    parser.add_argument("--seconds", type=float, default=4.0)
    parser.add_argument("--workdir", default=os.getcwd())
    args = parser.parse_args()
    if args.program is None:
        args.program = args.probe
    CASES[args.case](args)
    if failures:
        print(f"{len(failures)} failure(s)")
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
