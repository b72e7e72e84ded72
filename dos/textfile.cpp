// Text files through DOS, in text mode: each line feed goes out as CR LF.
//
// DOS cannot rename over a file, so a file is replaced in steps that never
// leave fewer than one complete copy of it, with a note beside it that says
// how far a replacement got:
//   1. the note NAME.$$W ("writing") is made, holding NOTE_TEXT;
//   2. the new text is written to NAME.$$N and read back;
//   3. the note is renamed to NAME.$$R ("ready"): NAME.$$N is complete;
//   4. the old file is deleted and NAME.$$N renamed to the file's own name;
//   5. the note is deleted.
// A file is only ever made where no file or directory of that name stands
// (DOS's create-new call, after a look for the name), so a $$N is this
// program's own only while its note stands, and the next replacement finishes
// or undoes what an interrupted one left by the note alone: under a "ready"
// note the new file is the newest complete text and takes the file's place;
// under a "writing" note it may be partial and goes. Files of these names
// without the note, a user's, are never touched (the save is then refused).
//
// The new file is made with the old one's hidden, system and archive
// attributes, since some FAT layers (DOSBox's) keep attributes given at
// creation but ignore a later change.
#include "machine/textfile.h"

#include <cstdarg>
#include <cstdint>
#include <new>

#include "bios.h"
#include "machine/memory.h"

namespace {

constexpr std::uint16_t ATTRIBUTE_READ_ONLY = 0x01;
constexpr std::uint16_t ATTRIBUTE_HIDDEN = 0x02;
constexpr std::uint16_t ATTRIBUTE_SYSTEM = 0x04;
constexpr std::uint16_t ATTRIBUTE_VOLUME = 0x08;
constexpr std::uint16_t ATTRIBUTE_DIRECTORY = 0x10;
constexpr std::uint16_t ATTRIBUTE_ARCHIVE = 0x20;
constexpr std::uint16_t KEPT_ATTRIBUTES = ATTRIBUTE_HIDDEN | ATTRIBUTE_SYSTEM | ATTRIBUTE_ARCHIVE;
// What a note of an unfinished replacement holds, and nothing else.
constexpr char NOTE_TEXT[] = "Pointsmith: a save of this file is in progress.\r\n";
constexpr unsigned NOTE_BYTES = sizeof NOTE_TEXT - 1;
constexpr unsigned NAME_BYTES = 80;
constexpr unsigned BUFFER_BYTES = 128;

struct dos_name {
    char text[NAME_BYTES] = {};
};

}  // namespace

struct text_file {
    std::uint16_t handle = 0;
    bool failed = false;
    std::uint16_t buffered = 0;
    std::uint32_t written_bytes = 0;  // what reached DOS, and its check value
    std::uint32_t written_check = 0;
    std::uint32_t free_clusters = ~0u;  // on the drive before writing; ~0 when unknown
    std::uint32_t cluster_bytes = 1;
    char buffer[BUFFER_BYTES] = {};
    dos_name target;
    dos_name temporary;
    dos_name writing;  // the note while the new text is written
    dos_name ready;    // the note once it is complete
};

