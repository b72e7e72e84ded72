"""The deliverables used as a user would: a real window under a private Xvfb,
driven from outside with xdotool and read from outside only (screenshots of
the window, the ptr_shp.c written into a fresh working directory, the exit
status). One case per run: editor_test.py <case> --program <deliverable>;
the exit status is the verdict, and each failure says what was expected and
what came.

What the test expects comes from a small model of the picture (cell states,
the colour each cell was last painted in, the rotations with wrap-around and
the export format), never from the program's own output."""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from window_test import layout  # noqa: E402
from file_watch import SaveCounter  # noqa: E402
from xsession import Program, XServer  # noqa: E402

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL:", message, flush=True)
    return condition


# ---------------------------------------------------------------------------
# The model of the picture.

TRANSPARENT, CURSOR, MASK = 0, 1, 2
MODE_CURSOR, MODE_MASK = "cursor", "mask"

# Logical colour -> device colour under scheme 0 and scheme 1, for the colours
# the grid is drawn in, and the drivers' default palette.
COLOUR_MAP = {0: (0, 0), 4: (8, 4), 7: (7, 0), 8: (8, 7), 15: (15, 15)}
PALETTE = {0: 0x000000, 4: 0xAA0000, 7: 0xAAAAAA, 8: 0x555555, 15: 0xFFFFFF}

# One character per colour in the text pictures of failure messages.
LETTERS = {0x000000: "_", 0xAA0000: "r", 0xAAAAAA: "=", 0x555555: "o", 0xFFFFFF: "#", 0xAA00AA: "m"}
LEGEND = "(_ 000000, r AA0000, = AAAAAA, o 555555, # FFFFFF, m AA00AA, ? mixed or other)"


def device_rgb(logical, scheme):
    return PALETTE[COLOUR_MAP[logical][scheme]]


class Picture:
    """Cell states, indexed [column][row], and the logical colour each cell shows."""

    def __init__(self):
        self.state = [[TRANSPARENT] * 16 for _ in range(16)]
        self.shown = [[7] * 16 for _ in range(16)]
        self.mode = MODE_CURSOR

    def toggle(self, c, r):
        own = CURSOR if self.mode == MODE_CURSOR else MASK
        new = TRANSPARENT if self.state[c][r] == own else own
        self.state[c][r] = new
        self.shown[c][r] = {TRANSPARENT: 7, CURSOR: 15, MASK: 4}[new]

    def rotate(self, dx, dy):
        moved = [[TRANSPARENT] * 16 for _ in range(16)]
        for c in range(16):
            for r in range(16):
                moved[(c + dx) % 16][(r + dy) % 16] = self.state[c][r]
        for c in range(16):
            for r in range(16):
                if moved[c][r] != self.state[c][r]:
                    self.state[c][r] = moved[c][r]
                    self.shown[c][r] = {TRANSPARENT: 7, CURSOR: 15, MASK: 8}[moved[c][r]]

    def rows(self, scheme):
        return ["".join(LETTERS[device_rgb(self.shown[c][r], scheme)] for c in range(16)) for r in range(16)]

    def export(self):
        """The bytes of ptr_shp.c for this picture."""
        lines = []
        for name, one in (("mouse_mask", TRANSPARENT), ("mouse_cursor", CURSOR)):
            lines.append(f"unsigned int {name}[]{{")
            for r in range(16):
                bits = "".join("1" if self.state[c][r] == one else "0" for c in range(16))
                comma = "," if r < 15 else ""
                lines.append(f"\t0x{int(bits, 2):04x}{comma}\t\t\t/* {bits} */")
            lines.append("};")
        data = "".join(line + "\r\n" for line in lines).encode("ascii")
        assert len(data) == 1184, len(data)
        return data


# ---------------------------------------------------------------------------
# Screen geometry of the editor dialog.

CLIENT_X, CLIENT_Y = 304, 126
BUTTONS = {  # label: client-relative x, y, w, h
    "mask": (0, 176, 87, 20), "cursor": (88, 176, 87, 20),
    "left": (0, 197, 43, 20), "right": (44, 197, 43, 20),
    "up": (88, 197, 43, 20), "down": (132, 197, 43, 20),
    "save": (0, 218, 175, 20),
}
ROTATIONS = {"left": (-1, 0), "right": (1, 0), "up": (0, -1), "down": (0, 1)}
CLOSE_BOX = (305, 105, 15, 15)
PARK = (100, 300)  # screen background, far from the dialog: the pointer rests here for screenshots


def cell_middle(c, r):
    return 309 + 11 * c, 131 + 11 * r


def cell_low_right(c, r):
    """The last interior pixel of a cell: with the hot spot (4, 1) there, the
    pointer leaves the cell's top interior row uncovered."""
    return 313 + 11 * c, 135 + 11 * r


def cell_top_left(c, r):
    return 305 + 11 * c, 127 + 11 * r


def button_middle(name):
    x, y, w, h = BUTTONS[name]
    return CLIENT_X + x + w // 2, CLIENT_Y + y + h // 2


# ---------------------------------------------------------------------------
# The program in its window.

