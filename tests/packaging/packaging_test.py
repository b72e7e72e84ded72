"""Pointsmith installed as a user installs it: `cmake --install` into a fresh
folder, and the Debian package made by CPack, checked with the tools a
distribution checks them with (desktop-file-validate, groff, man, lintian),
and the installed programs run from there in a real window under Xvfb.

One case per run: packaging_test.py <case> [options]; the exit status is the
verdict, and each failure says what was expected and what came. The setup
cases (install, package) make the folders the other cases read; CTest runs
them first as fixtures.

What the files must hold comes from the design: the hand pointer's picture,
the programs' names, the manual page's sections, never from the build's own
output taken as golden."""

import argparse
import gzip
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib
from xml.etree import ElementTree

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "e2e"))

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL:", message, flush=True)
    return condition


def run(*args, env=None, cwd=None, input=None):
    """Runs a command in the C locale (messages as the checks read them), unless `env` is given."""
    if env is None:
        env = dict(os.environ, LC_ALL="C")
    return subprocess.run(list(map(str, args)), env=env, cwd=cwd, input=input, capture_output=True, timeout=240)


PROGRAMS = ("pointsmith98", "pointsmithv")

# The hand pointer (HAND_POINTER) as the design draws it: '.' transparent,
# '#' black, 'O' white.
HAND = [
    "...####.........", "...#OO#.........", "...#OO#.........", "...#OO#.........",
    "...#OO####......", "...#OO#OO####...", ".###OO#OO#OO###.", "##O#OO#OO#OO#O#.",
    "#OO#OO#OO#OO#O#.", "#OO#OOOOOOOOOO#.", "#OOOOOOOOOOOOO#.", "#OOOOOOOOOOOOO#.",
    "##OOOOOOOOOOOO#.", ".##OOOOOOOOOO##.", "..##OOOOOOOO##..", "...##########...",
]
ICON_SIZES = (16, 32, 48, 64, 128, 256)
RGBA = {".": (0, 0, 0, 0), "#": (0, 0, 0, 255), "O": (255, 255, 255, 255)}

SVG = "{http://www.w3.org/2000/svg}"

