"""Counts the saves of ptr_shp.c in a directory as they happen, through
inotify: each save ends by renaming a finished file onto the name, by
linking a finished file under the name where there was none (a creation of
the name), or, where no file can be made beside it, by closing the name
after writing it. Each of these events is one save; but a save that
replaces an old file by rename also closes the old file, which it had
opened to see that it may write it, right after the rename: that close is
part of the same save. (All these kinds of event are watched: identical
events that follow each other unread are merged into one by the kernel, and
the mix keeps them apart.)"""

import ctypes
import os
import select
import struct
import time

IN_CLOSE_WRITE = 0x00000008
IN_MOVED_TO = 0x00000080
IN_CREATE = 0x00000100
IN_NONBLOCK = 0o4000
IN_CLOEXEC = 0o2000000
_HEADER = struct.Struct("iIII")  # wd, mask, cookie, len

_libc = ctypes.CDLL(None, use_errno=True)


class SaveCounter:
    def __init__(self, directory, name="ptr_shp.c", closes=True):
        """With `closes` false only renames and links onto the name count: for
        saves of several programs at once, whose closes interleave."""
        self.name = name.encode()
        self.closes = closes
        self.count = 0
        self._renamed = False  # the last event on the name was a rename or link onto it
        self.fd = _libc.inotify_init1(IN_NONBLOCK | IN_CLOEXEC)
        if self.fd < 0:
            raise OSError(ctypes.get_errno(), "inotify_init1")
        if _libc.inotify_add_watch(self.fd, os.fsencode(directory), IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE) < 0:
            raise OSError(ctypes.get_errno(), f"inotify_add_watch {directory}")

    def poll(self, seconds=0.0):
        """Reads what has come (waiting up to `seconds` for the first); returns the count."""
        ready, _, _ = select.select([self.fd], [], [], seconds)
        while ready:
            try:
                data = os.read(self.fd, 65536)
            except BlockingIOError:
                break
            offset = 0
            while offset < len(data):
                _, mask, _, length = _HEADER.unpack_from(data, offset)
                name = data[offset + _HEADER.size:offset + _HEADER.size + length].rstrip(b"\0")
                offset += _HEADER.size + length
                if name != self.name:
                    continue
                if mask & (IN_MOVED_TO | IN_CREATE):
                    self.count += 1
                    self._renamed = True
                elif mask & IN_CLOSE_WRITE and self.closes:
                    if not self._renamed:
                        self.count += 1
                    self._renamed = False
            ready, _, _ = select.select([self.fd], [], [], 0)
        return self.count

    def settle(self, quiet_seconds=0.5, limit_seconds=30.0):
        """Waits until no save has come for `quiet_seconds`; returns the count."""
        deadline = time.monotonic() + limit_seconds
        last_change = time.monotonic()
        seen = self.count
        while time.monotonic() < deadline:
            left = last_change + quiet_seconds - time.monotonic()
            if left <= 0:
                break
            if self.poll(left) != seen:
                seen = self.count
                last_change = time.monotonic()
        return self.count

    def close(self):
        os.close(self.fd)