class Screen:
    """What the window shows, read back in screen pixels."""

    def __init__(self, width, height, rgb, scale, left, top):
        self.width, self.height, self.rgb = width, height, rgb
        self.scale, self.left, self.top = scale, left, top

    def pixel(self, x, y):
        wx, wy = self.left + x * self.scale, self.top + y * self.scale
        i = 3 * (wy * self.width + wx)
        r, g, b = self.rgb[i:i + 3]
        return (r << 16) | (g << 8) | b

    def letter(self, x0, y0, x1, y1):
        """The letter of the one colour filling (x0, y0)..(x1, y1), or '?'."""
        colours = {self.pixel(x, y) for x in range(x0, x1 + 1) for y in range(y0, y1 + 1)}
        return LETTERS.get(colours.pop(), "?") if len(colours) == 1 else "?"

    def grid_rows(self):
        return ["".join(self.letter(305 + 11 * c, 127 + 11 * r, 313 + 11 * c, 135 + 11 * r) for c in range(16))
                for r in range(16)]


def wait_for_file(path, want, seconds):
    """Waits up to `seconds` for the file at `path` to hold `want`; returns
    what it holds last (empty while it does not exist)."""
    deadline = time.monotonic() + seconds
    got = b""
    while time.monotonic() < deadline:
        if os.path.exists(path):
            with open(path, "rb") as f:
                got = f.read()
            if got == want:
                break
        time.sleep(0.05)
    return got


