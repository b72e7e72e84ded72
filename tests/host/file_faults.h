// Switches for failures of the C library's file calls, for the text-file
// tests: file_faults.cpp stands in for those calls in that test program only.
#pragma once

namespace file_faults {

// When not 0, every fsync fails with this errno.
extern int fsync_errno;
// When set, the file system has no unnamed files: an open with O_TMPFILE
// fails with EOPNOTSUPP.
extern bool no_unnamed_files;

}  // namespace file_faults