MAN_SECTIONS = ("NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "FILES", "EXIT STATUS", "EXAMPLES")


def expected_files(dos):
    """Every file an install puts under its prefix, by path relative to it."""
    files = {f"bin/{p}" for p in PROGRAMS}
    files |= {f"share/applications/{p}.desktop" for p in PROGRAMS}
    files |= {f"share/icons/hicolor/{s}x{s}/apps/{p}.png" for p in PROGRAMS for s in ICON_SIZES}
    files |= {f"share/icons/hicolor/scalable/apps/{p}.svg" for p in PROGRAMS}
    files |= {"share/man/man1/pointsmithv.1.gz", "share/man/man1/pointsmith98.1.gz"}
    files |= {"share/doc/pointsmith/README.md", "share/doc/pointsmith/copyright",
              "share/doc/pointsmith/docs/pointsmith98.png", "share/doc/pointsmith/docs/pointsmithv.png"}
    if dos:
        files.add("share/pointsmith/POINTSMV.COM")
    return files


def tree(root):
    """(files and links, directories) under root, as relative paths."""
    files, folders = set(), set()
    for here, dirs, names in os.walk(root):
        for d in dirs:
            path = os.path.join(here, d)
            (files if os.path.islink(path) else folders).add(os.path.relpath(path, root))
        for n in names:
            files.add(os.path.relpath(os.path.join(here, n), root))
    return files, folders


# ---------------------------------------------------------------------------
# Reading what was installed.

def png_pixels(path):
    """(width, height, rows of RGBA tuples) of an 8-bit RGBA PNG; every chunk's CRC checked."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise AssertionError(f"{path}: not a PNG file")
    pos, chunks = 8, []
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        crc, = struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])
        if zlib.crc32(kind + body) != crc:
            raise AssertionError(f"{path}: bad CRC in chunk {kind!r}")
        chunks.append((kind, body))
        pos += 12 + length
    if chunks[0][0] != b"IHDR" or chunks[-1][0] != b"IEND":
        raise AssertionError(f"{path}: chunks {[k for k, _ in chunks]}")
    width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", chunks[0][1])
    if (depth, colour, interlace) != (8, 6, 0):
        raise AssertionError(f"{path}: depth {depth}, colour type {colour}, interlace {interlace}: expected 8-bit RGBA")
    raw = zlib.decompress(b"".join(body for kind, body in chunks if kind == b"IDAT"))
    stride = 4 * width
    rows, previous = [], bytearray(stride)
    for y in range(height):
        line = raw[y * (stride + 1):(y + 1) * (stride + 1)]
        kind, line = line[0], bytearray(line[1:])
        for i in range(stride):
            left = line[i - 4] if i >= 4 else 0
            up = previous[i]
            up_left = previous[i - 4] if i >= 4 else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - up_left
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - up_left)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else up_left)) & 255
        rows.append([tuple(line[i:i + 4]) for i in range(0, stride, 4)])
        previous = line
    return width, height, rows


def check_icon_png(path, size):
    width, height, rows = png_pixels(path)
    if not check((width, height) == (size, size), f"{path}: {width}x{height}, expected {size}x{size}"):
        return
    scale = size // 16
    wrong = [(x, y) for y in range(size) for x in range(size) if rows[y][x] != RGBA[HAND[y // scale][x // scale]]]
    if wrong:
        x, y = wrong[0]
        check(False, f"{path}: {len(wrong)} pixels differ from the hand pointer drawn {scale}x; the first at "
              f"({x}, {y}) is {rows[y][x]}, expected {RGBA[HAND[y // scale][x // scale]]} "
              f"(pointer pixel {x // scale}, {y // scale}: {HAND[y // scale][x // scale]!r})")


def check_icon_svg(path):
    """Well-formed SVG on a 16 x 16 view box whose squares are the hand's black and white pixels."""
    try:
        svg = ElementTree.parse(path).getroot()
    except ElementTree.ParseError as e:
        check(False, f"{path}: not well-formed XML: {e}")
        return
    check(svg.tag == SVG + "svg" and svg.get("viewBox") == "0 0 16 16",
          f"{path}: root {svg.tag} with view box {svg.get('viewBox')!r}, expected svg on '0 0 16 16'")
    got = []
    for element in svg.iter():
        if element is svg:
            continue
        size = (element.get("width"), element.get("height"))
        if not check(element.tag == SVG + "rect" and size == ("1", "1"),
                     f"{path}: unexpected element {element.tag} {element.attrib}"):
            continue
        got.append((int(element.get("x")), int(element.get("y")), element.get("fill")))
    want = [(x, y, "#000000" if c == "#" else "#ffffff") for y, row in enumerate(HAND) for x, c in enumerate(row)
            if c != "."]
    check(sorted(got) == sorted(want), f"{path}: squares differ from the hand pointer: missing {sorted(set(want) - set(got))[:5]}, "
          f"extra {sorted(set(got) - set(want))[:5]}, {len(got)} squares for {len(want)} pixels")


def desktop_entry(path):
    """The [Desktop Entry] group as a dict."""
    entry, group = {}, None
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("["):
                group = line
            elif group == "[Desktop Entry]" and "=" in line and not line.startswith("#"):
                key, _, value = line.partition("=")
                entry[key.strip()] = value.strip()
    return entry


def check_desktop_entry(root, program):
    path = os.path.join(root, "share/applications", program + ".desktop")
    result = run("desktop-file-validate", path)
    check(result.returncode == 0 and not result.stdout and not result.stderr,
          f"desktop-file-validate {program}.desktop: status {result.returncode}: "
          f"{(result.stdout + result.stderr).decode(errors='replace').strip()}")
    entry = desktop_entry(path)
    check(entry.get("Type") == "Application", f"{program}.desktop: Type {entry.get('Type')!r}")
    check(entry.get("Exec", "").split()[:1] == [program],
          f"{program}.desktop: Exec {entry.get('Exec')!r} does not start the program by its name")
    check(entry.get("Icon") == program, f"{program}.desktop: Icon {entry.get('Icon')!r}, expected {program!r}")
    check("Graphics" in entry.get("Categories", "").split(";"),
          f"{program}.desktop: Categories {entry.get('Categories')!r} lack Graphics")
    for key in ("Name", "Comment"):
        check(entry.get(key), f"{program}.desktop: no {key}")
    check(entry.get("Terminal") == "false", f"{program}.desktop: Terminal {entry.get('Terminal')!r}")


def check_man_page(root):
    folder = os.path.join(root, "share/man/man1")
    page = os.path.join(folder, "pointsmithv.1.gz")
    link = os.path.join(folder, "pointsmith98.1.gz")
    check(os.path.islink(link) and os.readlink(link) == "pointsmithv.1.gz",
          f"pointsmith98.1.gz should be a link to pointsmithv.1.gz, is "
          f"{os.readlink(link) if os.path.islink(link) else 'no link'}")
    with open(page, "rb") as f:
        packed = f.read()
    # gzip -9n: no file name (FLG 0), no time stamp (MTIME 0), best compression (XFL 2).
    check(packed[:4] == b"\x1f\x8b\x08\x00" and packed[4:8] == b"\0\0\0\0" and packed[8] == 2,
          f"pointsmithv.1.gz header {packed[:10].hex()}: expected gzip -9n (no name, no time stamp, level 9)")
    source = gzip.decompress(packed)
    result = run("groff", "-man", "-ww", "-z", input=source)
    check(result.returncode == 0 and not result.stderr,
          f"groff -man -ww -z: status {result.returncode}: {result.stderr.decode(errors='replace').strip()}")
    # What lintian runs on every manual page.
    env = dict(os.environ, LC_ALL="C.UTF-8", MANROFFSEQ="", MANWIDTH="80")
    result = run("man", "--warnings", "-E", "UTF-8", "-l", "-Tutf8", "-Z", page, env=env)
    check(result.returncode == 0 and not result.stderr,
          f"man --warnings: status {result.returncode}: {result.stderr.decode(errors='replace').strip()}")

    text = source.decode("utf-8")
    sections = re.findall(r'^\.SH +"?([^"\n]*)"?$', text, re.M)
    for name in MAN_SECTIONS:
        check(name in sections, f"manual page: no section {name} (sections: {sections})")
    body = {}
    for name, chunk in zip(sections, re.split(r"^\.SH .*$", text, flags=re.M)[1:]):
        body[name] = chunk
    name_line = " ".join(body.get("NAME", "").split())
    check(re.match(r"pointsmithv, pointsmith98 \\- \S", name_line) is not None,
          f"manual page: NAME line {name_line!r} should name both programs, then \\- and what they do")
    check(re.search(r"^\.B /M$", body.get("OPTIONS", ""), re.M) is not None, "manual page: OPTIONS does not list /M")
    files = body.get("FILES", "")
    check("ptr_shp.c" in files and "current directory" in files,
          "manual page: FILES does not say that ptr_shp.c goes into the current directory")
    check(re.search(r"\.B 0\n", body.get("EXIT STATUS", "")) and re.search(r"\.B 1\n", body.get("EXIT STATUS", "")),
          "manual page: EXIT STATUS does not give 0 and 1")


def check_doc(root, source):
    doc = os.path.join(root, "share/doc/pointsmith")
    with open(os.path.join(doc, "README.md"), "rb") as a, open(os.path.join(source, "README.md"), "rb") as b:
        check(a.read() == b.read(), "share/doc/pointsmith/README.md differs from the project's README.md")
    check_copyright(os.path.join(doc, "copyright"))


def check_copyright(path):
    """A machine-readable copyright file: header paragraph, a Files paragraph
    with Copyright and License, and every licence named given in full."""
    with open(path, encoding="utf-8") as f:
        paragraphs = [p for p in f.read().split("\n\n") if p.strip()]
    fields = []
    for p in paragraphs:
        fields.append({m.group(1): m.group(2) for m in re.finditer(r"^([A-Za-z-]+):[ \t]*(.*)$", p, re.M)})
    check(fields and fields[0].get("Format") == "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/",
          f"{path}: the first paragraph's Format is {fields[0].get('Format') if fields else None!r}")
    files = [f for f in fields if "Files" in f]
    check(any(f.get("Files") == "*" and f.get("Copyright") and f.get("License") for f in files),
          f"{path}: no 'Files: *' paragraph with Copyright and License")
    texts = {f["License"] for f in fields if "License" in f and "Files" not in f}
    for f in files:
        check(f.get("License") in texts, f"{path}: licence {f.get('License')!r} is named but not given in full")


def check_tree(root, source, want):
    """Exactly the files `want`, with the modes an install gives them, each
    of them checked."""
    files, folders = tree(root)
    check(files == want, f"{root}: missing {sorted(want - files)}, unexpected {sorted(files - want)}")
    for rel in sorted(files & want):
        path = os.path.join(root, rel)
        mode = os.lstat(path).st_mode & 0o7777
        expected = 0o777 if os.path.islink(path) else 0o755 if rel.startswith("bin/") else 0o644
        check(mode == expected, f"{rel}: mode {mode:o}, expected {expected:o}")
    for rel in sorted(folders):
        mode = os.stat(os.path.join(root, rel)).st_mode & 0o7777
        check(mode == 0o755, f"{rel}/: mode {mode:o}, expected 755")
    for program in PROGRAMS:
        check_desktop_entry(root, program)
        for size in ICON_SIZES:
            check_icon_png(os.path.join(root, f"share/icons/hicolor/{size}x{size}/apps/{program}.png"), size)
        check_icon_svg(os.path.join(root, f"share/icons/hicolor/scalable/apps/{program}.svg"))
    check_man_page(root)
    check_doc(root, source)


def is_stripped(path):
    return b", stripped" in run("file", "-b", path).stdout


# ---------------------------------------------------------------------------
# The cases.

def case_install(args):
    """Two installs from the build: into a staging DESTDIR with prefix /usr,
    and straight into a prefix folder with --strip."""
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    # `cmake --install` records what it installed in the build folder, the
    # list a user uninstalls by: what these test installs write there must
    # not take the place of the user's own.
    manifest = os.path.join(args.build, "install_manifest.txt")
    kept = None
    if os.path.exists(manifest):
        with open(manifest, "rb") as f:
            kept = f.read()
    try:
        install_twice(args)
    finally:
        if kept is None:
            if os.path.exists(manifest):
                os.remove(manifest)
        else:
            with open(manifest, "wb") as f:
                f.write(kept)


def install_twice(args):
    env = dict(os.environ, DESTDIR=os.path.join(args.work, "destdir"))
    for how, command, command_env in (
            ("DESTDIR", ["cmake", "--install", args.build, "--prefix", "/usr"], env),
            ("--prefix", ["cmake", "--install", args.build, "--prefix", os.path.join(args.work, "prefix"),
                          "--strip"], {k: v for k, v in os.environ.items() if k != "DESTDIR"})):
        result = run(*command, env=command_env)
        check(result.returncode == 0, f"install with {how}: status {result.returncode}: "
              f"{result.stderr.decode(errors='replace').strip()}")
    uninstall_as_the_readme_says(args)


def uninstall_as_the_readme_says(args):
    """One more install, into a folder of its own, taken away again by the
    README's two commands: no file and no folder of ours is left."""
    prefix = os.path.join(args.work, "uninstalled")
    env = {k: v for k, v in os.environ.items() if k != "DESTDIR"}
    result = run("cmake", "--install", args.build, "--prefix", prefix, env=env)
    if not check(result.returncode == 0, f"install to uninstall: {result.stderr.decode(errors='replace').strip()}"):
        return
    manifest = os.path.join(args.build, "install_manifest.txt")
    folders = ["share/doc/pointsmith/docs", "share/doc/pointsmith"] + (["share/pointsmith"] if args.dos else [])
    result = subprocess.run(["sh", "-c", "xargs -d '\\n' rm -f < \"$1\" && shift && rmdir \"$@\"", "sh", manifest,
                             *(os.path.join(prefix, f) for f in folders)], capture_output=True)
    check(result.returncode == 0, f"the README's uninstall: {result.stderr.decode(errors='replace').strip()}")
    files, left = tree(prefix)
    ours = sorted(d for d in left if "pointsmith" in d)
    check(not files and not ours, f"after uninstalling, still there: {sorted(files)} {ours}")


def installed_roots(work):
    return {"DESTDIR install": os.path.join(work, "destdir", "usr"), "--prefix install": os.path.join(work, "prefix")}


def case_installed_files(args):
    for label, root in installed_roots(args.work).items():
        print("checking the", label, "in", root, flush=True)
        check_tree(root, args.source, expected_files(args.dos))
    for program in PROGRAMS:
        check(is_stripped(os.path.join(args.work, "prefix", "bin", program)),
              f"--strip left bin/{program} unstripped")


def run_in_window(program):
    """The program from its installed place, as a user starts it: a window,
    two cells painted, the picture saved into the current directory and
    compared with the model's file, and Esc ending it with status 0."""
    import editor_test
    from editor_test import Editor, SCREEN_HEIGHT
    from xsession import XServer
    title = os.path.basename(program)
    with XServer(1280, 1024) as server:
        editor = Editor(server, program, title, [], 0)
        try:
            editor.wait_ready(SCREEN_HEIGHT[title])
            editor.paint([(4, 1), (15, 15)])
            editor.save_and_compare(f"{program}: saved into its current directory")
            editor.end_with_esc(program)
        except AssertionError as e:
            editor_test.check(False, str(e))
        finally:
            editor.close()
    failures.extend(editor_test.failures)


def case_installed_window(args):
    run_in_window(os.path.join(installed_roots(args.work)[args.root], "bin", args.program))


def case_package(args):
    """The package as `cmake --build build --target package` makes it, made
    here into a folder of its own, so that a package the user made in the
    build folder stays as it was."""
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    result = run("cpack", "--config", os.path.join(args.build, "CPackConfig.cmake"), "-B", args.work, cwd=args.build)
    check(result.returncode == 0, f"cpack: status {result.returncode}: "
          f"{(result.stdout + result.stderr).decode(errors='replace').strip()}")


def the_deb(work):
    debs = [n for n in os.listdir(work) if n.endswith(".deb")]
    if len(debs) != 1:
        raise AssertionError(f"{work}: expected one .deb, found {debs}")
    return os.path.join(work, debs[0])


def case_package_check(args):
    deb = the_deb(args.work)
    arch = run("dpkg", "--print-architecture").stdout.decode().strip()
    fields = {}
    for name in ("Package", "Version", "Architecture", "Maintainer", "Section", "Priority", "Depends", "Description"):
        fields[name] = run("dpkg-deb", "-f", deb, name).stdout.decode().rstrip("\n")
    want_name = f"pointsmith_{fields['Version']}_{arch}.deb"
    check(os.path.basename(deb) == want_name, f"package file {os.path.basename(deb)!r}, expected {want_name!r}")
    check(fields["Package"] == "pointsmith" and fields["Architecture"] == arch,
          f"Package {fields['Package']!r}, Architecture {fields['Architecture']!r}")
    check(re.fullmatch(r"[0-9][0-9.]*-[0-9]+", fields["Version"]) is not None, f"Version {fields['Version']!r}")
    check(re.fullmatch(r"[^<>]+ <[^@<>\s]+@[^@<>\s]+\.[a-z]+>", fields["Maintainer"]) is not None,
          f"Maintainer {fields['Maintainer']!r} is not 'Name <address>'")
    check(fields["Section"] == "graphics" and fields["Priority"] == "optional",
          f"Section {fields['Section']!r}, Priority {fields['Priority']!r}")
    description = fields["Description"].split("\n")
    check(len(description) > 2 and all(line.startswith(" ") for line in description[1:]),
          f"Description has no extended text: {fields['Description']!r}")
    # Found from the programs by dpkg-shlibdeps: Xlib with its shared-memory and RENDER extensions, and the C
    # and C++ libraries.
    depends = [d.split()[0] for d in fields["Depends"].split(", ") if d]
    for library in ("libc6", "libstdc++6", "libx11-6", "libxext6", "libxrender1"):
        check(library in depends, f"Depends {fields['Depends']!r} lacks {library}")

    listing = run("dpkg-deb", "-c", deb).stdout.decode().splitlines()
    not_root = [line for line in listing if line.split()[1] != "root/root"]
    check(not not_root, f"entries not owned by root/root: {not_root[:3]}")

    unpacked = tempfile.mkdtemp(prefix="pointsmith_deb_")
    try:
        result = run("dpkg-deb", "-x", deb, unpacked)
        check(result.returncode == 0, f"dpkg-deb -x: {result.stderr.decode(errors='replace').strip()}")
        root = os.path.join(unpacked, "usr")
        doc = os.path.join(root, "share/doc/pointsmith")
        changelog = os.path.join(doc, "changelog.Debian.gz")
        check(os.path.isfile(changelog), "no usr/share/doc/pointsmith/changelog.Debian.gz")
        if os.path.isfile(changelog):
            with open(changelog, "rb") as f:
                head = gzip.decompress(f.read()).decode().split("\n", 1)[0]
            check(head.startswith(f"pointsmith ({fields['Version']}) "),
                  f"the change log's first entry {head!r} is not for version {fields['Version']}")
        for program in PROGRAMS:
            check(is_stripped(os.path.join(root, "bin", program)), f"usr/bin/{program} is not stripped")
        # The package stands alone: nothing in it names the source or build folder.
        for here, _, names in os.walk(unpacked):
            for n in names:
                path = os.path.join(here, n)
                if os.path.islink(path):
                    continue
                with open(path, "rb") as f:
                    data = f.read()
                for folder in (args.source, args.build):
                    check(os.fsencode(folder) not in data,
                          f"{os.path.relpath(path, unpacked)} names the folder {folder}")
        packaged_only = {"share/doc/pointsmith/changelog.Debian.gz", "share/lintian/overrides/pointsmith"}
        check_tree(root, args.source, expected_files(args.dos) | packaged_only)
    finally:
        shutil.rmtree(unpacked, ignore_errors=True)

    result = run("lintian", "--fail-on", "error,warning", "--display-info", "--pedantic", deb)
    report = [line for line in result.stdout.decode(errors="replace").splitlines() if line.strip()]
    print("lintian:", *report or ["(nothing to say)"], sep="\n  ", flush=True)
    tags = [line for line in report if line[:2] in ("E:", "W:")]
    check(result.returncode == 0 and not tags, f"lintian: status {result.returncode}, errors and warnings {tags}")


def case_package_window(args):
    unpacked = tempfile.mkdtemp(prefix="pointsmith_deb_")
    try:
        result = run("dpkg-deb", "-x", the_deb(args.work), unpacked)
        if check(result.returncode == 0, f"dpkg-deb -x: {result.stderr.decode(errors='replace').strip()}"):
            run_in_window(os.path.join(unpacked, "usr", "bin", args.program))
    finally:
        shutil.rmtree(unpacked, ignore_errors=True)


def words_of(picture, letter):
    """The sixteen words of one array: bit 15 - x set where the picture has `letter`."""
    return [sum(1 << (15 - x) for x, c in enumerate(row) if c == letter) for row in picture]


PRINT_WORDS = """
#include <stdio.h>
#include "%s"
int main(void) {
    int i;
    for (i = 0; i < 16; ++i) printf("%%04x ", (unsigned)mouse_mask[i]);
    for (i = 0; i < 16; ++i) printf("%%04x ", (unsigned)mouse_cursor[i]);
    printf("%%d %%d\\n", (int)(sizeof mouse_mask / sizeof mouse_mask[0]),
           (int)(sizeof mouse_cursor / sizeof mouse_cursor[0]));
    return 0;
}
"""


def case_export_compiles(args):
    """A file written by the program's own save action compiles as C++11 and
    later as it stands, is refused by a C compiler, and compiles as C once
    the "=" is put in as the manual page shows; either way the arrays hold
    the words of the picture saved."""
    pictures = {
        "the hand pointer": HAND,
        "hexadecimal letters": ["#" * 4 + "." * 4 + "O" * 4 + "." * 4] * 8 + [".#O." * 4] * 8,
    }
    work = tempfile.mkdtemp(prefix="pointsmith_export_")
    try:
        for label, picture in pictures.items():
            folder = os.path.join(work, label.replace(" ", "_"))
            os.makedirs(folder)
            result = run(args.tool, folder, *picture)
            if not check(result.returncode == 0, f"{label}: export_sample: {result.stderr.decode().strip()}"):
                continue
            saved = os.path.join(folder, "ptr_shp.c")
            want = " ".join(f"{w:04x}" for w in words_of(picture, ".") + words_of(picture, "O")) + " 16 16"
            for standard in ("c++11", "c++20"):
                result = run("g++", f"-std={standard}", "-Wall", "-Wextra", "-Wpedantic", "-Werror",
                             "-fsyntax-only", saved)
                check(result.returncode == 0, f"{label}: g++ -std={standard} on ptr_shp.c as it stands: "
                      f"{result.stderr.decode(errors='replace').strip()}")
            result = run("gcc", "-std=c99", "-fsyntax-only", "-x", "c", saved)
            check(result.returncode != 0 and b"expected '='" in result.stderr,
                  f"{label}: gcc should refuse ptr_shp.c without the '=', said: "
                  f"{result.stderr.decode(errors='replace').strip() or 'nothing'}")

            # The manual page's sed line, then both languages print the words.
            c_file = os.path.join(folder, "pointer.c")
            with open(saved, "rb") as f, open(c_file, "wb") as out:
                out.write(run("sed", r"s/\[\]{/[] = {/", input=f.read()).stdout)
            for compiler, std, source, name in (("g++", "c++11", saved, "main.cpp"),
                                               ("gcc", "c99", c_file, "main.c")):
                main = os.path.join(folder, name)
                with open(main, "w") as f:
                    f.write(PRINT_WORDS % source)
                exe = main + ".out"
                result = run(compiler, f"-std={std}", "-Wall", "-Wextra", "-Wpedantic", "-Werror", main, "-o", exe)
                if not check(result.returncode == 0, f"{label}: {compiler} -std={std} with {os.path.basename(source)}:"
                             f" {result.stderr.decode(errors='replace').strip()}"):
                    continue
                got = run(exe).stdout.decode().strip()
                check(got == want, f"{label}: as {std} the arrays hold\n  {got}\nexpected\n  {want}")
    finally:
        shutil.rmtree(work, ignore_errors=True)


CASES = {"install": case_install, "installed_files": case_installed_files, "installed_window": case_installed_window,
         "package": case_package, "package_check": case_package_check, "package_window": case_package_window,
         "export_compiles": case_export_compiles}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=sorted(CASES))
    parser.add_argument("--build", help="the build folder")
    parser.add_argument("--source", help="the project's source folder")
    parser.add_argument("--work", help="the folder the setup cases make and the others read")
    parser.add_argument("--dos", type=int, default=0, help="1 when the build makes the DOS program")
    parser.add_argument("--program", choices=PROGRAMS)
    parser.add_argument("--root", default="DESTDIR install", help="which install to run the program from")
    parser.add_argument("--tool", help="export_sample")
    args = parser.parse_args()
    for name in ("build", "source", "work"):
        if getattr(args, name):
            setattr(args, name, os.path.abspath(getattr(args, name)))
    try:
        CASES[args.case](args)
    except AssertionError as e:
        check(False, str(e))
    if failures:
        print(f"{len(failures)} failure(s)")
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
