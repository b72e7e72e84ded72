"""pointsmithv as a real DOS program (build/dos/POINTSMV.COM) in DOSBox,
checked from outside: DOSBox under a private Xvfb, driven with xdotool as a
user would (clicks held 60 ms: DOSBox's driver misses shorter ones), read
through screenshots, the files in the mounted folder and the errorlevel.
Where a case compares with the Linux build, pointsmithv runs beside it on a
second private Xvfb at scale 2 and gets the same actions.

One case per run: dos_test.py <case> [options]; the exit status is the
verdict, and each failure says what was expected and what came. What the
test expects comes from the picture's model and the design's geometry
(tests/e2e/editor_test.py), or from the Linux build doing the same."""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
sys.path.insert(0, HERE)
import editor_test  # noqa: E402
from editor_test import CLOSE_BOX, PARK, Editor, Picture, Screen, check  # noqa: E402
from dosbox import DosBox  # noqa: E402
from xsession import XServer  # noqa: E402

VGA_PALETTE = [0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
               0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF]
EXPORT = "PTR_SHP.C"


def rgb_rows(screen, height=480):
    """The whole 640-pixel wide screen as a list of rows of 0xRRGGBB."""
    return [[screen.pixel(x, y) for x in range(640)] for y in range(height)]


def compare_screens(label, want, got, want_name, got_name):
    """Whole screens as rows of colours; on a difference, says where and shows the first area."""
    height = len(want)
    if len(got) != height:
        return check(False, f"{label}: {want_name} shows {height} rows, {got_name} {len(got)}")
    diffs = [(x, y) for y in range(height) for x in range(640) if want[y][x] != got[y][x]]
    if not diffs:
        return True
    xs, ys = [d[0] for d in diffs], [d[1] for d in diffs]
    x0, y0 = diffs[0]
    area = []
    for y in range(max(0, y0 - 2), min(height, y0 + 6)):
        area.append(" ".join(f"{want[y][x]:06X}/{got[y][x]:06X}" for x in range(max(0, x0 - 2), min(640, x0 + 4))))
    return check(False, f"{label}: {len(diffs)} pixels differ between {want_name} and {got_name}, within "
                 f"({min(xs)}, {min(ys)})..({max(xs)}, {max(ys)}); first at ({x0}, {y0}), "
                 f"{want_name}/{got_name} from ({max(0, x0 - 2)}, {max(0, y0 - 2)}):\n" + "\n".join(area))


class DosEditor(Editor):
    """POINTSMV.COM in DOSBox, with a fresh folder as drive C, driven as Editor drives the Linux build."""

    def __init__(self, server, com, args, scheme, prepare=None, command=None, extra_mounts=(), cycles="auto"):
        self.server = server
        self.scheme = scheme
        self.workdir = tempfile.mkdtemp(prefix="pointsmith_dos_")
        shutil.copy(com, os.path.join(self.workdir, "POINTSMV.COM"))
        if prepare:
            prepare(self.workdir)
        self.picture = Picture()
        self.screen_size = (640, 480)
        self.program = None
        # The X pointer starts off the window, so that nothing moves the DOS
        # pointer before the test does.
        server.xdotool("mousemove", 1279, 1023)
        line = command or " ".join(["POINTSMV.COM", *args])
        self.program = DosBox(server, self.workdir, line, ready=self._ready, extra_mounts=extra_mounts,
                              cycles=cycles)

    def _ready(self, box, seconds):
        self.program = box
        # The window starts as the text screen and takes the graphics
        # screen's size when the program sets its mode.
        deadline = time.monotonic() + seconds
        while True:
            gx, gy, gw, gh = box.geometry()
            self.origin, self.window_size = (gx, gy), (gw, gh)
            if self.window_size == (1280, 960):
                break
            if time.monotonic() > deadline or box.proc.poll() is not None:
                return False
            time.sleep(0.05)
        self.park()
        try:
            ok, _ = self.wait_until(lambda s: s.pixel(305 + 165, 126 + 165) == 0xFFFFFF and
                                    s.grid_rows() == self.picture.rows(self.scheme), seconds)
        except AssertionError:
            return False
        return ok

    def screenshot(self):
        width, height, rgb = self.program.window_rgb()
        return Screen(width, height, rgb, 2, 0, 0)

    def close(self):
        if self.program:
            self.program.close()
        shutil.rmtree(self.workdir, ignore_errors=True)

    def saved(self):
        path = os.path.join(self.workdir, EXPORT)
        if not os.path.exists(path):
            return None
        with open(path, "rb") as f:
            return f.read()

    def compare_file(self, label):
        want = self.picture.export()
        got = editor_test.wait_for_file(os.path.join(self.workdir, EXPORT), want, 8.0)
        if got == want:
            return True
        return check(False, f"{label}: {EXPORT} is {len(got)} bytes, expected {len(want)}:\n"
                     f"want {want!r}\ngot  {got!r}")


