"""Tests of the real desktop window under a private Xvfb, through the probe
program (which prints every change of the mouse reading and every key) or a
deliverable. One case per run: window_test.py <case> [options]; the exit
status is the verdict, and a failure says what was expected and what came."""

import argparse
import os
import resource
import struct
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


def read_xwd(data):
    """An xwd dump as (width, height, colour of (x, y) as 0xRRGGBB), each pixel read through the window's
    colormap as the dump holds it: for TrueColor and DirectColor visuals each channel's field is an index into
    the colormap's entries, as a window manager that installs the colormap shows it."""
    header = struct.unpack(">25I", data[:100])
    (header_size, _, _, depth, width, height, _, byte_order, _, _, _, bits_per_pixel, bytes_per_line,
     visual_class, masks, ncolors) = (*header[:13], header[13], header[14:17], header[19])
    entries = {}  # by pixel value
    in_order = []  # as the dump lists them: entry i holds level i of every channel
    for i in range(ncolors):
        pixel, r, g, b = struct.unpack(">I3H", data[header_size + 12 * i:header_size + 12 * i + 10])
        entries[pixel] = (r >> 8, g >> 8, b >> 8)
        in_order.append(entries[pixel])
    image = data[header_size + 12 * ncolors:]
    step = bits_per_pixel // 8
    order = "little" if byte_order == 0 else "big"
    shifts = [(m & -m).bit_length() - 1 for m in masks]

    def colour(x, y):
        at = y * bytes_per_line + x * step
        value = int.from_bytes(image[at:at + step], order)
        if visual_class in (4, 5):  # TrueColor, DirectColor
            channels = [in_order[(value & m) >> sh][c] for c, (m, sh) in enumerate(zip(masks, shifts))]
            return channels[0] << 16 | channels[1] << 8 | channels[2]
        r, g, b = entries.get(value, (0, 0, 0))
        return r << 16 | g << 8 | b
    return width, height, colour, depth


def probe_picture(screen_w, screen_h, x, y):
    """What the probe draws: a white frame and a tick every 64 pixels at the top."""
    frame = x in (0, screen_w - 1) or y in (0, screen_h - 1)
    tick = x % 64 == 0 and 0 < x < screen_w - 1 and y <= 8
    return "#" if frame or tick else "."


def check_picture(server, probe, region):
    """Compares window pixels with the probe's picture scaled; region in window pixels."""
    gx, gy, gw, gh = probe.geometry()
    width, height, rgb = window_image(server, probe.window)  # only what lies on the X screen
    sw, sh = probe.screen
    scale, left, top = layout(gw, gh, sw, sh)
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
    with XServer(*screen_size, options=args.xvfb_option) as server, start_probe(server, args) as probe:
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


def run_limited(argv, env, cwd, files=None, timeout=10):
    """Runs argv to its end with `env`, under a limit of `files` descriptors."""
    def limit():
        if files is not None:
            resource.setrlimit(resource.RLIMIT_NOFILE, (files, files))
    return subprocess.run(argv, env=env, capture_output=True, timeout=timeout, cwd=cwd, preexec_fn=limit)


