"""pointsmith98 as a real PC-9801 program (build/dos/POINTS98.COM) in
DOSBox-X's PC-98 mode, and POINTSMV.COM in DOSBox-X's VGA mode, checked from
outside: the emulator (tests/pc98/dosboxx.py) is driven as a user would
(the pointer moved onto a pixel, clicks held 300 ms, keys), and read through
its screen, the files of its drive C and the errorlevel the autoexec echoes.
Where a case compares with the Linux build, that build runs beside it on a
private Xvfb at scale 2 and gets the same actions.

One case per run: pc98_test.py <case> [options]; the exit status is the
verdict, and each failure says what was expected and what came. What the
test expects comes from the picture's model and the design's geometry
(tests/e2e/editor_test.py), or from the Linux build doing the same."""

import argparse
import os
import shutil
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
sys.path.insert(0, os.path.join(HERE, "..", "dos"))
sys.path.insert(0, HERE)
from editor_test import PARK, Editor, Picture, Screen, check  # noqa: E402
from dos_test import (build_shape, check_shown_shape, compare_screens, ends, floppy, floppy_files,  # noqa: E402
                      goes_on_without_driver, linux_drawing, rgb_rows, saves_alike, screens_alike, verdict)
from dosboxx import DosBoxX, Launches  # noqa: E402
from xsession import XServer  # noqa: E402

EXPORT = "PTR_SHP.C"
HOLD = 0.3  # a click held this long always reaches DOSBox-X's driver
# Colours that only the editor's graphics show: the text layer has the 8
# digital colours at full strength.
EDITOR_ONLY = {0xAAAAAA, 0x555555, 0xAA00AA}


class EmulatedEditor(Editor):
    """A DOS build in DOSBox-X with the given files on drive C, driven as
    Editor drives the Linux build."""

    def __init__(self, com, name, args, scheme, machine="pc98", height=400, command=None, files=None,
                 cycles="max"):
        self.scheme = scheme
        self.workdir = None
        self.picture = Picture()
        self.screen_size = (640, height)
        self.window_size = (640, height)
        self.origin = (0, 0)
        self.name = name
        line = command or " ".join([name, *args])
        self.program = DosBoxX(line, {name: com, **(files or {})}, machine=machine, cycles=cycles)
        self.wait_ready(height)

    def wait_ready(self, screen_height):
        # The program resets the mouse driver, which puts the pointer in the
        # middle of the screen: it is parked again until the grid shows clear.
        def ready(s):
            if s.width == 640 and s.height == screen_height and s.pixel(305 + 165, 126 + 165) == 0xFFFFFF and \
                    s.grid_rows() == self.picture.rows(self.scheme):
                return True
            self.park()
            return False
        ok, screen = self.wait_until(ready, 30.0)
        if not ok:
            raise AssertionError(f"{self.name} did not come up with an all-transparent grid on a 640x{screen_height} "
                                 f"screen ({screen.width}x{screen.height}); grid shows\n" +
                                 "\n".join(screen.grid_rows()))

    def close(self):
        self.program.close()

    def screenshot(self):
        width, height, rgb = self.program.screen_rgb()
        return Screen(width, height, rgb, 1, 0, 0)

    def move(self, x, y):
        self.program.move(x, y)

    def park(self):
        # The emulator passes on only a change of the host's position, and
        # the driver's own pointer may have moved since: a step aside first.
        self.program.move(PARK[0] + 1, PARK[1])
        self.program.move(*PARK)

    def press(self):
        self.program.button(True)

    def release(self):
        self.program.button(False)

    def held_click(self, x, y, hold=HOLD):
        self.move(x, y)
        time.sleep(0.05)
        self.press()
        time.sleep(max(hold, HOLD))
        self.release()
        time.sleep(0.05)

    def key(self, *names):
        for name in names:
            if name == "ctrl+c":
                self.program.key(341, True)
                self.program.press_key("c")
                self.program.key(341, False)
            else:
                self.program.press_key(name)
            time.sleep(0.1)

    def saved(self):
        return self.program.read(EXPORT)

    def compare_file(self, label):
        want = self.picture.export()
        deadline = time.monotonic() + 8.0
        got = None
        while time.monotonic() < deadline:
            got = self.saved()
            if got == want:
                return True
            time.sleep(0.2)
        return check(False, f"{label}: {EXPORT} is {None if got is None else len(got)} bytes, expected "
                     f"{len(want)}:\nwant {want!r}\ngot  {got!r}")


def linux_editor(server, program, title, height, alt):
    editor = Editor(server, program, title, ["/M"] if alt else [], 1 if alt else 0)
    editor.wait_ready(height)
    return editor