def linux_editor(server, program, alt):
    editor = Editor(server, program, "pointsmithv", ["/M"] if alt else [], 1 if alt else 0)
    editor.wait_ready(480)
    return editor


def act(editors, step):
    """One user action on every editor, each waiting until its grid shows it."""
    kind, what = step
    for editor in editors:
        if kind == "paint":
            editor.paint(what)
        else:
            editor.button(what)
        editor.expect_grid(f"{type(editor).__name__}: after {kind} {what}", seconds=8.0)


# A picture in both modes, rotated in all four directions.
STEPS = [("paint", [(0, 0), (3, 1), (15, 2), (7, 7), (8, 7)]),
         ("button", "mask"), ("paint", [(1, 0), (2, 1), (7, 8), (15, 15), (0, 14)]),
         ("button", "left"),
         ("button", "cursor"), ("paint", [(4, 4), (12, 3)]),
         ("button", "down"),
         ("button", "mask"), ("paint", [(9, 9), (4, 4)]),
         ("button", "right"), ("button", "right"),
         ("button", "up")]


def check_shown_shape(label, screen, picture):
    """What the pointer-shape program (pointer_shape.cpp) shows: the pointer
    with the saved shape at (100, 100) over its background pattern, every
    pixel as the painted picture says (cursor white, mask black,
    transparent the background's)."""
    def background(x, y):
        return VGA_PALETTE[1 + (x + 2 * y) % 14]

    bad = []
    for y in range(64, 192):
        for x in range(64, 192):
            c, r = x - 100, y - 100
            want = background(x, y)
            if 0 <= c < 16 and 0 <= r < 16:
                state = picture.state[c][r]
                want = {editor_test.TRANSPARENT: want, editor_test.CURSOR: 0xFFFFFF,
                        editor_test.MASK: 0x000000}[state]
            if screen.pixel(x, y) != want:
                bad.append((x, y, want, screen.pixel(x, y)))
    legend = {0xFFFFFF: "O", 0x000000: "#"}
    got_rows = ["".join(legend.get(screen.pixel(100 + c, 100 + r), ".") for c in range(16)) for r in range(16)]
    want_rows = ["".join({editor_test.TRANSPARENT: ".", editor_test.CURSOR: "O",
                          editor_test.MASK: "#"}[picture.state[c][r]] for c in range(16)) for r in range(16)]
    return check(not bad, f"{label}: {len(bad)} pixels differ from the painted picture over the background, "
                 f"first {bad[:4]}\nwant              got\n" +
                 "\n".join(f"{w}  {g}" for w, g in zip(want_rows, got_rows)))


# ---------------------------------------------------------------------------
# What the cases on both machines do alike: the DOS build as `other` (an
# Editor with saved()), beside the Linux build or alone.

