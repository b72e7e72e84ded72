// Stand-ins for fsync and open, linked into the text-file tests' program
// alone: they pass every call to the kernel unless a switch of file_faults.h
// makes it fail as a file system without that feature would.
#undef _FORTIFY_SOURCE
#include "file_faults.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>

namespace file_faults {
int fsync_errno = 0;
bool no_unnamed_files = false;
}  // namespace file_faults

extern "C" int fsync(int descriptor) {
    if (file_faults::fsync_errno != 0) {
        errno = file_faults::fsync_errno;
        return -1;
    }
    return static_cast<int>(::syscall(SYS_fsync, descriptor));
}

extern "C" int open(const char* path, int flags, ...) {
    const bool unnamed = (flags & O_TMPFILE) == O_TMPFILE;
    unsigned mode = 0;
    if ((flags & O_CREAT) != 0 || unnamed) {
        std::va_list arguments;
        va_start(arguments, flags);
        mode = va_arg(arguments, unsigned);
        va_end(arguments);
    }
    if (unnamed && file_faults::no_unnamed_files) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return static_cast<int>(::syscall(SYS_openat, AT_FDCWD, path, flags, mode));
}
