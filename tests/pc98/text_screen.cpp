// Writes what the PC-9801's text layer shows into TEXT.TXT: its 25 rows of
// 80 character cells (text memory at A000:0000, two bytes a cell, the
// character code in the first for the half-width characters), anything
// outside printable ASCII as '.'.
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
    for (int row = 0; row < 25; ++row) {
        char line[81];
        for (int column = 0; column < 80; ++column) {
            const std::uint8_t c = peek(0xA000, static_cast<std::uint16_t>((row * 80 + column) * 2));
            line[column] = c >= 32 && c < 127 ? static_cast<char>(c) : '.';
        }
        line[80] = '\0';
        text_file_printf(out, "%s\n", line);
    }
    return text_file_commit(out) == 0 ? 0 : 1;
}