def case_no_display(args):
    """Where no window can be had, one line that names the program and the real cause, and status 1; where
    one can, a window, whatever a window library of another program would be told by its variables."""
    argv = [args.program] + ([args.driver] if args.program == args.probe else [])
    free = next(n for n in range(977, 1100) if not os.path.exists(f"/tmp/.X11-unix/X{n}"))
    server_display = "SERVER"  # stands for the private Xvfb's display
    no_display = "cannot open a window: no display (is DISPLAY set?)"
    unreachable = "cannot open a window on display {display}: "
    # (case, environment changes (None: unset), descriptor limit, what comes: a window, or the line's start
    # and a part of its reason)
    cases = [
        ("DISPLAY unset", {"DISPLAY": None}, None, (no_display, "")),
        ("DISPLAY empty", {"DISPLAY": ""}, None, (no_display, "")),
        ("no DISPLAY, WAYLAND_DISPLAY names no socket", {"DISPLAY": None, "WAYLAND_DISPLAY": "wayland-none"}, None,
         (no_display, "")),
        ("no server at the number", {"DISPLAY": f":{free}"}, None, (unreachable, "no X server is running there")),
        ("no server at the number, screen 0", {"DISPLAY": f":{free}.0"}, None,
         (unreachable, "no X server is running there")),
        ("unknown host", {"DISPLAY": "no-such-host.invalid:0"}, None, (unreachable, "unknown host")),
        ("not a display name", {"DISPLAY": "nonsense"}, None, (unreachable, "not of the form")),
        ("descriptors exhausted", {"DISPLAY": server_display}, 5,
         (unreachable, "no file descriptor is free for the connection (the process may have 5 open, ulimit -n)")),
        ("one descriptor to spare", {"DISPLAY": server_display}, 6, "window"),
        ("SDL_VIDEODRIVER=wayland", {"DISPLAY": server_display, "SDL_VIDEODRIVER": "wayland"}, None, "window"),
        ("SDL_VIDEODRIVER=dummy", {"DISPLAY": server_display, "SDL_VIDEODRIVER": "dummy"}, None, "window"),
        ("SDL_VIDEODRIVER=garbage", {"DISPLAY": server_display, "SDL_VIDEODRIVER": "garbage"}, None, "window"),
    ]
    with XServer(800, 600) as server:
        for name, changes, files, want in cases:
            env = {k: v for k, v in os.environ.items() if k not in ("WAYLAND_DISPLAY", "SDL_VIDEODRIVER")}
            for key, value in changes.items():
                if value is None:
                    env.pop(key, None)
                else:
                    env[key] = server.display if value == server_display else value
            if files is not None:
                env["LSAN_OPTIONS"] = "detect_leaks=0"  # the leak check at the end needs descriptors of its own
            if want == "window":
                proc = subprocess.Popen(argv, env=env, cwd=args.workdir, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.PIPE, preexec_fn=lambda: resource.setrlimit(
                                            resource.RLIMIT_NOFILE, (files, files)) if files else None)
                found = server.find_window(f"^{args.title}$", proc, 10.0)
                if found:
                    proc.send_signal(signal.SIGTERM)
                try:
                    status = proc.wait(5)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    status = proc.wait()
                err = proc.stderr.read().decode(errors="replace")
                check(found is not None and status == 0 and err == "",
                      f"{name}: expected a window and the Esc path's status 0, nothing on stderr; window {found}, "
                      f"status {status}, stderr {err!r}")
                continue
            started = time.monotonic()
            try:
                result = run_limited(argv, env, args.workdir, files)
            except subprocess.TimeoutExpired:
                check(False, f"{name}: still running after 10 s")
                continue
            elapsed = time.monotonic() - started
            err = result.stderr.decode(errors="replace")
            start, why = want
            line = f"{args.title}: " + start.format(display=env.get("DISPLAY", ""))
            check(result.returncode == 1, f"{name}: exit status {result.returncode}, expected 1")
            check(elapsed < 1.0 or why == "unknown host", f"{name}: took {elapsed:.2f} s")
            check(err.count("\n") == 1 and err.startswith(line) and why in err,
                  f"{name}: expected one line {line!r} saying {why!r}, got {err!r}")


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
    window keeps changing where it draws, a few times a second at least. The
    probe's pass count, drawn in binary, never shows the same twice."""
    with XServer(800, 600) as server, start_probe(server, args, "draw") as probe:
        w, h, _ = window_image(server, probe.window)
        scale, left, top = layout(w, h, *probe.screen)

        def strip():
            _, _, rgb = window_image(server, probe.window)
            out = []
            for y in (30, 46):
                for x in range(16, 272, 8):
                    i = ((top + y * scale) * w + left + x * scale) * 3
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


def process_state(pid):
    with open(f"/proc/{pid}/stat") as f:
        return f.read().rsplit(")", 1)[1].split()[0]