namespace {

// The attributes of `name`, or false when there is no such file.
bool attributes_of(const dos_name& name, std::uint16_t& attributes) {
    int_regs r;
    r.ax = 0x4300;
    r.dx = offset_of(name.text);
    int21(r);
    attributes = r.cx;
    return !r.carry;
}

bool exists(const dos_name& name) {
    std::uint16_t attributes = 0;
    return attributes_of(name, attributes);
}

bool remove_file(const dos_name& name) {
    int_regs r;
    r.ax = 0x4100;
    r.dx = offset_of(name.text);
    int21(r);
    return !r.carry;
}

bool rename_file(const dos_name& from, const dos_name& to) {
    int_regs r;
    r.ax = 0x5600;
    r.dx = offset_of(from.text);
    r.di = offset_of(to.text);
    int21(r);
    return !r.carry;
}

bool close_handle(std::uint16_t handle) {
    int_regs r;
    r.ax = 0x3E00;
    r.bx = handle;
    int21(r);
    return !r.carry;
}

// NAME with its extension replaced by `extension`; false when it does not fit.
bool sibling_name(const char* name, const char* extension, dos_name& out) {
    unsigned length = 0;
    unsigned dot = ~0u;
    for (; name[length] != '\0'; ++length) {
        if (length + 5 >= NAME_BYTES) return false;
        if (name[length] == '.') dot = length;
        else if (name[length] == '\\' || name[length] == '/' || name[length] == ':') dot = ~0u;
        out.text[length] = name[length];
    }
    unsigned at = dot == ~0u ? length : dot;
    out.text[at++] = '.';
    for (unsigned i = 0; extension[i] != '\0'; ++i) out.text[at++] = extension[i];
    out.text[at] = '\0';
    return true;
}

// Makes `name`, which must not exist as a file or a directory, and opens it
// for writing with `attributes`; false when it cannot be made or the name
// is taken.
bool create_new(const dos_name& name, std::uint16_t attributes, std::uint16_t& handle) {
    if (exists(name)) return false;
    int_regs r;
    r.ax = 0x5B00;
    r.cx = attributes;
    r.dx = offset_of(name.text);
    int21(r);
    handle = r.ax;
    return !r.carry;
}

// Whether `name` is a note of this program's: a file holding NOTE_TEXT.
bool is_note(text_file& file, const dos_name& name) {
    int_regs r;
    r.ax = 0x3D00;
    r.dx = offset_of(name.text);
    int21(r);
    if (r.carry) return false;
    const std::uint16_t handle = r.ax;
    r = int_regs{};
    r.ax = 0x3F00;
    r.bx = handle;
    r.cx = BUFFER_BYTES;
    r.dx = offset_of(file.buffer);
    int21(r);
    bool same = !r.carry && r.ax == NOTE_BYTES;
    for (unsigned i = 0; same && i < NOTE_BYTES; ++i) same = file.buffer[i] == NOTE_TEXT[i];
    close_handle(handle);
    return same;
}

// Makes the "writing" note; false, with nothing left, when it cannot.
bool write_note(const text_file& file) {
    std::uint16_t handle = 0;
    if (!create_new(file.writing, 0, handle)) return false;
    int_regs r;
    r.ax = 0x4000;
    r.bx = handle;
    r.cx = NOTE_BYTES;
    r.dx = offset_of(NOTE_TEXT);
    int21(r);
    const bool written = !r.carry && r.ax == NOTE_BYTES;
    if (close_handle(handle) && written) return true;
    remove_file(file.writing);
    return false;
}

// Finishes or undoes what an interrupted replacement of this program's left,
// by its note; touches nothing without one.
void finish_interrupted_replacement(text_file& file) {
    if (is_note(file, file.ready)) {
        // The new file is complete and newer than the file: it takes the
        // file's place, and the note stays until it has.
        if (exists(file.temporary)) {
            if (exists(file.target) && !remove_file(file.target)) return;
            if (!rename_file(file.temporary, file.target)) return;
        }
        remove_file(file.ready);
    } else if (is_note(file, file.writing)) {
        remove_file(file.temporary);
        remove_file(file.writing);
    }
}

std::uint32_t check_value(std::uint32_t check, const char* bytes, unsigned count) {
    for (unsigned i = 0; i < count; ++i)
        check = (check << 5 | check >> 27) ^ static_cast<unsigned char>(bytes[i]);
    return check;
}

// The free clusters of the target's drive (its letter, or the current
// drive), unknown when DOS cannot tell.
void read_free_space(text_file& file, const char* name) {
    int_regs r;
    r.ax = 0x3600;
    if (name[0] != '\0' && name[1] == ':') r.dx = static_cast<std::uint16_t>((name[0] | 0x20) - 'a' + 1);
    int21(r);
    if (r.ax == 0xFFFF || r.ax == 0 || r.cx == 0) return;
    file.free_clusters = r.bx;
    file.cluster_bytes = static_cast<std::uint32_t>(r.ax) * r.cx;
}

// Whether `bytes` of text fit the space the drive had for it.
bool fits_free_space(const text_file& file, std::uint32_t bytes) {
    if (file.free_clusters == ~0u) return true;
    return (bytes + file.cluster_bytes - 1) / file.cluster_bytes <= file.free_clusters;
}

// Reads the closed temporary file back: true when it holds exactly what was
// written.
bool read_back_matches(text_file& file) {
    int_regs r;
    r.ax = 0x3D00;
    r.dx = offset_of(file.temporary.text);
    int21(r);
    if (r.carry) return false;
    const std::uint16_t handle = r.ax;
    std::uint32_t bytes = 0, check = 0;
    for (;;) {
        r = int_regs{};
        r.ax = 0x3F00;
        r.bx = handle;
        r.cx = BUFFER_BYTES;
        r.dx = offset_of(file.buffer);
        int21(r);
        if (r.carry || r.ax == 0 || bytes > file.written_bytes) break;
        check = check_value(check, file.buffer, r.ax);
        bytes += r.ax;
    }
    const bool read_ok = !r.carry;
    return close_handle(handle) && read_ok && bytes == file.written_bytes && check == file.written_check;
}

void flush(text_file& file) {
    if (file.buffered == 0 || file.failed) {
        file.buffered = 0;
        return;
    }
    if (!fits_free_space(file, file.written_bytes + file.buffered)) {
        file.failed = true;  // nothing is written where it cannot fit
        file.buffered = 0;
        return;
    }
    int_regs r;
    r.ax = 0x4000;
    r.bx = file.handle;
    r.cx = file.buffered;
    r.dx = offset_of(file.buffer);
    int21(r);
    // A full disk writes fewer bytes than asked, without an error code.
    if (r.carry || r.ax != file.buffered) file.failed = true;
    file.written_bytes += file.buffered;
    file.written_check = check_value(file.written_check, file.buffer, file.buffered);
    file.buffered = 0;
}

void put_byte(text_file& file, char c) {
    if (file.buffered == BUFFER_BYTES) flush(file);
    file.buffer[file.buffered++] = c;
}

void put_char(text_file& file, char c, int& count) {
    if (c == '\n') put_byte(file, '\r');
    put_byte(file, c);
    ++count;
}

// One conversion of the formatted printing: flags '-' and '0', a width,
// a precision for strings; d i u x X c s and %%. The length modifiers
// l, h and z are read and change nothing: int and long are both 32 bits.
struct conversion {
    bool left = false;
    bool zeros = false;
    int width = 0;
    int precision = -1;
};

void put_padded(text_file& file, const char* text, int length, const conversion& c, int& count) {
    const char pad = c.zeros && !c.left ? '0' : ' ';
    int fill = c.width > length ? c.width - length : 0;
    if (pad == '0' && length > 0 && text[0] == '-') {
        put_char(file, '-', count);
        ++text;
        --length;
    }
    if (!c.left)
        for (; fill > 0; --fill) put_char(file, pad, count);
    for (int i = 0; i < length; ++i) put_char(file, text[i], count);
    for (; fill > 0; --fill) put_char(file, ' ', count);
}

int format_number(char* out, std::uint32_t value, unsigned base, bool upper, bool negative) {
    char digits[12];
    int n = 0;
    do {
        const unsigned d = value % base;
        digits[n++] = static_cast<char>(d < 10 ? '0' + d : (upper ? 'A' : 'a') + d - 10);
        value /= base;
    } while (value != 0);
    int length = 0;
    if (negative) out[length++] = '-';
    while (n > 0) out[length++] = digits[--n];
    return length;
}

}  // namespace

