// Writes what the text screen shows into TEXT.TXT: the BIOS video mode on
// the first line, then the 25 rows of 80 characters (text memory at
// B800:0000).
#include "text_rows.h"

int main(int, char**) {
    text_file* out = text_file_create("TEXT.TXT");
    text_file_printf(out, "mode %d\n", peek(0x40, 0x49));
    write_text_rows(out, 0xB800);
    return text_file_commit(out) == 0 ? 0 : 1;
}
