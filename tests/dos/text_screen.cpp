// Writes what the text screen shows into TEXT.TXT: the BIOS video mode on
// the first line, then the 25 rows of 80 characters (anything outside
// printable ASCII as '.').
#include <cstdint>

#include "machine/textfile.h"

namespace {

std::uint8_t peek(std::uint16_t segment, std::uint16_t offset) {
    std::uint8_t value;
    asm volatile("movw %1, %%fs\n\t"
                 "movb %%fs:(%2), %0"
                 : "=q"(value)
                 : "r"(segment), "r"(static_cast<std::uint32_t>(offset))
                 : "memory");
    return value;
}

}  // namespace

int main(int, char**) {
    text_file* out = text_file_create("TEXT.TXT");
    text_file_printf(out, "mode %d\n", peek(0x40, 0x49));
    for (int row = 0; row < 25; ++row) {
        char line[81];
        for (int column = 0; column < 80; ++column) {
            const std::uint8_t c = peek(0xB800, static_cast<std::uint16_t>((row * 80 + column) * 2));
            line[column] = c >= 32 && c < 127 ? static_cast<char>(c) : '.';
        }
        line[80] = '\0';
        text_file_printf(out, "%s\n", line);
    }
    return text_file_commit(out) == 0 ? 0 : 1;
}