text_file* text_file_create(const char* name) {
    if (name == nullptr) return nullptr;
    void* block = heap_alloc(sizeof(text_file));
    if (block == nullptr) return nullptr;
    text_file* file = new (block) text_file{};
    if (!sibling_name(name, "$$N", file->temporary) || !sibling_name(name, "$$W", file->writing) ||
        !sibling_name(name, "$$R", file->ready)) {
        heap_free(file);
        return nullptr;
    }
    unsigned i = 0;
    for (; name[i] != '\0'; ++i) file->target.text[i] = name[i];
    file->target.text[i] = '\0';

    finish_interrupted_replacement(*file);
    std::uint16_t attributes = 0;
    const bool had_target = attributes_of(file->target, attributes);
    // A read-only file, a directory, a volume label or anything left under
    // the names of a replacement that is not this program's is not written.
    if ((had_target && (attributes & (ATTRIBUTE_READ_ONLY | ATTRIBUTE_DIRECTORY | ATTRIBUTE_VOLUME)) != 0) ||
        exists(file->temporary) || exists(file->ready)) {
        heap_free(file);
        return nullptr;
    }
    if (!write_note(*file)) {
        heap_free(file);
        return nullptr;
    }
    read_free_space(*file, name);
    if (!create_new(file->temporary, had_target ? attributes & KEPT_ATTRIBUTES : 0, file->handle)) {
        remove_file(file->writing);
        heap_free(file);
        return nullptr;
    }
    return file;
}

