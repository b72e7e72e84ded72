"""A private X server and a program in a window on it, for the window tests
and the benchmark: Xvfb on a free display (-displayfd), xdotool to act as the
user, and the program's stdout read line by line with deadlines.

Everything started here is ended here, by process id."""

import os
import select
import signal
import subprocess
import time

# Errors of a connection to the X server that go away on a retry.
TRANSIENT = ("Resource temporarily unavailable", "Can't open display", "cannot open a window",
             "Failed creating new xdo instance", "Maximum number of clients")


class XServer:
    def __init__(self, width, height, depth=24, options=()):
        self.proc = None
        self.display = None
        for _ in range(5):
            read_fd, write_fd = os.pipe()
            proc = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", f"{width}x{height}x{depth}",
                 "-nolisten", "tcp", "-noreset", *options],
                pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            os.close(write_fd)
            number = _read_line(read_fd, 10.0)
            os.close(read_fd)
            if number:
                self.proc = proc
                self.display = ":" + number.strip()
                return
            _end(proc)
        raise RuntimeError("Xvfb did not start")

    def env(self):
        env = dict(os.environ)
        env["DISPLAY"] = self.display
        env.pop("WAYLAND_DISPLAY", None)
        return env

    def xdotool(self, *args, check=True):
        """Runs xdotool, retrying on the random connection failures."""
        for attempt in range(5):
            result = subprocess.run(["xdotool", *map(str, args)], env=self.env(), capture_output=True,
                                    text=True, timeout=20)
            if result.returncode == 0 or not any(t in result.stderr for t in TRANSIENT):
                break
            time.sleep(0.05 * (attempt + 1))
        if check and result.returncode != 0:
            raise RuntimeError(f"xdotool {' '.join(map(str, args))}: {result.stderr.strip()}")
        return result.stdout

    def run(self, *args, timeout=20):
        return subprocess.run(list(map(str, args)), env=self.env(), capture_output=True, timeout=timeout)

    def find_window(self, name_pattern, proc, seconds, step=0.02):
        """The first visible window whose name matches, or None once `proc`
        has ended or `seconds` have passed."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if proc.poll() is not None:
                return None
            found = self.xdotool("search", "--onlyvisible", "--name", name_pattern, check=False).split()
            if found:
                return found[0]
            time.sleep(step)
        return None

    def geometry(self, window):
        """(left, top, width, height) of `window` on the X screen."""
        values = {}
        for line in self.xdotool("getwindowgeometry", "--shell", window).splitlines():
            key, _, value = line.partition("=")
            values[key] = int(value) if value.lstrip("-").isdigit() else value
        return values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]

    def close(self):
        _end(self.proc)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


class Program:
    """A program with a window on `server`, its stdout read as lines."""

    def __init__(self, server, argv, title, cwd=None, extra_env=None, pass_fds=()):
        self.server = server
        self.title = title
        self.proc = None
        self.window = None
        self.buffer = b""
        self.lines = []
        last_error = ""
        argv = [os.path.abspath(argv[0]) if "/" in str(argv[0]) else argv[0], *argv[1:]]
        for attempt in range(4):
            env = server.env()
            env.update(extra_env or {})
            self.proc = subprocess.Popen(list(map(str, argv)), env=env, cwd=cwd, stdout=subprocess.PIPE,
                                         stderr=subprocess.PIPE, pass_fds=pass_fds)
            self.window = self._find_window(10.0)
            if self.window:
                return
            status = self.proc.poll()
            last_error = self.proc.stderr.read().decode(errors="replace") if status is not None else ""
            _end(self.proc)
            if status is None or not any(t in last_error for t in TRANSIENT):
                break
            time.sleep(0.1 * (attempt + 1))
        raise RuntimeError(f"no window titled {title!r} appeared: {last_error.strip()}")

    def _find_window(self, seconds):
        return self.server.find_window(f"^{self.title}$", self.proc, seconds)

    def geometry(self):
        """(left, top, width, height) of the window on the X screen."""
        return self.server.geometry(self.window)

    def read_line(self, seconds=5.0):
        """The next line of stdout, or None after `seconds` or at its end."""
        deadline = time.monotonic() + seconds
        while b"\n" not in self.buffer:
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            ready, _, _ = select.select([self.proc.stdout], [], [], left)
            if not ready:
                return None
            chunk = os.read(self.proc.stdout.fileno(), 4096)
            if not chunk:
                return None
            self.buffer += chunk
        line, _, self.buffer = self.buffer.partition(b"\n")
        text = line.decode(errors="replace")
        self.lines.append(text)
        return text

    def wait_for(self, wanted, seconds=5.0):
        """Reads lines until one equals `wanted`; returns the lines read before it, or raises."""
        seen = []
        deadline = time.monotonic() + seconds
        while True:
            line = self.read_line(max(0.0, deadline - time.monotonic()))
            if line is None:
                raise AssertionError(f"expected {wanted!r}, got {seen!r}")
            if line == wanted:
                return seen
            seen.append(line)

    def drain(self, seconds=0.3):
        got = []
        while (line := self.read_line(seconds)) is not None:
            got.append(line)
        return got

    def wait_exit(self, seconds=5.0):
        try:
            return self.proc.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            return None

    def cpu_ticks(self):
        """utime + stime of the process, in clock ticks."""
        with open(f"/proc/{self.proc.pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return int(fields[11]) + int(fields[12])

    def close(self):
        _end(self.proc)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def _read_line(fd, seconds):
    data = b""
    deadline = time.monotonic() + seconds
    while not data.endswith(b"\n"):
        left = deadline - time.monotonic()
        if left <= 0:
            return None
        ready, _, _ = select.select([fd], [], [], left)
        if not ready:
            return None
        chunk = os.read(fd, 64)
        if not chunk:
            return None
        data += chunk
    return data.decode()


def _end(proc):
    if proc is None or proc.poll() is not None:
        return
    proc.send_signal(signal.SIGTERM)
    try:
        proc.wait(timeout=3)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