def still_screen(box, seconds=5.0):
    """The emulated screen once two grabs 0.1 s apart (some six frames)
    agree. The emulator sends a frame out only at its refresh, so a grab
    right after a program's last drawing can show the frame before it."""
    deadline = time.monotonic() + seconds
    last = box.screen_rgb()
    while True:
        time.sleep(0.1)
        now = box.screen_rgb()
        if now == last or time.monotonic() > deadline:
            return now
        last = now


def text_screen_back(label, program):
    """After the end: the text layer shows the shell's lines and the
    function-key row, and nothing of the editor's graphics is left."""
    time.sleep(0.5)
    width, height, rgb = program.screen_rgb()
    screen = Screen(width, height, rgb, 1, 0, 0)
    colours = {screen.pixel(x, y) for y in range(height) for x in range(width)}
    left = colours & EDITOR_ONLY
    check(not left, f"{label}: the editor's colours {sorted(f'{c:06X}' for c in left)} are still on the screen")
    lit_rows = [y for y in range(height) if any(screen.pixel(x, y) != 0 for x in range(0, width, 2))]
    check(any(y >= height - 16 for y in lit_rows), f"{label}: the function-key row (the last 16 rows) is dark")
    check(len([y for y in lit_rows if y < height - 16]) > 100,
          f"{label}: only {len(lit_rows)} rows of the screen show anything: the shell's text is not back")


# ---------------------------------------------------------------------------
# The cases.

def case_screen(args):
    """The whole screen equals the Linux build's (screens_alike)."""
    scheme = 1 if args.alt else 0
    dosv = args.machine == "svga_s3"
    title, name, height = ("pointsmithv", "POINTSMV.COM", 480) if dosv else ("pointsmith98", "POINTS98.COM", 400)
    with XServer(1280, 1024) as lx:
        linux = linux_editor(lx, args.linux, title, height, args.alt)
        emulated = EmulatedEditor(args.com, name, ["/M"] if args.alt else [], scheme, machine=args.machine,
                                  height=height)
        try:
            screens_alike(linux, emulated, height, "DOSBox-X")
        finally:
            linux.close()
            emulated.close()


def case_export(args):
    """A picture painted in both modes and rotated in all four directions
    saves as the same PTR_SHP.C as the Linux build writes for the same
    actions (and as the model says); built into a PC-98 program that
    installs it with the driver's service 9 over a known background,
    DOSBox-X's own mouse driver draws exactly the painted picture."""
    with XServer(1280, 1024) as lx:
        linux = linux_editor(lx, args.linux, "pointsmith98", 400, False)
        emulated = EmulatedEditor(args.com, "POINTS98.COM", [], 0)
        try:
            saved = saves_alike(linux, emulated, "the PC-98 build")
            if saved is None:
                return
            picture = emulated.picture
            emulated.end_with_esc("after saving")
        finally:
            linux.close()
            emulated.close()

    work = tempfile.mkdtemp(prefix="pointsmith_shape98_")
    try:
        com = build_shape(args.build_shape, work, saved)
        if com is None:
            return
        with DosBoxX("SHAPE.COM", {"SHAPE.COM": com}) as box:
            deadline = time.monotonic() + 30
            while "SHOWN.TXT" not in [n.upper() for n in box.names()]:
                if not check(time.monotonic() < deadline, "the pointer-shape program never showed the pointer"):
                    return
                time.sleep(0.2)
            time.sleep(0.5)
            width, height, rgb = box.screen_rgb()
            check_shown_shape("DOSBox-X's PC-98 driver with the saved shape", Screen(width, height, rgb, 1, 0, 0),
                              picture)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def case_end(args):
    """The close box, or Esc (after other keys, Ctrl+C, a function key and a
    cursor key among them, that change nothing), ends the program and returns to DOS with errorlevel 0 and the
    shell's text screen back."""
    emulated = EmulatedEditor(args.com, "POINTS98.COM", [], 0)
    try:
        ends(emulated, args.how, ["a", "ctrl+c", "Return", "F1", "Up"])
        text_screen_back(args.how, emulated.program)
    finally:
        emulated.close()


def case_no_driver(args):
    """With no mouse driver installed (the INT 33h vector empty), the program
    still comes up, its mouse calls do nothing (a click changes nothing, no
    pointer is drawn), and Esc ends it with errorlevel 0."""
    emulated = EmulatedEditor(args.com, "POINTS98.COM", [], 0, command="NOMOUSE.COM\nPOINTS98.COM",
                              files={"NOMOUSE.COM": args.no_mouse_com})
    try:
        goes_on_without_driver(emulated)
        text_screen_back("no mouse driver", emulated.program)
    finally:
        emulated.close()