class Editor:
    """A deliverable running in a fresh working directory, driven as a user would."""

    def __init__(self, server, program, title, args, scheme, wrapper=(), prepare=None, workdir=None, beside=None):
        self.server = server
        self.scheme = scheme
        self.own_workdir = workdir is None
        self.workdir = workdir or tempfile.mkdtemp(prefix="pointsmith_e2e_")
        if prepare:
            prepare(self.workdir)
        self.program_path = program
        self.program = Program(server, [*wrapper, program, *args], title, cwd=self.workdir,
                               exclude=[beside.program.window] if beside else ())
        self.picture = Picture()
        gx, gy, gw, gh = self.program.geometry()
        self.origin = (gx, gy)
        self.window_size = (gw, gh)
        self.screen_size = None

    def close(self):
        self.program.close()
        if self.own_workdir:
            shutil.rmtree(self.workdir, ignore_errors=True)

    # Reading the window.

    def screenshot(self):
        xwd = self.server.run("xwd", "-silent", "-id", self.program.window).stdout
        rgb = subprocess.run(["convert", "xwd:-", "-depth", "8", "rgb:-"], input=xwd, capture_output=True,
                             check=True).stdout
        gw, gh = self.window_size
        if len(rgb) != gw * gh * 3:
            raise AssertionError(f"screenshot of {len(rgb)} bytes for a {gw}x{gh} window")
        return Screen(gw, gh, rgb, *layout(gw, gh, *self.screen_size))

    def wait_until(self, test, seconds=5.0):
        """Screenshots until test(screen) is true; returns (ok, last screen)."""
        deadline = time.monotonic() + seconds
        while True:
            if self.program.proc.poll() is not None:
                raise AssertionError(f"the program ended with status {self.program.proc.returncode}")
            screen = self.screenshot()
            if test(screen):
                return True, screen
            if time.monotonic() > deadline:
                return False, screen
            time.sleep(0.03)

    def wait_ready(self, screen_height):
        """Waits until the dialog is built and the grid shows all 256 cells transparent."""
        self.screen_size = (640, screen_height)
        check(self.window_size == (1280, 2 * screen_height),
              f"window {self.window_size} on a 1280x1024 screen: expected the 640x{screen_height} screen at scale 2")
        self.park()
        # Cell (15, 15) is drawn last; its top edge is light (15) in both schemes.
        ready, screen = self.wait_until(lambda s: s.pixel(305 + 165, 126 + 165) == 0xFFFFFF and
                                        s.grid_rows() == self.picture.rows(self.scheme), 10.0)
        if not ready:
            raise AssertionError("the editor dialog did not come up with an all-transparent grid; grid shows\n" +
                                 "\n".join(screen.grid_rows()))

    def expect_grid(self, label, seconds=5.0, park=True):
        """Parks the pointer (unless it is held clear of the grid) and waits for
        the grid to show the model's picture."""
        if park:
            self.park()
        want = self.picture.rows(self.scheme)
        ok, screen = self.wait_until(lambda s: s.grid_rows() == want, seconds)
        got = screen.grid_rows()
        return check(ok, f"{label}: cell interiors {LEGEND}\nwant  got\n" +
                     "\n".join(f"{w}  {g}{'  <--' if w != g else ''}" for w, g in zip(want, got)))

    # Acting.

    def move_window(self, left, top):
        self.server.xdotool("windowmove", "--sync", self.program.window, left, top)
        self.origin = self.program.geometry()[:2]
        check(self.origin == (left, top), f"the window went to {self.origin}, not to ({left}, {top})")

    def window_point(self, x, y):
        """The X screen point inside the window pixel block of screen pixel (x, y)."""
        scale, left, top = layout(*self.window_size, *self.screen_size)
        return self.origin[0] + left + x * scale + scale // 2, self.origin[1] + top + y * scale + scale // 2

    def move(self, x, y):
        self.server.xdotool("mousemove", *self.window_point(x, y))

    def park(self):
        self.move(*PARK)

    def press(self):
        self.server.xdotool("mousedown", 1)

    def release(self):
        self.server.xdotool("mouseup", 1)

    def held_click(self, x, y, hold=0.06):
        self.move(x, y)
        time.sleep(0.02)
        self.press()
        time.sleep(hold)
        self.release()
        time.sleep(0.02)

    def quick_click(self, x, y):
        self.server.xdotool("mousemove", *self.window_point(x, y), "click", 1)

    def paint(self, cells, quick=False, hold=0.06):
        for c, r in cells:
            if quick:
                self.quick_click(*cell_middle(c, r))
            else:
                self.held_click(*cell_middle(c, r), hold)
            self.picture.toggle(c, r)

    def button(self, name, hold=0.06):
        self.held_click(*button_middle(name), hold)
        if name in ("mask", "cursor"):
            self.picture.mode = {"mask": MODE_MASK, "cursor": MODE_CURSOR}[name]
        elif name in ROTATIONS:
            self.picture.rotate(*ROTATIONS[name])

    def drag(self, label, cells, start=None, through=()):
        """Holds the button from `start` (or the first cell), passes `through`
        outside points and then enters `cells` one by one, waiting at each until
        the program has toggled it."""
        points = ([start] if start else []) + list(through)
        first, *rest = points or [cell_low_right(*cells[0])]
        self.move(*first)
        time.sleep(0.03)
        self.press()
        for point in rest:
            time.sleep(0.03)
            self.move(*point)
        for i, (c, r) in enumerate(cells):
            if points or i:
                time.sleep(0.03)
                self.move(*cell_low_right(c, r))
            self.picture.toggle(c, r)
            want = LETTERS[device_rgb(self.picture.shown[c][r], self.scheme)]
            sample = cell_top_left(c, r)
            ok, screen = self.wait_until(lambda s: LETTERS.get(s.pixel(*sample), "?") == want, 3.0)
            if not check(ok, f"{label}: cell ({c}, {r}) entered with the button held shows "
                         f"{LETTERS.get(screen.pixel(*sample), '?')!r}, expected {want!r} {LEGEND}"):
                break
        time.sleep(0.03)
        self.release()

    def expect_raised(self, label, c, r):
        """A released cell has light (15) left and top edges, dark (8) right and bottom ones."""
        self.park()
        x, y = CLIENT_X + 11 * c, CLIENT_Y + 11 * r
        light, dark = device_rgb(15, self.scheme), device_rgb(8, self.scheme)
        want = {"left": light, "top": light, "right": dark, "bottom": dark}
        sides = {"left": [(x, y + i) for i in range(11)], "top": [(x + i, y) for i in range(11)],
                 "right": [(x + 10, y + i) for i in range(1, 11)], "bottom": [(x + i, y + 10) for i in range(1, 11)]}
        ok, screen = self.wait_until(lambda s: all({s.pixel(*p) for p in sides[k]} == {want[k]} for k in sides), 3.0)
        got = {k: " ".join(sorted({f"{screen.pixel(*p):06X}" for p in sides[k]})) for k in sides}
        return check(ok, f"{label}: edges of cell ({c}, {r}) expected raised "
                     f"{ {k: f'{v:06X}' for k, v in want.items()} }, got {got}")

    def drag_over_buttons(self, label, names, start):
        """Holds the button from `start` and enters the buttons `names` one by
        one; the grid stays clear of the pointer, so each rotation is checked
        as it happens, and entering the save button saves."""
        self.move(*start)
        time.sleep(0.03)
        self.press()
        for name in names:
            time.sleep(0.03)
            self.move(*button_middle(name))
            if name == "save":
                self.compare_file(f"{label}: entering the save button")
            else:
                self.picture.rotate(*ROTATIONS[name])
                self.expect_grid(f"{label}: entering {name!r}", park=False)
        time.sleep(0.03)
        self.release()

    def key(self, *names):
        self.server.xdotool("windowfocus", "--sync", self.program.window)
        self.server.xdotool("key", "--delay", 30, *names)

    def save_and_compare(self, label):
        """Presses the save button and compares ptr_shp.c with the model's export."""
        self.button("save")
        return self.compare_file(label)

    def compare_file(self, label):
        """Waits for ptr_shp.c to hold the model's export."""
        want = self.picture.export()
        got = wait_for_file(os.path.join(self.workdir, "ptr_shp.c"), want, 5.0)
        if got == want:
            return True
        want_lines, got_lines = want.split(b"\n"), got.split(b"\n")
        first = next((i for i, (w, g) in enumerate(zip(want_lines, got_lines)) if w != g),
                     min(len(want_lines), len(got_lines)))
        return check(False, f"{label}: ptr_shp.c is {len(got)} bytes, expected {len(want)}; first difference "
                     f"in line {first + 1}: want {want_lines[first:first + 1]!r}, got {got_lines[first:first + 1]!r}")

    def end_with_esc(self, label):
        self.key("Escape")
        status = self.program.wait_exit(5)
        check(status == 0, f"{label}: Esc should end the program with status 0, got {status}")


# ---------------------------------------------------------------------------
# The cases.