def screens_alike(linux, other, height, other_name):
    """The whole screen equals the Linux build's for the same pointer
    position: at start with the pointer over the background and over the
    grid, near the screen's corner (the pointer clipped), and after painting
    in both modes and a rotation."""
    def same(label, point):
        for editor in (linux, other):
            editor.move(*point)
        time.sleep(0.3)
        deadline = time.monotonic() + 5.0
        while True:
            want, got = rgb_rows(linux.screenshot(), height), rgb_rows(other.screenshot(), height)
            if want == got or time.monotonic() > deadline:
                break
            time.sleep(0.2)
        compare_screens(f"{label}, pointer at {point}", want, got, "Linux", other_name)

    same("at start", PARK)
    same("at start", (350, 200))
    same("at start", (636, height - 3))
    for step in STEPS[:4]:
        act([linux, other], step)
    same("after painting in both modes and a rotation", (420, 160))


def saves_alike(linux, other, other_name):
    """The picture of STEPS saved by both builds: the same bytes, and what
    the model says. Gives the saved bytes, or None on a failure."""
    for step in STEPS:
        act([linux, other], step)
    linux.button("save")
    other.button("save")
    linux_ok = linux.compare_file("Linux build's save")
    other_ok = other.compare_file(f"{other_name}'s save")
    with open(os.path.join(linux.workdir, "ptr_shp.c"), "rb") as f:
        linux_bytes = f.read()
    saved = other.saved()
    check(saved == linux_bytes, f"PTR_SHP.C from {other_name} differs from ptr_shp.c from Linux:\n"
          f"{other_name}: {saved!r}\nLinux: {linux_bytes!r}")
    return saved if linux_ok and other_ok else None


def build_shape(script, work, saved):
    """The pointer-shape program built by `script` in `work` around the
    saved PTR_SHP.C; gives its path, or None if it did not build."""
    with open(os.path.join(work, EXPORT), "wb") as f:
        f.write(saved)
    com = os.path.join(work, "SHAPE.COM")
    built = subprocess.run(["sh", script, com, work], capture_output=True, text=True, timeout=60)
    if not check(built.returncode == 0, f"the pointer-shape program did not build with the saved "
                 f"{EXPORT}:\n{built.stderr}"):
        return None
    return com