def case_save_refused(args):
    """On a full floppy, and with a read-only PTR_SHP.C, a save keeps the old
    file as it was and leaves nothing else behind; the editor goes on and
    Esc ends it with errorlevel 0. The floppy image lies on drive C, and the
    emulator's copy of it is read back after the run."""
    old = b"old export\r\n"
    cases = [("a full disk", dict(fill=True)), ("a read-only PTR_SHP.C", dict(read_only=[EXPORT]))]
    for label, options in cases:
        work = tempfile.mkdtemp(prefix="pointsmith_floppy98_")
        try:
            image = os.path.join(work, "FLOPPY.IMG")
            floppy(image, {EXPORT: old}, **options)
            before, _ = floppy_files(image)
            command = "imgmount a FLOPPY.IMG -t floppy\na:\nC:\\POINTS98.COM\nc:"
            emulated = EmulatedEditor(args.com, "POINTS98.COM", [], 0, command=command, files={"FLOPPY.IMG": image})
            try:
                emulated.paint([(4, 4)])
                emulated.expect_grid(f"{label}: painted")
                emulated.button("save")
                emulated.paint([(5, 5)])
                emulated.expect_grid(f"{label}: painting after the refused save")
                emulated.key("Escape")
                status = emulated.program.wait_exit(10)
                check(status == 0, f"{label}: Esc after a refused save gave errorlevel {status}")
                written = emulated.program.read("FLOPPY.IMG")
            finally:
                emulated.close()
            with open(image, "wb") as f:
                f.write(written)
            after, repeated = floppy_files(image)
            check(not repeated, f"{label}: the floppy holds repeated entries {repeated} after the save")
            check(after == before, f"{label}: the floppy held {sorted(before)} with PTR_SHP.C {before.get(EXPORT)!r} "
                  f"before the save, and {sorted(after)} with {after.get(EXPORT)!r} after it")
        finally:
            shutil.rmtree(work, ignore_errors=True)


def case_stderr_exit(args):
    """exit(3) with graphics up and a message on standard error: DOS gets
    errorlevel 3, and the message is on the shell's text screen once it is
    back."""
    # The errorlevel is the last command's: STDERR.COM's is echoed first.
    command = "\n".join(["STDERR.COM", "if errorlevel 4 goto other", "if errorlevel 3 echo EXIT STATUS 3",
                         ":other", "TEXTSCR.COM"])
    with DosBoxX(command, {"STDERR.COM": args.stderr_com, "TEXTSCR.COM": args.text_screen_com}) as box:
        status = box.wait_exit(20)
        check(status == 0, f"the text screen reader ended with errorlevel {status}")
        lines = box.stdout().split("\r\n")
        check("EXIT STATUS 3" in lines, "exit(3) did not give errorlevel 3:\n" + "\n".join(lines[-12:]))
        text = (box.read("TEXT.TXT") or b"").decode("ascii").split("\r\n")
        check(any("stderr reaches the text screen" in line for line in text),
              "the message written to standard error is not on the text screen:\n" + "\n".join(text))
        text_screen_back("exit(3)", box)


def case_routines(args):
    """The PC-9801 machine's own routines (bars, lines, text, images, and
    clipping at its 400 rows) draw the same script of calls as the Linux
    machine with the PC-98 driver, pixel for pixel, in the driver's colours."""
    work = tempfile.mkdtemp(prefix="pointsmith_draw98_")
    try:
        want = linux_drawing(args.draw_linux, work, 400, "pc98")
        if want is None:
            return
        with DosBoxX("DRAW.COM", {"DRAW.COM": args.draw_com}) as box:
            deadline = time.monotonic() + 30
            while "DRAWN.TXT" not in [n.upper() for n in box.names()]:
                if not check(time.monotonic() < deadline, "the drawing script never finished"):
                    return
                time.sleep(0.2)
            width, height, rgb = still_screen(box)
            got = rgb_rows(Screen(width, height, rgb, 1, 0, 0), 400)
        compare_screens("the drawing script", want, got, "Linux machine", "PC-98 machine")
        check(len({c for row in want for c in row}) >= 12, "the script drew fewer than 12 colours")
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=["screen", "export", "end", "no_driver", "save_refused", "stderr_exit",
                                         "routines"])
    parser.add_argument("--com")
    parser.add_argument("--linux")
    parser.add_argument("--machine", default="pc98", choices=["pc98", "svga_s3"])
    parser.add_argument("--alt", action="store_true")
    parser.add_argument("--how", choices=["close_box", "esc"], default="esc")
    parser.add_argument("--build-shape")
    parser.add_argument("--no-mouse-com")
    parser.add_argument("--stderr-com")
    parser.add_argument("--text-screen-com")
    parser.add_argument("--draw-com")
    parser.add_argument("--draw-linux")
    args = parser.parse_args()
    started = time.monotonic()
    globals()[f"case_{args.case}"](args)
    print(f"DOSBox-X launches: {Launches.tried}, failed to come up: {Launches.failed}; "
          f"{time.monotonic() - started:.1f} s")
    verdict()


if __name__ == "__main__":
    main()
