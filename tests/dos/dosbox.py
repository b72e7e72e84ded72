"""DOSBox on a private X server (tests/e2e/xsession.py), running one DOS
command in a folder mounted as drive C and recording its errorlevel.

DOSBox is set up so that its window is the DOS screen at exactly twice its
size (scaler normal2x, forced): DOS pixel (x, y) is the window's 2 x 2 block
at (2x, 2y), and an X pointer at window pixel (2x + 1, 2y + 1) puts the
DOS mouse driver's pointer at (x, y). The driver follows the X pointer only
while the window is not locked (autolock off).

About one launch in a dozen fails (the X display cannot be opened, or
DOSBox hangs before its window comes): every launch has a time limit and is
retried. Everything started here is ended here, by process id."""

import os
import shutil
import subprocess
import tempfile
import time

from xsession import _end

RESULT_FILE = "ERRLEVEL.TXT"

CONFIG = """[sdl]
fullscreen=false
output=surface
autolock=false
[render]
frameskip=0
aspect=false
scaler=normal2x forced
[cpu]
core=normal
cycles={cycles}
[mixer]
nosound=true
[speaker]
pcspeaker=false
[dos]
keyboardlayout=none
[autoexec]
mount c "{drive}"
{extra_mounts}c:
{command}
{record}
exit
"""

# The errorlevel as a number in ERRLEVEL.TXT (16 stands for 16 or more):
# "if errorlevel N" holds for every level of N or more, so the tests run
# from the highest down and jump at the first that holds.
def _record_errorlevel():
    lines = [f"if errorlevel {level} goto e{level}" for level in range(16, 0, -1)]
    lines += [f"echo 0 > {RESULT_FILE}", "goto done"]
    for level in range(16, 0, -1):
        lines += [f":e{level}", f"echo {level} > {RESULT_FILE}", "goto done"]
    lines.append(":done")
    return "\n".join(lines)


class DosBox:
    """DOSBox running `command` (a DOS command line) with `drive` as C:."""

    def __init__(self, server, drive, command, cycles="auto", extra_mounts=(), attempts=4, ready=None,
                 ready_seconds=15.0):
        self.server = server
        self.drive = drive
        self.proc = None
        self.window = None
        self.home = tempfile.mkdtemp(prefix="pointsmith_dosbox_")
        mounts = "".join(f'mount {letter} "{path}" {options}\n' for letter, path, options in extra_mounts)
        conf = os.path.join(self.home, "dosbox.conf")
        with open(conf, "w") as f:
            f.write(CONFIG.format(cycles=cycles, drive=drive, extra_mounts=mounts, command=command,
                                  record=_record_errorlevel()))
        last = ""
        for attempt in range(attempts):
            result_path = os.path.join(drive, RESULT_FILE)
            if os.path.exists(result_path):
                os.remove(result_path)
            env = server.env()
            env["HOME"] = self.home
            env["SDL_AUDIODRIVER"] = "dummy"
            self.proc = subprocess.Popen(["dosbox", "-conf", conf, "-exit"], env=env, cwd=self.home,
                                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            self.window = self._find_window(10.0)
            if self.window and (ready is None or ready(self, ready_seconds)):
                return
            status = self.proc.poll()
            last = f"window {self.window!r}, status {status}"
            _end(self.proc)
            self.proc = None
            self.window = None
            time.sleep(0.2 * (attempt + 1))
        raise RuntimeError(f"DOSBox did not come up in {attempts} launches ({last})")

    def _find_window(self, seconds):
        return self.server.find_window("^DOSBox", self.proc, seconds, step=0.05)

    def geometry(self):
        return self.server.geometry(self.window)

    def window_rgb(self):
        """(width, height, rgb bytes) of the window, through ImageMagick's import."""
        out = self.server.run("import", "-window", self.window, "-depth", "8", "rgb:-").stdout
        _, _, width, height = self.geometry()
        if len(out) != width * height * 3:
            raise AssertionError(f"screenshot of {len(out)} bytes for a {width}x{height} window")
        return width, height, out

    def wait_exit(self, seconds=5.0):
        """The errorlevel once DOSBox has ended, or None if it is still running."""
        try:
            self.proc.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            return None
        path = os.path.join(self.drive, RESULT_FILE)
        if not os.path.exists(path):
            return -1
        with open(path) as f:
            return int(f.read().split()[0])

    def cpu_ticks(self):
        with open(f"/proc/{self.proc.pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return int(fields[11]) + int(fields[12])

    def close(self):
        _end(self.proc)
        shutil.rmtree(self.home, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
