// The C library as far as the program uses it on DOS: the command line into
// argc and argv, exit with a status, standard error, and the memory routines
// that the compiler may call for a copy or a clear.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bios.h"
#include "machine/graphics.h"

int main(int argc, char** argv);

namespace {

constexpr int MAX_ARGUMENTS = 40;
constexpr std::uint16_t PSP_COMMAND_LINE = 0x80;  // length byte, text, CR
constexpr int STANDARD_ERROR = 2;

char command_line[128];
char program_name[] = "POINTSMV";
char* arguments[MAX_ARGUMENTS + 1];

// Messages written while the graphics screen is up would be lost when the
// text screen comes back: they wait here until then.
char error_text[256];
unsigned error_length = 0;

void write_handle(int handle, const char* text, unsigned length) {
    if (length == 0) return;
    int_regs r;
    r.ax = 0x4000;
    r.bx = static_cast<std::uint16_t>(handle);
    r.cx = static_cast<std::uint16_t>(length);
    r.dx = offset_of(text);
    int21(r);
}

void flush_errors() {
    write_handle(STANDARD_ERROR, error_text, error_length);
    error_length = 0;
}

int split_command_line() {
    const auto* psp = reinterpret_cast<const volatile unsigned char*>(PSP_COMMAND_LINE);
    unsigned length = psp[0];
    if (length > sizeof command_line - 1) length = sizeof command_line - 1;
    for (unsigned i = 0; i < length; ++i) {
        const char c = static_cast<char>(psp[1 + i]);
        if (c == '\r') {
            length = i;
            break;
        }
        command_line[i] = c;
    }
    command_line[length] = '\0';

    int count = 0;
    arguments[count++] = program_name;
    char* p = command_line;
    while (count < MAX_ARGUMENTS) {
        while (*p == ' ' || *p == '\t') *p++ = '\0';
        if (*p == '\0') break;
        arguments[count++] = p;
        while (*p != '\0' && *p != ' ' && *p != '\t') ++p;
    }
    arguments[count] = nullptr;
    return count;
}

}  // namespace

FILE* stderr = nullptr;  // the only stream; its address is never followed

extern "C" int dos_main() { return main(split_command_line(), arguments); }

void dos_exit(int status) {
    close_graphics();  // back to the text screen if graphics are up
    flush_errors();
    asm volatile("int $0x21" : : "a"(static_cast<std::uint16_t>(0x4C00 | (status & 0xFF))));
    __builtin_unreachable();
}

extern "C" void exit(int status) noexcept { dos_exit(status); }

extern "C" int fputs(const char* text, FILE*) {
    const unsigned length = static_cast<unsigned>(std::strlen(text));
    if (max_x() < 0) {  // graphics are closed
        write_handle(STANDARD_ERROR, text, length);
        return 0;
    }
    for (unsigned i = 0; i < length && error_length < sizeof error_text; ++i)
        error_text[error_length++] = text[i];
    return 0;
}

extern "C" std::size_t strlen(const char* text) noexcept {
    std::size_t n = 0;
    while (text[n] != '\0') ++n;
    return n;
}

extern "C" void* memset(void* to, int value, std::size_t n) noexcept {
    void* const result = to;
    asm volatile("rep stosb" : "+D"(to), "+c"(n) : "a"(value) : "memory");
    return result;
}

extern "C" void* memcpy(void* to, const void* from, std::size_t n) noexcept {
    void* const result = to;
    asm volatile("rep movsb" : "+D"(to), "+S"(from), "+c"(n) : : "memory");
    return result;
}

extern "C" void* memmove(void* to, const void* from, std::size_t n) noexcept {
    auto* d = static_cast<unsigned char*>(to);
    const auto* s = static_cast<const unsigned char*>(from);
    if (d < s) {
        for (std::size_t i = 0; i < n; ++i) d[i] = s[i];
    } else {
        for (std::size_t i = n; i > 0; --i) d[i - 1] = s[i - 1];
    }
    return to;
}
