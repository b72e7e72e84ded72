// What the test programs that read a text screen share: a byte of any
// segment, and the screen's 25 rows of 80 character cells (two bytes a
// cell, the character in the first) written as lines, anything outside
// printable ASCII as '.'.
#pragma once

#include <cstdint>

#include "machine/textfile.h"

inline std::uint8_t peek(std::uint16_t segment, std::uint16_t offset) {
    std::uint8_t value;
    asm volatile("movw %1, %%fs\n\t"
                 "movb %%fs:(%2), %0"
                 : "=q"(value)
                 : "r"(segment), "r"(static_cast<std::uint32_t>(offset))
                 : "memory");
    return value;
}

inline void write_text_rows(text_file* out, std::uint16_t segment) {
    for (int row = 0; row < 25; ++row) {
        char line[81];
        for (int column = 0; column < 80; ++column) {
            const std::uint8_t c = peek(segment, static_cast<std::uint16_t>((row * 80 + column) * 2));
            line[column] = c >= 32 && c < 127 ? static_cast<char>(c) : '.';
        }
        line[80] = '\0';
        text_file_printf(out, "%s\n", line);
    }
}
