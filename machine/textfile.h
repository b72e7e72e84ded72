// Text files written in DOS text mode: each line feed is written as CR LF.
//
// A text file here replaces its target safely: the text goes to a temporary
// file beside the target, and only text_file_commit puts it in place, in one
// atomic step, when every write and the close succeeded. On any failure the
// temporary file is removed and an existing target is left exactly as it was.
#pragma once

struct text_file;

// Starts a replacement of the file `name`. Returns null, writing nothing,
// when the file cannot be written (an existing read-only file, a directory
// that cannot take a new file).
text_file* text_file_create(const char* name);

// Formatted printing, as printf. Returns the number of characters written
// before line-feed translation, or a negative value after an error.
int text_file_printf(text_file* file, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// Closes the file; on success puts it in place of its target, keeping an
// existing target's permission bits. Returns 0 on success, -1 after any
// error on the way (the target is then untouched). Frees the record either way.
int text_file_commit(text_file* file);