def case_paint(editor):
    """Both paint modes, clicks held and quick, a drag along a row, a click on
    a cell already in the mode's state, two rotations with wrap-around, and
    the saved file."""
    editor.paint([(0, 0), (3, 2)])
    editor.paint([(4, 8)], hold=0.4)
    editor.paint([(15, 15)], quick=True)
    editor.expect_grid("cursor mode clicks (one held still for 0.4 s, one a quick click)")
    editor.expect_raised("a painted cell after the release", 4, 8)

    editor.button("mask")
    editor.paint([(3, 2), (6, 5), (5, 8)])
    # Along row 8: (4, 8) holds a cursor pixel and (5, 8) a mask pixel already.
    editor.drag("drag along row 8", [(c, 8) for c in range(2, 10)])
    editor.paint([(6, 5)])
    editor.expect_grid("mask mode clicks, the drag along row 8 and a mask cell clicked back to transparent")

    editor.button("cursor")
    editor.paint([(9, 8)])
    editor.expect_grid("cursor mode click on a mask cell")

    editor.button("right", hold=0.4)
    editor.expect_grid("rotation right, held for 0.4 s (column 15 wraps to column 0)")
    editor.button("up")
    editor.expect_grid("rotation up (row 0 wraps to row 15)")
    editor.save_and_compare("save after painting and rotating")
    editor.paint([(8, 12)])
    editor.save_and_compare("a second save replaces the first file")
    editor.end_with_esc("after saving")


def case_drag_from_outside(editor):
    """Drags that start with the button held on the screen background, on the
    dialog's title bar and on the dialog's frame toggle the cells they enter;
    a drag across the arrow buttons rotates once per button entered, and
    entering the save button saves."""
    editor.drag("from the screen background into row 1", [(c, 1) for c in range(5)],
                start=(250, 146), through=[(280, 146), (302, 146)])
    editor.drag("from the title bar down column 8", [(8, r) for r in range(4)],
                start=(401, 112), through=[(401, 124)])
    editor.button("mask")
    editor.drag("from the dialog frame left along row 3", [(c, 3) for c in range(15, 11, -1)],
                start=(482, 168), through=[(481, 168)])
    editor.expect_grid("after the three drags")
    # From the screen background across the four arrow buttons, then down into the save button.
    editor.drag_over_buttons("drag over the buttons", ["left", "right", "up", "down", "save"], start=(290, 333))
    editor.expect_grid("after the drag over the buttons")
    editor.paint([(0, 15)])
    editor.save_and_compare("save after the drags")
    editor.end_with_esc("after the drags")


