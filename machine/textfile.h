// Text files written in DOS text mode: each line feed is written as CR LF.
//
// A text file here replaces its target safely: the text is held until
// text_file_commit writes it, through a temporary file beside the target put
// in place in one atomic step where the directory can take a new file, in
// place otherwise. On any failure an existing target is left exactly as it
// was and no temporary file remains.
#pragma once

struct text_file;

// Starts a replacement of the file `name` (a symbolic link is followed to the
// file it names, which need not exist yet). Returns null, writing nothing,
// when the file could not be opened for writing (an existing read-only file,
// a directory that cannot take a new file, something other than a file).
text_file* text_file_create(const char* name);

// Formatted printing, as printf. Returns the number of characters printed
// before line-feed translation, or a negative value after an error.
int text_file_printf(text_file* file, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// Writes the text and puts it in place of the target, keeping an existing
// target's permission bits (less set-user/group-ID) and owner. Returns 0 on
// success, -1 after any error on the way (the target is then untouched).
// Frees the record either way.
int text_file_commit(text_file* file);