def ends(editor, how, keys):
    """The close box, or Esc after `keys` that change nothing, ends the
    program with errorlevel 0 and nothing saved."""
    editor.paint([(5, 5)])
    editor.expect_grid("a painted cell before the end")
    if how == "close_box":
        x, y, w, h = CLOSE_BOX
        editor.held_click(x + w // 2, y + h // 2)
    else:
        editor.key(*keys)
        check(editor.program.wait_exit(0.5) is None, f"keys other than Esc ({', '.join(keys)}) ended the program")
        editor.paint([(6, 6)])
        editor.expect_grid("a painted cell after Ctrl+C")
        editor.key("Escape")
    status = editor.program.wait_exit(10)
    check(status == 0, f"{how}: expected the prompt back with errorlevel 0, got {status}")
    check(editor.saved() is None, f"{EXPORT} written without a save")


def goes_on_without_driver(editor):
    """With no mouse driver a click changes nothing and no pointer is drawn;
    Esc ends the program with errorlevel 0."""
    editor.held_click(*editor_test.cell_middle(3, 3))
    time.sleep(1.0)
    editor.expect_grid("a click with no mouse driver", seconds=1.0)
    screen = editor.screenshot()
    check(editor_test.pointer_rows(screen, *PARK, (4, 1)) != editor_test.HAND,
          "the hand pointer is drawn with no mouse driver installed")
    editor.key("Escape")
    status = editor.program.wait_exit(10)
    check(status == 0, f"Esc with no mouse driver: expected errorlevel 0, got {status}")


def linux_drawing(draw_linux, work, height, *options):
    """The drawing script's screen on the Linux machine as rows of colours,
    or None if it wrote the wrong number of pixels."""
    linux_file = os.path.join(work, "linux.bin")
    subprocess.run([draw_linux, linux_file, os.path.join(work, "linux.txt"), *options], check=True, timeout=30)
    with open(linux_file, "rb") as f:
        indices = f.read()
    if not check(len(indices) == 640 * height, f"the Linux machine wrote {len(indices)} pixels"):
        return None
    return [[VGA_PALETTE[indices[y * 640 + x]] for x in range(640)] for y in range(height)]


def verdict():
    """The exit status: 1 after any failure."""
    if editor_test.failures:
        print(f"{len(editor_test.failures)} failure(s)")
        sys.exit(1)
    print("ok")


# ---------------------------------------------------------------------------
# The cases.

def case_screen(args):
    """The whole screen equals the Linux build's (screens_alike)."""
    scheme = 1 if args.alt else 0
    with XServer(1280, 1024) as lx, XServer(1280, 1024) as dx:
        linux = linux_editor(lx, args.linux, args.alt)
        dos = DosEditor(dx, args.com, ["/M"] if args.alt else [], scheme)
        try:
            screens_alike(linux, dos, 480, "DOSBox")
        finally:
            linux.close()
            dos.close()


def case_export(args):
    """A picture painted in both modes and rotated in all four directions
    saves as the same PTR_SHP.C as the Linux build writes for the same
    actions (and as the model says); built into a DOS program that installs
    it with the driver's service 9 over a known background, DOSBox's own
    mouse driver draws exactly the painted picture."""
    saved = None
    picture = None
    with XServer(1280, 1024) as lx, XServer(1280, 1024) as dx:
        linux = linux_editor(lx, args.linux, False)
        dos = DosEditor(dx, args.com, [], 0)
        try:
            saved = saves_alike(linux, dos, "the DOS build")
            if saved is None:
                return
            picture = dos.picture
            dos.end_with_esc("after saving")
        finally:
            linux.close()
            dos.close()

    # The export proven on a driver nobody here wrote.
    work = tempfile.mkdtemp(prefix="pointsmith_shape_")
    try:
        if build_shape(args.build_shape, work, saved) is None:
            return
        with XServer(1280, 1024) as sx:
            sx.xdotool("mousemove", 1279, 1023)
            shown = os.path.join(work, "SHOWN.TXT")

            def ready(box, seconds):
                deadline = time.monotonic() + seconds
                while not os.path.exists(shown):
                    if time.monotonic() > deadline or box.proc.poll() is not None:
                        return False
                    time.sleep(0.05)
                return True

            with DosBox(sx, work, "SHAPE.COM", ready=ready) as box:
                time.sleep(0.3)
                width, height, rgb = box.window_rgb()
                screen = Screen(width, height, rgb, 2, 0, 0)

                check_shown_shape("DOSBox's driver with the saved shape", screen, picture)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def case_end(args):
    """The close box, or Esc (after other keys, Ctrl+C among them, that change
    nothing), ends the program and returns to DOS with errorlevel 0."""
    with XServer(1280, 1024) as dx:
        dos = DosEditor(dx, args.com, [], 0)
        try:
            # Ctrl+C is read and dropped like any other key.
            ends(dos, args.how, ["a", "ctrl+c", "Return"])
        finally:
            dos.close()


# What a save writes beside PTR_SHP.C while it replaces it: the note that
# says how far it got ($$W while the new text is written, $$R once it is
# complete) and the new text ($$N).
NOTE = b"Pointsmith: a save of this file is in progress.\r\n"
OLD = b"old export\r\n"


def earlier_export():
    """A complete export of another picture: what an interrupted save had written."""
    picture = Picture()
    picture.toggle(15, 0)
    return picture.export()


def case_save_safety(args):
    """On a folder drive, a save finishes or undoes what an interrupted save
    left, by its note, and leaves one complete PTR_SHP.C and nothing else; on
    a read-only drive the save keeps the old file and the editor goes on."""
    newer = earlier_export()
    leftovers = {
        "a ready note, the complete new file and the old file":
            {"PTR_SHP.$$R": NOTE, "PTR_SHP.$$N": newer, EXPORT: OLD},
        "a ready note and the complete new file, the old file deleted": {"PTR_SHP.$$R": NOTE, "PTR_SHP.$$N": newer},
        "a writing note and a partial new file": {"PTR_SHP.$$W": NOTE, "PTR_SHP.$$N": b"unsig", EXPORT: OLD},
        "a writing note alone (a first save cut short)": {"PTR_SHP.$$W": NOTE},
    }
    with XServer(1280, 1024) as dx:
        for label, files in leftovers.items():
            def prepare(workdir, files=files):
                for name, data in files.items():
                    with open(os.path.join(workdir, name), "wb") as f:
                        f.write(data)
            dos = DosEditor(dx, args.com, [], 0, prepare=prepare)
            try:
                dos.paint([(2, 3), (9, 9)])
                dos.expect_grid(f"{label}: painted")
                dos.button("save")
                dos.compare_file(f"{label}: the save")
                names = sorted(n for n in os.listdir(dos.workdir) if n != "POINTSMV.COM")
                check(names == [EXPORT], f"{label}: the folder holds {names} after the save, expected [{EXPORT!r}]")
                dos.end_with_esc(f"{label}: after the save")
            finally:
                dos.close()

        # A CD-ROM drive cannot take a file: the old one stays as it was.
        cd = tempfile.mkdtemp(prefix="pointsmith_cd_")
        try:
            with open(os.path.join(cd, EXPORT), "wb") as f:
                f.write(OLD)
            dos = DosEditor(dx, args.com, [], 0, command="d:\nC:\\POINTSMV.COM\nc:",
                            extra_mounts=[("d", cd, "-t cdrom")])
            try:
                dos.paint([(4, 4)])
                dos.expect_grid("read-only drive: painted")
                dos.button("save")
                dos.paint([(5, 5)])
                dos.expect_grid("read-only drive: painting after the refused save")
                with open(os.path.join(cd, EXPORT), "rb") as f:
                    check(f.read() == OLD, "read-only drive: the old PTR_SHP.C was changed")
                check(sorted(os.listdir(cd)) == [EXPORT], f"read-only drive: holds {sorted(os.listdir(cd))}")
                dos.key("Escape")
                status = dos.program.wait_exit(10)
                check(status == 0, f"read-only drive: Esc after a refused save gave errorlevel {status}")
            finally:
                dos.close()
        finally:
            shutil.rmtree(cd, ignore_errors=True)


def floppy(path, files, read_only=(), fill=False, attributes=None):
    """A 1.44 MB FAT floppy image holding `files` (a value of None makes a
    directory); `attributes` gives mattrib's flags ("+h +s") by name; `fill`
    takes every free cluster with a filler file, so that the disk has no room
    left."""
    def mtools(*argv, data=None):
        return subprocess.run(list(argv), input=data, capture_output=True, check=True, timeout=30).stdout
    mtools("mformat", "-C", "-i", path, "-f", "1440", "::")
    for name, data in files.items():
        if data is None:
            mtools("mmd", "-i", path, "::" + name)
            continue
        source = path + ".file"
        with open(source, "wb") as f:
            f.write(data)
        mtools("mcopy", "-i", path, source, "::" + name)
        os.remove(source)
    for name in read_only:
        mtools("mattrib", "-i", path, "+r", "::" + name)
    for name, flags in (attributes or {}).items():
        mtools("mattrib", "-i", path, *flags.split(), "::" + name)
    if fill:
        listing = mtools("mdir", "-i", path, "::").decode()
        free = int("".join(listing.strip().splitlines()[-1].split("bytes free")[0].split()))
        mtools("mcopy", "-i", path, "-", "::FILL.BIN", data=b"\0" * free)
        listing = mtools("mdir", "-i", path, "::").decode()
        if not listing.strip().endswith("0 bytes free"):
            raise AssertionError(f"the filler left room on the floppy:\n{listing}")


def floppy_files(path):
    """{name: bytes} of every entry of the image's root, hidden ones too
    (None for a directory), and [name, ...] of entries whose names repeat."""
    listed = subprocess.run(["mdir", "-a", "-b", "-i", path, "::"], capture_output=True, text=True, check=True,
                            timeout=30).stdout.split()
    names = [n.rstrip("/").split("/")[-1] for n in listed]
    found = {}
    for entry, name in zip(listed, names):
        typed = subprocess.run(["mtype", "-i", path, "::" + name], capture_output=True, timeout=30)
        found[name] = None if entry.endswith("/") or typed.returncode != 0 else typed.stdout
    return found, sorted({n for n in names if names.count(n) > 1})


def floppy_attributes(path, name):
    """mattrib's letters for `name` on the image (e.g. "SH", "A")."""
    line = subprocess.run(["mattrib", "-i", path, "::" + name], capture_output=True, text=True, check=True,
                          timeout=30).stdout
    return "".join(sorted(line.split("::")[0].replace(" ", "")))


def case_save_floppy(args):
    """Saves on a FAT floppy image: a full disk and a read-only PTR_SHP.C keep
    the old file; what an interrupted save left is finished or undone by its
    note, before a save that then fails on the full disk could overwrite
    anything, so that PTR_SHP.C holds the newest complete export; a user's
    files and directories of the save's names are never touched (the save is
    refused, and no entry is made beside a directory); a hidden and system
    PTR_SHP.C keeps those attributes. The editor goes on after each save and
    Esc ends it with errorlevel 0."""
    newer = earlier_export()
    saved = object()  # stands for the export of the picture painted here
    cases = [  # label, files, floppy options, files wanted afterwards, attributes wanted
        ("a full disk", {EXPORT: OLD}, dict(fill=True), {EXPORT: OLD}, {}),
        ("a read-only PTR_SHP.C", {EXPORT: OLD}, dict(read_only=[EXPORT]), {EXPORT: OLD}, {EXPORT: "AR"}),
        ("a full disk, a ready note, the complete new file and the old file",
         {"PTR_SHP.$$R": NOTE, "PTR_SHP.$$N": newer, EXPORT: OLD}, dict(fill=True), {EXPORT: newer}, {}),
        ("a full disk, a ready note and the complete new file, the old file deleted",
         {"PTR_SHP.$$R": NOTE, "PTR_SHP.$$N": newer}, dict(fill=True), {EXPORT: newer}, {}),
        ("a full disk, a ready note, the new file already in place",
         {"PTR_SHP.$$R": NOTE, EXPORT: newer}, dict(fill=True), {EXPORT: newer}, {}),
        ("a full disk, a writing note, a partial new file and the old file",
         {"PTR_SHP.$$W": NOTE, "PTR_SHP.$$N": b"unsigned int mou", EXPORT: OLD}, dict(fill=True), {EXPORT: OLD}, {}),
        ("a user's files PTR_SHP.$$N, $$W and $$R",
         {"PTR_SHP.$$N": b"mine\r\n", "PTR_SHP.$$W": b"mine too\r\n", "PTR_SHP.$$R": NOTE[:-2], EXPORT: OLD}, {},
         {"PTR_SHP.$$N": b"mine\r\n", "PTR_SHP.$$W": b"mine too\r\n", "PTR_SHP.$$R": NOTE[:-2], EXPORT: OLD}, {}),
        ("a user's directory PTR_SHP.$$N", {"PTR_SHP.$$N": None, EXPORT: OLD}, {},
         {"PTR_SHP.$$N": None, EXPORT: OLD}, {}),
        ("a user's read-only hidden PTR_SHP.$$O alone (the backup name of older versions)",
         {"PTR_SHP.$$O": b"mine\r\n"}, dict(attributes={"PTR_SHP.$$O": "+r +h"}),
         {"PTR_SHP.$$O": b"mine\r\n", EXPORT: saved}, {"PTR_SHP.$$O": "AHR"}),
        ("a hidden and system PTR_SHP.C", {EXPORT: OLD}, dict(attributes={EXPORT: "+h +s"}), {EXPORT: saved},
         {EXPORT: "AHS"}),
    ]
    with XServer(1280, 1024) as dx:
        for label, files, options, wanted, wanted_attributes in cases:
            work = tempfile.mkdtemp(prefix="pointsmith_floppy_")
            image = os.path.join(work, "floppy.img")
            try:
                floppy(image, files, **options)
                dos = DosEditor(dx, args.com, [], 0, command="imgmount a \"%s\" -t floppy\na:\nC:\\POINTSMV.COM\nc:"
                                % image)
                try:
                    dos.paint([(4, 4)])
                    dos.expect_grid(f"{label}: painted")
                    export = dos.picture.export()
                    dos.button("save")
                    dos.paint([(5, 5)])
                    dos.expect_grid(f"{label}: painting after the save")
                    dos.key("Escape")
                    status = dos.program.wait_exit(10)
                    check(status == 0, f"{label}: Esc after the save gave errorlevel {status}")
                finally:
                    dos.close()
                after, repeated = floppy_files(image)
                after.pop("FILL.BIN", None)
                want = {name: export if data is saved else data for name, data in wanted.items()}

                def shown(found):
                    return {n: ("a directory" if d is None else "the save" if d == export else
                                "the earlier export" if d == newer else d) for n, d in sorted(found.items())}
                check(after == want, f"{label}: the floppy holds {shown(after)}, expected {shown(want)}")
                check(not repeated, f"{label}: the floppy has entries of the same name: {repeated}")
                for name, letters in wanted_attributes.items():
                    got = floppy_attributes(image, name) if name in after else None
                    check(got == letters, f"{label}: {name} has attributes {got!r}, expected {letters!r}")
            finally:
                shutil.rmtree(work, ignore_errors=True)


def case_no_driver(args):
    """With no mouse driver installed (the INT 33h vector empty), the program
    still comes up, its mouse calls do nothing (a click changes nothing), and
    Esc ends it with errorlevel 0."""
    def prepare(workdir):
        shutil.copy(args.no_mouse_com, os.path.join(workdir, "NOMOUSE.COM"))
    with XServer(1280, 1024) as dx:
        dos = DosEditor(dx, args.com, [], 0, prepare=prepare, command="NOMOUSE.COM\nPOINTSMV.COM")
        try:
            goes_on_without_driver(dos)
        finally:
            dos.close()


def case_stderr_exit(args):
    """exit(3) with graphics up and a message on standard error: DOS gets
    errorlevel 3 and the text screen back, and the message is on it."""
    work = tempfile.mkdtemp(prefix="pointsmith_stderr_")
    try:
        shutil.copy(args.stderr_com, os.path.join(work, "STDERR.COM"))
        shutil.copy(args.text_screen_com, os.path.join(work, "TEXTSCR.COM"))
        with XServer(1280, 1024) as dx:
            # The errorlevel is the last command's: STDERR.COM's is kept in a file first.
            command = "\n".join(["STDERR.COM", "if errorlevel 4 goto other", "if errorlevel 3 echo 3>LEVEL.TXT",
                                 ":other", "TEXTSCR.COM"])
            with DosBox(dx, work, command) as box:
                status = box.wait_exit(20)
        check(status == 0, f"the text screen reader ended with errorlevel {status}")
        level = open(os.path.join(work, "LEVEL.TXT")).read().strip() if os.path.exists(
            os.path.join(work, "LEVEL.TXT")) else None
        check(level == "3", f"exit(3) gave DOS errorlevel {level!r}, expected '3'")
        text = open(os.path.join(work, "TEXT.TXT"), "rb").read().decode("ascii") if os.path.exists(
            os.path.join(work, "TEXT.TXT")) else ""
        lines = text.split("\r\n")
        check(lines[0] == "mode 3", f"the screen after exit: {lines[0]!r}, expected the text mode 3")
        check(any("stderr reaches the text screen" in line for line in lines[1:]),
              "the message written to standard error is not on the text screen:\n" + "\n".join(lines[1:]))
    finally:
        shutil.rmtree(work, ignore_errors=True)


def case_routines(args):
    """The DOS machine's own routines (bars, lines, text, images, clipping)
    draw the same script of calls as the Linux machine, pixel for pixel, and
    its formatted printing writes the same file."""
    work = tempfile.mkdtemp(prefix="pointsmith_draw_")
    try:
        shutil.copy(args.draw_com, os.path.join(work, "DRAW.COM"))
        want = linux_drawing(args.draw_linux, work, 480)
        if want is None:
            return
        linux_printed = os.path.join(work, "linux.txt")
        drawn = os.path.join(work, "DRAWN.TXT")

        def ready(box, seconds):
            deadline = time.monotonic() + seconds
            while not os.path.exists(drawn):
                if time.monotonic() > deadline or box.proc.poll() is not None:
                    return False
                time.sleep(0.05)
            return True

        with XServer(1280, 1024) as dx:
            dx.xdotool("mousemove", 1279, 1023)
            with DosBox(dx, work, "DRAW.COM", ready=ready) as box:
                time.sleep(0.3)
                width, height, rgb = box.window_rgb()
                got = rgb_rows(Screen(width, height, rgb, 2, 0, 0))
        compare_screens("the drawing script", want, got, "Linux machine", "DOS machine")
        with open(linux_printed, "rb") as f:
            linux_text = f.read()
        with open(os.path.join(work, "PRINTED.TXT"), "rb") as f:
            dos_text = f.read()
        check(dos_text == linux_text, f"the printing script: the DOS machine wrote\n{dos_text!r}\n"
              f"the Linux machine\n{linux_text!r}")
        # And both as C's printf has it, every line feed as CR LF.
        expected = ("plain text\n" "%d|%d|%d|%i|%d\n" % (0, 42, -42, 2147483647, -2147483648) +
                    "[%5d][%-5d][%05d][%05d][%2d]\n" % (42, -42, 42, -42, 12345) +
                    "%u|%u|%x|%X|%04x|%8X|%-6x|\n" % (0, 4294967295, 0xBEEF, 0xBEEF, 0xA, 0xFFFF, 0x1F) +
                    "%c%c%c|%3c|%-3c|\n" % ("D", "O", "S", "x", "y") +
                    "%s|%10s|%-6s|%.3s|%s\n" % ("ptr_shp", "right", "left", "cut here", "") +
                    "100% done\n\n\tend\n" + "\t0x%04x,\t\t\t/* %s */\n" % (0x7FFF, "0111111111111111"))
        expected = expected.replace("\n", "\r\n").encode()
        check(dos_text == expected, f"the printing script: the DOS machine wrote\n{dos_text!r}\nexpected\n{expected!r}")
        # The script must have drawn something everywhere it meant to.
        check(len({c for row in want for c in row}) >= 12, "the script drew fewer than 12 colours")
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=["screen", "export", "end", "save_safety", "save_floppy", "no_driver", "stderr_exit",
                                         "routines"])
    parser.add_argument("--dosbox", default="dosbox")
    parser.add_argument("--com", required=True)
    parser.add_argument("--linux")
    parser.add_argument("--alt", action="store_true")
    parser.add_argument("--how", choices=["close_box", "esc"], default="esc")
    parser.add_argument("--build-shape")
    parser.add_argument("--draw-com")
    parser.add_argument("--no-mouse-com")
    parser.add_argument("--stderr-com")
    parser.add_argument("--text-screen-com")
    parser.add_argument("--draw-linux")
    args = parser.parse_args()
    globals()[f"case_{args.case}"](args)
    verdict()


if __name__ == "__main__":
    main()