def case_close_box(editor):
    """A press on the close box's edge does nothing; a press strictly inside
    ends the program with status 0 at once, before the release."""
    editor.paint([(7, 7)])
    x, y, w, h = CLOSE_BOX
    editor.held_click(x, y + h // 2)
    editor.held_click(x + w // 2, y)
    check(editor.program.wait_exit(0.3) is None, "a click on the close box's outer ring ended the program")
    editor.expect_grid("after clicks on the close box's outer ring")
    editor.move(x + w // 2, y + h // 2)
    time.sleep(0.03)
    editor.press()
    status = editor.program.wait_exit(5)
    editor.release()
    check(status == 0, f"a press strictly inside the close box: expected exit status 0 before the release, "
          f"got {status}")
    check(not os.path.exists(os.path.join(editor.workdir, "ptr_shp.c")), "ptr_shp.c written without a save")


def case_keys(editor):
    """Keys other than Esc are read and dropped (arrow keys do not rotate);
    Esc ends the program with status 0."""
    editor.paint([(0, 0), (5, 9)])
    editor.expect_grid("two cursor cells")
    editor.key("a", "shift+z", "Return", "space", "Up", "Down", "Left", "Right", "Tab", "BackSpace", "F1",
               "Home", "Delete", "1")
    check(editor.program.wait_exit(0.3) is None, "keys other than Esc ended the program")
    editor.expect_grid("after letters, Enter and arrow keys (nothing changes)")
    # The active title bar (logical 5) left of its text, and the close box's light corner.
    screen = editor.screenshot()
    bar = screen.letter(322, 106, 325, 118)
    check(bar == "m" and screen.pixel(305, 105) == 0xFFFFFF,
          f"the dialog's title bar and close box are not there after the keys: the bar left of the title "
          f"shows {bar!r}, expected 'm' {LEGEND}; the close box's corner {screen.pixel(305, 105):06X}")
    editor.end_with_esc("after the ignored keys")
    check(not os.path.exists(os.path.join(editor.workdir, "ptr_shp.c")), "ptr_shp.c written without a save")


def case_alt_colours(editor):
    """Under /M a painted mask cell shows logical 4 (device 4) and a mask cell
    repainted by a rotation logical 8 (device 7); transparent cells are black."""
    editor.button("mask")
    editor.paint([(2, 3), (9, 9), (10, 9), (7, 7)])
    editor.button("cursor")
    editor.paint([(12, 12)])
    editor.expect_grid("painted under /M")
    # (10, 9) moves onto the mask cell (9, 9), which is not repainted and stays red.
    editor.button("left")
    editor.button("mask")
    editor.paint([(4, 4)])
    editor.expect_grid("rotated left, then a fresh mask cell")
    editor.expect_raised("a cell repainted by the rotation under /M (dark edges AAAAAA)", 1, 3)
    editor.save_and_compare("save under /M")
    editor.end_with_esc("under /M")


def case_save_refused(editor):
    """When ptr_shp.c cannot be opened for writing (a directory of that name
    stands there), the save writes nothing and the editor goes on."""
    path = os.path.join(editor.workdir, "ptr_shp.c")
    os.mkdir(path)
    editor.paint([(2, 2)])
    editor.button("save")
    editor.paint([(3, 3)])
    editor.expect_grid("painting after a refused save")
    check(os.path.isdir(path) and not os.listdir(path), "the directory named ptr_shp.c was changed by the save")
    check(os.listdir(editor.workdir) == ["ptr_shp.c"],
          f"the working directory holds {sorted(os.listdir(editor.workdir))} after a refused save")
    editor.end_with_esc("after a refused save")


def case_save_size_limit(editor):
    """Under a file-size limit smaller than the export (prlimit --fsize) a save
    fails silently: the program goes on, the old ptr_shp.c stays byte for
    byte and no temporary file is left."""
    path = os.path.join(editor.workdir, "ptr_shp.c")
    old = b"unsigned int old_export[]{\r\n};\r\n"
    with open(path, "wb") as f:
        f.write(old)
    editor.paint([(2, 2)])
    editor.button("save")
    time.sleep(0.3)
    editor.paint([(3, 3)])
    editor.expect_grid("painting after a save over the size limit")
    with open(path, "rb") as f:
        check(f.read() == old, "the old ptr_shp.c was changed by a save that could not be written whole")
    check(os.listdir(editor.workdir) == ["ptr_shp.c"],
          f"the working directory holds {sorted(os.listdir(editor.workdir))} after a save over the size limit")
    editor.end_with_esc("after a save over the size limit")


def case_save_links(editor):
    """A save writes through links as opening ptr_shp.c would: a dangling
    symbolic link gets the file it names and stays a link; a file with a
    second hard link keeps sharing the new text; no set-user-ID bit survives;
    a file of the temporary name that older versions used (here a link) is
    neither followed nor removed."""
    wd = editor.workdir
    path, temporary, victim = (os.path.join(wd, n) for n in ("ptr_shp.c", ".ptr_shp.c.tmp", "victim.c"))
    old = b"kept byte for byte\r\n"
    os.symlink("target.c", path)
    editor.paint([(1, 1)])
    editor.save_and_compare("save through a dangling link")
    check(os.path.islink(path) and os.readlink(path) == "target.c", "ptr_shp.c is no longer the link to target.c")
    check(sorted(os.listdir(wd)) == ["ptr_shp.c", "target.c"],
          f"after saving through a link the directory holds {sorted(os.listdir(wd))}")

    os.unlink(path)
    with open(path, "wb") as f:
        f.write(old)
    os.chmod(path, 0o4755)
    other = os.path.join(wd, "other_name.c")
    os.link(path, other)
    editor.paint([(2, 1)])
    editor.save_and_compare("save of a file with two names")
    with open(other, "rb") as f:
        check(f.read() == editor.picture.export(), "the second hard link kept the old text")
    mode = os.stat(path).st_mode & 0o7777
    check(mode == 0o755, f"the saved file has mode {mode:o}, expected 755 (set-user-ID dropped)")
    check(os.stat(path).st_nlink == 2, "the two names no longer share one file")

    os.unlink(other)
    with open(victim, "wb") as f:
        f.write(old)
    os.symlink("victim.c", temporary)
    editor.paint([(3, 1)])
    editor.save_and_compare("save with a link of an older version's temporary name beside the file")
    with open(victim, "rb") as f:
        check(f.read() == old, "the link of the temporary name was followed: victim.c changed")
    check(os.path.islink(temporary) and os.readlink(temporary) == "victim.c",
          "the link of the temporary name, which the save did not make, was changed or removed")
    check(sorted(os.listdir(wd)) == [".ptr_shp.c.tmp", "ptr_shp.c", "target.c", "victim.c"],
          f"after a save beside a link of the temporary name the directory holds {sorted(os.listdir(wd))}")
    editor.end_with_esc("after the saves through links")


def prepare_locked_directory(workdir):
    """A writable ptr_shp.c in a directory that its user cannot create files in."""
    with open(os.path.join(workdir, "ptr_shp.c"), "wb") as f:
        f.write(b"old\r\n")
    os.chmod(os.path.join(workdir, "ptr_shp.c"), 0o666)
    os.chmod(workdir, 0o555)


def case_save_in_place(editor):
    """Run as an unprivileged user, the save succeeds where opening ptr_shp.c
    for writing would: the file is written in place and nothing is created."""
    path = os.path.join(editor.workdir, "ptr_shp.c")
    inode = os.stat(path).st_ino
    editor.paint([(4, 4), (5, 5)])
    editor.save_and_compare("save in a directory that takes no new file")
    check(os.stat(path).st_ino == inode, "the file was replaced instead of written in place")
    check(os.listdir(editor.workdir) == ["ptr_shp.c"],
          f"the locked directory holds {sorted(os.listdir(editor.workdir))}")
    editor.end_with_esc("after a save in place")


# The program's two pointers as a user sees them: '.' shows the screen
# through, '#' is black and 'O' white; the hot spot is at (4, 1) and (2, 1).
HAND = ("...####.........", "...#OO#.........", "...#OO#.........", "...#OO#.........",
        "...#OO####......", "...#OO#OO####...", ".###OO#OO#OO###.", "##O#OO#OO#OO#O#.",
        "#OO#OO#OO#OO#O#.", "#OO#OOOOOOOOOO#.", "#OOOOOOOOOOOOO#.", "#OOOOOOOOOOOOO#.",
        "##OOOOOOOOOOOO#.", ".##OOOOOOOOOO##.", "..##OOOOOOOO##..", "...##########...")
PRESS = (".###............", ".#O##...........", ".#OO##..........", "..#OO#####......",
         "...#OO#OO####...", "...#OO#OO#OO###.", ".###OO#OO#OO#O#.", "##O#OO#OO#OO#O#.",
         "#OO#OO#OO#OO#O#.", "#OO#OOOOOOOOOO#.", "#OOOOOOOOOOOOO#.", "#OOOOOOOOOOOOO#.",
         "##OOOOOOOOOOOO#.", ".##OOOOOOOOOO##.", "..#OOOOOOOOOO#..", "..############..")
# A plain stretch of the title strip's bar (logical 7, no text) to look at a pointer on.
PLAIN = (560, 6)


def pointer_rows(screen, x, y, hot):
    """The 16 x 16 pixels from (x, y) - hot spot, read back in the legend above."""
    legend = {0xAAAAAA: ".", 0x000000: "#", 0xFFFFFF: "O"}
    return tuple("".join(legend.get(screen.pixel(x - hot[0] + c, y - hot[1] + r), "?") for c in range(16))
                 for r in range(16))


def case_pointer_shapes(editor):
    """The hand while the button is up; the pressing hand once something is
    redrawn with the button down; and each shape stays until the next redraw."""
    def expect_pointer(label, picture, hot):
        ok, screen = editor.wait_until(lambda s: pointer_rows(s, *PLAIN, hot) == picture)
        got = pointer_rows(screen, *PLAIN, hot)
        check(ok, f"{label}:\nwant              got\n" +
              "\n".join(f"{w}  {g}" for w, g in zip(picture, got)))

    editor.move(*PLAIN)
    expect_pointer("the hand at start", HAND, (4, 1))
    # A press on a cell redraws it with the button down: the pressing hand.
    editor.move(*cell_middle(3, 3))
    time.sleep(0.05)
    editor.press()
    time.sleep(0.1)
    editor.move(*PLAIN)
    expect_pointer("the pressing hand, carried out of the grid with the button held", PRESS, (2, 1))
    editor.release()
    time.sleep(0.1)
    editor.move(PLAIN[0] + 1, PLAIN[1])
    editor.move(*PLAIN)
    expect_pointer("still the pressing hand after a release where nothing is redrawn", PRESS, (2, 1))
    # A click on a cell: its release redraws the cell with the button up.
    editor.held_click(*cell_middle(5, 5))
    editor.move(*PLAIN)
    expect_pointer("the hand again after a release that redraws", HAND, (4, 1))
    editor.picture.toggle(3, 3)
    editor.picture.toggle(5, 5)
    editor.expect_grid("the two cells pressed on the way")
    editor.end_with_esc("after the pointer checks")


def case_fast_clicks(editor):
    """Clicks on "保存" at any speed each save once: 300 clicks with 0, 1 and
    5 ms between them give 300 saves each."""
    saves = SaveCounter(editor.workdir)
    try:
        editor.move(*button_middle("save"))
        time.sleep(0.05)
        for delay_ms in (0, 1, 5):
            before = saves.count
            started = time.monotonic()
            editor.server.xdotool("click", "--repeat", 300, "--delay", delay_ms, 1)
            clicked = time.monotonic() - started
            got = saves.settle(quiet_seconds=2.0) - before
            print(f"300 clicks {delay_ms} ms apart sent in {clicked:.2f} s, {got} saves, "
                  f"settled {time.monotonic() - started:.2f} s after the first")
            check(got == 300, f"300 clicks {delay_ms} ms apart on the save button: {got} saves")
    finally:
        saves.close()
    editor.compare_file("the file after 900 saves")
    editor.end_with_esc("after the fast clicks")


def case_stopped_clicks(editor):
    """Clicks made while the program is stopped (SIGSTOP) are all applied once
    it continues: five clicks on "保存" give five saves, five on a cell toggle it
    five times."""
    saves = SaveCounter(editor.workdir)
    pid = editor.program.proc.pid
    try:
        for target, label in ((button_middle("save"), "save button"), (cell_middle(6, 6), "cell (6, 6)")):
            editor.move(*target)
            time.sleep(0.05)
            os.kill(pid, signal.SIGSTOP)
            try:
                editor.server.xdotool("click", "--repeat", 5, "--delay", 30, 1)
                time.sleep(0.1)
            finally:
                os.kill(pid, signal.SIGCONT)
            if target == cell_middle(6, 6):
                for _ in range(5):
                    editor.picture.toggle(6, 6)
        got = saves.settle()
        check(got == 5, f"5 clicks on the save button while the program was stopped: {got} saves")
    finally:
        saves.close()
    editor.expect_grid("5 clicks on cell (6, 6) while the program was stopped")
    editor.end_with_esc("after the clicks while stopped")


def case_release_outside(editor):
    """A press on a cell as the pointer arrives from outside the window, taken
    out in one jump and released there, ends the press: moving back over the
    grid with no button paints nothing, and the next press is not swallowed."""
    gx, gy = editor.origin
    gw, gh = editor.window_size
    outside = (gx + gw // 2, gy + gh + 16)  # below the window, on the bare X screen
    if not check(outside[1] < 1024, f"no room below the window {editor.window_size} at {editor.origin}"):
        return
    for i in range(15):
        c, r = i, 2 + i % 3
        editor.server.xdotool("mousemove", *outside)
        time.sleep(0.03)
        editor.server.xdotool("mousemove", *editor.window_point(*cell_middle(c, r)), "mousedown", 1,
                              "mousemove", *outside, "mouseup", 1)
        editor.picture.toggle(c, r)
        time.sleep(0.05)
        # Back over row 12 with no button: nothing may be painted.
        for sweep in range(0, 16, 3):
            editor.move(*cell_middle(sweep, 12))
            time.sleep(0.01)
        if not editor.expect_grid(f"try {i + 1}: pressed on ({c}, {r}) on the way in, released outside, "
                                  f"then moved over row 12 with no button"):
            break
    editor.paint([(9, 14)])
    editor.expect_grid("a click after the releases outside")
    editor.save_and_compare("save after the releases outside")
    editor.end_with_esc("after the releases outside")


def case_two_editors(editor):
    """Two editors with different pictures in one directory, their "保存"
    clicked 0 to 3 ms apart, 40 rounds each: no click's save is lost (at
    least two saves a round, counted with inotify), ptr_shp.c is one of the
    two complete exports after every round, nothing is left beside it, and a
    user's own .ptr_shp.c.tmp stays."""
    wd = editor.workdir
    path, users_file = os.path.join(wd, "ptr_shp.c"), os.path.join(wd, ".ptr_shp.c.tmp")
    users_text = b"my own notes, not a save\n"
    with open(users_file, "wb") as f:
        f.write(users_text)
    other = Editor(editor.server, editor.program_path, editor.program.title, [], 0, workdir=wd, beside=editor)
    try:
        other.wait_ready(editor.screen_size[1])
        editor.move_window(0, 0)
        other.move_window(1280, 0)
        editor.paint([(0, 0), (1, 1)])
        other.paint([(15, 15)])
        editor.expect_grid("the first editor's picture")
        other.expect_grid("the second editor's picture")
        exports = {editor.picture.export(): "the first editor's", other.picture.export(): "the second editor's"}
        saves = SaveCounter(wd, closes=False)
        try:
            first, second = editor.window_point(*button_middle("save")), other.window_point(*button_middle("save"))
            rounds = lost = extra = 0
            for delay_ms in (0, 1, 2, 3):
                for round_number in range(40):
                    before = saves.count
                    pause = ["sleep", f"{delay_ms / 1000:.3f}"] if delay_ms else []
                    a, b = (first, second) if round_number % 2 == 0 else (second, first)
                    editor.server.xdotool("mousemove", *a, "click", 1, *pause, "mousemove", *b, "click", 1)
                    deadline = time.monotonic() + 5.0
                    while saves.poll(0.2) - before < 2 and time.monotonic() < deadline:
                        pass
                    got = saves.poll(0.05) - before
                    rounds += 1
                    # A third save in a round (about one round in 160 on a
                    # loaded machine, with the old save as with this one) is
                    # a click seen twice, not a save lost: counted and shown.
                    extra += max(0, got - 2)
                    with open(path, "rb") as f:
                        now = f.read()
                    if not check(got >= 2 and now in exports,
                                 f"two clicks {delay_ms} ms apart, round {round_number + 1}: {got} saves, "
                                 f"ptr_shp.c holds {exports.get(now, f'{len(now)} bytes of neither')} export"):
                        lost += 1
                        if lost >= 3:
                            break
            print(f"{rounds} rounds of two clicks 0-3 ms apart, {saves.count} saves, {extra} more than clicks")
        finally:
            saves.close()
        kept = open(users_file, "rb").read() if os.path.isfile(users_file) else None
        check(kept == users_text, "the user's own .ptr_shp.c.tmp was " + ("removed" if kept is None else "changed"))
        check(sorted(os.listdir(wd)) == [".ptr_shp.c.tmp", "ptr_shp.c"],
              f"after the saves the directory holds {sorted(os.listdir(wd))}")
        other.end_with_esc("the second editor after the saves")
    finally:
        other.close()
    editor.end_with_esc("the first editor after the saves")


def case_fast_row(editor):
    """A drag along a row of 16 cells crossed in 8 ms (one motion event per
    cell, 0.5 ms apart) while the program polls toggles every one of them."""
    start = cell_low_right(0, 10)
    editor.move(*start)
    time.sleep(0.05)
    editor.press()
    time.sleep(0.05)
    chain = []
    for c in range(1, 16):
        chain += ["mousemove", *editor.window_point(*cell_low_right(c, 10)), "sleep", "0.0005"]
    editor.server.xdotool(*chain)
    time.sleep(0.05)
    editor.release()
    for c in range(16):
        editor.picture.toggle(c, 10)
    editor.expect_grid("a row of 16 cells crossed in 8 ms with the button held")
    editor.end_with_esc("after the fast row")


def case_slow_save(editor):
    """A save held 3 s by a slow disk: the save button shows pressed at once,
    while the save runs; a drag across ten cells made meanwhile toggles the
    cell where the button went down and the cell under the pointer at the
    next poll, and none that the pointer crossed entirely in between; the
    file is saved whole."""
    started = editor.slow_disk_started
    editor.move(*button_middle("save"))
    time.sleep(0.05)
    editor.press()
    deadline = time.monotonic() + 5
    while not os.path.exists(started) and time.monotonic() < deadline:
        time.sleep(0.005)
    check(os.path.exists(started), "the save did not reach the disk")
    began = time.monotonic()
    editor.release()
    # The button's left edge: dark while pressed (sunken), light when raised.
    dark = device_rgb(8, editor.scheme)
    edge = [(CLIENT_X, CLIENT_Y + 218 + i) for i in range(2, 18)]
    ok, screen = editor.wait_until(lambda s: all(s.pixel(*p) == dark for p in edge), 1.0)
    shown_after = time.monotonic() - began
    check(ok, "the save button is not shown pressed while the save runs "
          f"(its left edge shows {sorted({f'{screen.pixel(*p):06X}' for p in edge})})")
    check(shown_after < 1.0, f"the pressed save button showed {shown_after:.2f} s into the save")
    # The drag, while the program is still in the save.
    editor.move(*cell_low_right(2, 12))
    time.sleep(0.03)
    editor.press()
    for c in range(3, 12):
        time.sleep(0.03)
        editor.move(*cell_low_right(c, 12))
    time.sleep(0.03)
    editor.release()
    check(time.monotonic() - began < 2.5, "the drag took longer than the save")
    # The file holds the picture as it was when the save began.
    editor.compare_file("the file saved by the slow save")
    editor.picture.toggle(2, 12)
    editor.picture.toggle(11, 12)
    editor.expect_grid("a drag from cell (2, 12) to (11, 12) during a 3 s save")
    editor.end_with_esc("after the slow save")


CASES = {  # name: routine, program arguments
    "paint": (case_paint, []),
    "drag_from_outside": (case_drag_from_outside, []),
    "close_box": (case_close_box, []),
    "keys": (case_keys, []),
    "alt_colours": (case_alt_colours, ["/M"]),
    "save_refused": (case_save_refused, []),
    "save_size_limit": (case_save_size_limit, []),
    "save_links": (case_save_links, []),
    "save_in_place": (case_save_in_place, []),
    "pointer_shapes": (case_pointer_shapes, []),
    "fast_clicks": (case_fast_clicks, []),
    "stopped_clicks": (case_stopped_clicks, []),
    "release_outside": (case_release_outside, []),
    "two_editors": (case_two_editors, []),


    "fast_row": (case_fast_row, []),
    "slow_save": (case_slow_save, []),
}
# Cases whose program runs under a wrapper: 512 bytes is less than the export's 1,184.
# save_in_place runs the program as nobody, for whom the directory is locked.
WRAPPERS = {"save_size_limit": ["prlimit", "--fsize=512", "--"],
            "save_in_place": ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"]}
PREPARE = {"save_in_place": prepare_locked_directory}
# Cases that need root, and why; elsewhere they exit with 77 (CTest: skipped).
NEEDS_ROOT = {"save_in_place": "running the program as nobody (setpriv) needs root"}
SKIPPED = 77
SCREEN_HEIGHT = {"pointsmith98": 400, "pointsmithv": 480}
# Two editors side by side, each at scale 2.
X_SCREEN = {"two_editors": (2560, 1024)}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=sorted(CASES))
    parser.add_argument("--program", required=True)
    parser.add_argument("--slow-disk", help="the slow disk to preload (slow_save)")
    args = parser.parse_args()
    title = os.path.basename(args.program)
    run, program_args = CASES[args.case]
    if args.case in NEEDS_ROOT and os.geteuid() != 0:
        print(f"skipped: {NEEDS_ROOT[args.case]}")
        return SKIPPED
    wrapper = WRAPPERS.get(args.case, ())
    started = None
    if args.case == "slow_save":
        started = os.path.join(tempfile.mkdtemp(prefix="pointsmith-slow-disk-"), "started")
        # A sanitizer build wants its runtime first among the libraries.
        asan = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"), "verify_asan_link_order=0"]))
        wrapper = ["env", f"LD_PRELOAD={args.slow_disk}", "SLOW_DISK_MS=3000", f"SLOW_DISK_STARTED={started}",
                   f"ASAN_OPTIONS={asan}"]
    with XServer(*X_SCREEN.get(args.case, (1280, 1024))) as server:
        editor = Editor(server, args.program, title, program_args, 1 if program_args else 0,
                        wrapper, PREPARE.get(args.case))
        editor.slow_disk_started = started
        try:
            editor.wait_ready(SCREEN_HEIGHT[title])
            run(editor)
        except AssertionError as e:
            check(False, str(e))
        finally:
            editor.close()
    if failures:
        print(f"{len(failures)} failure(s)")
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