def handlers_in(pid, seconds):
    """Waits until the process catches SIGTERM; whether it did in time."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            with open(f"/proc/{pid}/status") as f:
                caught = next(int(line.split()[1], 16) for line in f if line.startswith("SigCgt:"))
            if caught & (1 << (signal.SIGTERM - 1)):
                return True
        except (OSError, StopIteration):
            pass
        time.sleep(0.0002)
    return False


def case_process_entry(args):
    """What a process meets at its start: a signal at any moment of the start-up ends the program through
    Esc (status 0); a second SIGTERM or SIGINT while the first is pending ends it at once; with standard
    output and error closed, a lost display still ends it with status 1, never by SIGPIPE."""
    argv = [args.program] + ([args.driver] if args.program == args.probe else [])
    os.makedirs(args.workdir, exist_ok=True)
    with XServer(800, 600) as server:
        # The handlers are in before the program opens any connection: the order of its system calls.
        trace = os.path.join(args.workdir, "start.strace")
        env = dict(server.env(), LSAN_OPTIONS="detect_leaks=0")  # the leak check does not work under ptrace
        traced = subprocess.Popen(["strace", "-f", "-qq", "-e", "trace=rt_sigaction,socket", "-o", trace, *argv],
                                  env=env, cwd=args.workdir, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        window = server.find_window(f"^{args.title}$", traced, 20.0)
        if check(window is not None, "no window under strace"):
            os.kill(int(server.xdotool("getwindowpid", window).strip()), signal.SIGTERM)
        check(traced.wait(10) == 0, "the traced program did not end with status 0 at SIGTERM")
        with open(trace) as f:
            calls = [line.split(None, 1)[1] for line in f if " " in line]
        handler = next((i for i, c in enumerate(calls) if c.startswith("rt_sigaction(SIGTERM, {sa_handler=0x")), None)
        connection = next((i for i, c in enumerate(calls) if c.startswith("socket(")), None)
        check(handler is not None and connection is not None and handler < connection,
              f"SIGTERM's handler installed at call {handler}, the first socket made at call {connection}")
        # A signal at moments of the start-up (once the process is past the loader, whose time is not ours).
        for delay_ms in (0, 0, 0, 10, 20, 40):
            proc = subprocess.Popen(argv, env=server.env(), cwd=args.workdir, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)
            started = time.monotonic()
            handled = handlers_in(proc.pid, 5.0)
            time.sleep(max(0.0, started + delay_ms / 1000 - time.monotonic()))
            proc.send_signal(signal.SIGTERM)
            try:
                status = proc.wait(5)
            except subprocess.TimeoutExpired:
                proc.kill()
                status = f"still running ({proc.wait()})"
            check(handled and status == 0,
                  f"SIGTERM {delay_ms} ms after exec: expected the Esc path's status 0, got {status}")
        # (signals sent while the program is stopped, then SIGCONT; how it ends)
        for sent, want in (((signal.SIGTERM,), 0), ((signal.SIGINT,), 0), ((signal.SIGHUP, signal.SIGHUP), 0),
                           ((signal.SIGTERM, signal.SIGINT), -signal.SIGTERM),
                           ((signal.SIGINT, signal.SIGTERM), -signal.SIGTERM),
                           ((signal.SIGHUP, signal.SIGINT), -signal.SIGINT)):
            with Program(server, argv, args.title, cwd=args.workdir) as program:
                program.proc.send_signal(signal.SIGSTOP)
                # Both pending once it is stopped: SIGCONT delivers the lower-numbered first.
                deadline = time.monotonic() + 5
                while process_state(program.proc.pid) != "T" and time.monotonic() < deadline:
                    time.sleep(0.001)
                for number in sent:
                    program.proc.send_signal(number)
                program.proc.send_signal(signal.SIGCONT)
                status = program.wait_exit(5)
                names = "+".join(signal.Signals(n).name for n in sent)
                check(status == want, f"{names} while stopped: expected status {want}, got {status}")
    for closed in ((1, 2), (0, 1, 2)):
        server = XServer(800, 600)
        try:
            proc = subprocess.Popen(argv, env=server.env(), cwd=args.workdir, stdin=subprocess.DEVNULL,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                    preexec_fn=lambda: [os.close(fd) for fd in closed])
            found = server.find_window(f"^{args.title}$", proc, 10.0)
            check(found is not None, f"descriptors {closed} closed: no window")
            server.proc.kill()
            server.proc.wait(5)
            try:
                status = proc.wait(5)
            except subprocess.TimeoutExpired:
                proc.kill()
                status = f"still running ({proc.wait()})"
            check(status == 1, f"descriptors {closed} closed, display lost: expected status 1, got {status}")
        finally:
            server.close()


def case_screen_sizes(args):
    """The window takes the largest integer scale that fits the screen, centred; on a screen smaller than
    the program's its top-left corner is the screen's, never off it; the picture is whole either way."""
    # (screen size, the window's place and size expected for a 640 x 480 screen)
    cases = [((320, 240), (0, 0, 640, 480)), ((640, 480), (0, 0, 640, 480)), ((700, 400), (30, 0, 640, 480)),
             ((800, 600), (80, 60, 640, 480)), ((1000, 479), (180, 0, 640, 480)),
             ((1280, 1024), (0, 32, 1280, 960)), ((2000, 1000), (360, 20, 1280, 960))]
    for size, want in cases:
        with XServer(*size) as server, start_probe(server, args) as probe:
            got = probe.geometry()
            check(got == want, f"screen {size[0]}x{size[1]}: window at {got}, expected {want}")
            check_picture(server, probe, (0, 0, 6, 4))


def case_screen_change(args):
    """When the screen changes size (RANDR), the window is fitted and placed again by the same rule, and
    shows the same picture."""
    # (the size the screen changes to, the window's place and size expected)
    steps = [((800, 600), (80, 60, 640, 480)), ((320, 240), (0, 0, 640, 480)),
             ((1280, 1024), (0, 32, 1280, 960)), ((1000, 479), (180, 0, 640, 480))]
    with XServer(1280, 1024) as server, start_probe(server, args) as probe:
        for size, want in steps:
            result = server.run(args.screen_size, *size)
            check(result.returncode == 0, f"screen_size failed: {result.stderr!r}")
            deadline = time.monotonic() + 3
            while probe.geometry() != want and time.monotonic() < deadline:
                time.sleep(0.05)
            got = probe.geometry()
            check(got == want, f"screen now {size[0]}x{size[1]}: window at {got}, expected {want}")
            time.sleep(0.2)
            check_picture(server, probe, (0, 0, 6, 4))
            gx, gy, gw, gh = got
            check_picture(server, probe, (gw - 5, gh - 4, gw, gh))


def case_uncovered(args):
    """A window that covered the program's goes away: the part it covered shows the picture again."""
    with XServer(800, 600) as server, start_probe(server, args) as probe:
        gx, gy, gw, gh = probe.geometry()
        for place in ((gx - 20, gy - 20), (gx + 40, gy - 10), (gx + gw - 150, gy + gh - 150)):
            cover = subprocess.Popen(["xlogo", "-geometry", f"200x200+{place[0]}+{place[1]}"], env=server.env(),
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                check(server.find_window("^xlogo$", cover, 10.0) is not None, "no xlogo window")
                time.sleep(0.2)
            finally:
                cover.terminate()
                cover.wait(5)
            time.sleep(0.3)
            check_picture(server, probe, (0, 0, 70, 10))
            check_picture(server, probe, (gw - 70, gh - 10, gw, gh))


def case_remapped(args):
    """A window taken off the screen and put back (as a window manager does to an icon and back) shows the
    picture again, in the bare root's place."""
    with XServer(800, 600) as server, start_probe(server, args) as probe:
        gx, gy, gw, gh = probe.geometry()
        for _ in range(2):
            server.xdotool("windowunmap", "--sync", probe.window)
            time.sleep(0.2)
            server.xdotool("windowmap", "--sync", probe.window)
            time.sleep(0.3)
            check_picture(server, probe, (0, 0, 70, 10))
            check_picture(server, probe, (gw - 70, gh - 10, gw, gh))


# The driver's palette, device colours 0 to 15.
PALETTE = [0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
           0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF]


def nearest(colour, bits):
    """The colour as a visual of (red, green, blue) bits a channel shows it at best: each channel the
    nearest of its levels, a level read back as level * 255 / (2^bits - 1)."""
    out = 0
    for shift, n in zip((16, 8, 0), bits):
        top = (1 << n) - 1
        level = round(((colour >> shift) & 0xFF) * top / 255)
        out |= round(level * 255 / top) << shift
    return out


def case_depths(args):
    """On every screen depth the X server offers, the window shows each device colour as the nearest the
    depth can hold, read through the window's own colormap; black is black."""
    # (depth, Xvfb options, bits of red, green and blue in the visual the window should get)
    cases = [(8, (), (3, 3, 2)), (8, ("-cc", "3"), (3, 3, 2)), (15, (), (5, 5, 5)), (16, (), (5, 6, 5)),
             (16, ("-cc", "5"), (5, 6, 5)), (24, (), (8, 8, 8)), (24, ("-cc", "5"), (8, 8, 8)),
             (30, (), (10, 10, 10))]
    for depth, options, bits in cases:
        label = f"depth {depth} {' '.join(options)}".strip()
        with XServer(800, 600, depth, options) as server:
            probe = Program(server, [args.probe, args.driver, "bars"], args.title)
            try:
                line = probe.read_line(5.0)
                if not check(line is not None and line.startswith("screen "), f"{label}: probe said {line!r}"):
                    continue
                probe.drain(0.3)
                dump = server.run("xwd", "-silent", "-id", probe.window).stdout
                width, height, colour, _ = read_xwd(dump)
                gx, gy, gw, gh = probe.geometry()
                scale, left, top = layout(width, height, 640, int(line.split()[2]))
                got = [colour(left + (40 * i + 20) * scale, top + 40 * scale) for i in range(16)]
                want = [nearest(c, bits) for c in PALETTE]
                off = [f"{i}: {g:06X} for {w:06X}" for i, (g, w) in enumerate(zip(got, want))
                       if any(abs((g >> sh & 0xFF) - (w >> sh & 0xFF)) > 1 for sh in (16, 8, 0))]
                check(not off and got[0] == 0, f"{label}: device colours read back off: {off}")
            finally:
                probe.close()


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
         "depths": case_depths, "process_entry": case_process_entry,
         "screen_sizes": case_screen_sizes, "screen_change": case_screen_change,
         "uncovered": case_uncovered, "remapped": case_remapped, "draw_every_pass": case_draw_every_pass}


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
    parser.add_argument("--screen-size")
    parser.add_argument("--xvfb-option", action="append", default=[],
                        help="passed to Xvfb, e.g. -extension MIT-SHM to take an extension away")
    parser.add_argument("--xprobe")
    parser.add_argument("--seconds", type=float, default=4.0)
    parser.add_argument("--workdir", default=os.getcwd())
    parser.add_argument("--sanitized", action="store_true", help="the programs are the sanitizer build's")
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
