// Writes what the PC-9801's text layer shows into TEXT.TXT: its 25 rows of
// 80 character cells (text memory at A000:0000, the character code in a
// cell's first byte for the half-width characters).
#include "../dos/text_rows.h"

int main(int, char**) {
    text_file* out = text_file_create("TEXT.TXT");
    write_text_rows(out, 0xA000);
    return text_file_commit(out) == 0 ? 0 : 1;
}