int text_file_printf(text_file* file, const char* format, ...) {
    if (file == nullptr || format == nullptr) return -1;
    std::va_list arguments;
    va_start(arguments, format);
    int count = 0;
    for (const char* p = format; *p != '\0'; ++p) {
        if (*p != '%') {
            put_char(*file, *p, count);
            continue;
        }
        ++p;
        conversion c;
        for (;; ++p) {
            if (*p == '-') c.left = true;
            else if (*p == '0') c.zeros = true;
            else break;
        }
        for (; *p >= '0' && *p <= '9'; ++p) c.width = c.width * 10 + (*p - '0');
        if (*p == '.') {
            c.precision = 0;
            for (++p; *p >= '0' && *p <= '9'; ++p) c.precision = c.precision * 10 + (*p - '0');
        }
        while (*p == 'l' || *p == 'h' || *p == 'z') ++p;
        char number[16];
        switch (*p) {
        case 'd':
        case 'i': {
            const int value = va_arg(arguments, int);
            const std::uint32_t magnitude =
                value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
            put_padded(*file, number, format_number(number, magnitude, 10, false, value < 0), c, count);
            break;
        }
        case 'u':
        case 'x':
        case 'X': {
            const unsigned value = va_arg(arguments, unsigned);
            const unsigned base = *p == 'u' ? 10 : 16;
            put_padded(*file, number, format_number(number, value, base, *p == 'X', false), c, count);
            break;
        }
        case 'c': {
            const char value = static_cast<char>(va_arg(arguments, int));
            c.zeros = false;
            put_padded(*file, &value, 1, c, count);
            break;
        }
        case 's': {
            const char* text = va_arg(arguments, const char*);
            if (text == nullptr) text = "(null)";
            int length = 0;
            while (text[length] != '\0' && (c.precision < 0 || length < c.precision)) ++length;
            c.zeros = false;
            put_padded(*file, text, length, c, count);
            break;
        }
        case '%':
            put_char(*file, '%', count);
            break;
        default:  // not a conversion of this printing: the text as it stands
            put_char(*file, '%', count);
            if (*p == '\0') --p;
            else put_char(*file, *p, count);
            break;
        }
    }
    va_end(arguments);
    return file->failed ? -1 : count;
}

int text_file_commit(text_file* file) {
    if (file == nullptr) return -1;
    flush(*file);
    bool ok = close_handle(file->handle) && !file->failed && read_back_matches(*file) &&
              rename_file(file->writing, file->ready);
    if (!ok) {
        remove_file(file->temporary);
        remove_file(file->writing);
    } else if (exists(file->target) && !remove_file(file->target)) {
        // The old file stays: undone.
        remove_file(file->temporary);
        remove_file(file->ready);
        ok = false;
    } else {
        // Should the rename fail, the note keeps the complete new file for
        // the next replacement to put in place.
        ok = rename_file(file->temporary, file->target) && remove_file(file->ready);
    }
    heap_free(file);
    return ok ? 0 : -1;
}
