// Calls chosen for their edges: unaligned byte boundaries of the VGA's
// planes, clipping at every side, corners in either order, every octant of
// a line, text under every justification with double-byte, single-byte and
// undrawable characters, and images saved and put back across the edges,
// at and off the screen's byte boundaries. The same calls run on the
// 400-row screen, so some reach across its bottom row as well.
#include "draw_script.h"

#include "machine/graphics.h"
#include "machine/textfile.h"

namespace {

// Big enough for the largest image saved below.
unsigned char image_buffer[12000];

}  // namespace

void draw_script() {
    // Bars: unaligned, one pixel, corners swapped, clipped on all sides, empty fill.
    set_fill_style(FILL_SOLID, 1);
    bar(3, 3, 77, 40);
    set_fill_style(FILL_SOLID, 2);
    bar(90, 44, 81, 3);
    set_fill_style(FILL_SOLID, 12);
    bar(100, 10, 100, 10);
    bar(105, 5, 112, 5);
    bar(-20, 60, 9, 70);
    bar(630, -5, 700, 12);
    bar(600, 470, 1000, 2000);
    set_fill_style(FILL_SOLID, 0x1E);  // only the low four bits count
    bar(20, 50, 30, 55);
    set_fill_style(FILL_EMPTY, 9);
    bar(25, 10, 40, 20);
    // Runs of 0 to 11 whole bytes between the ends, from every column of a byte,
    // in colours that set and clear every plane.
    for (int i = 0; i < 12; ++i) {
        set_fill_style(FILL_SOLID, 15 - i);
        bar(i + 8, 92 + 3 * i, i + 8 + 8 * i + 5, 93 + 3 * i);
        set_fill_style(FILL_SOLID, i);
        bar(i + 9, 93 + 3 * i, i + 9 + 8 * i, 94 + 3 * i);
    }
    // Across the bottom row of the 400-row screen, and down to it.
    set_fill_style(FILL_SOLID, 5);
    bar(500, 390, 515, 420);
    set_fill_style(FILL_SOLID, 10);
    bar(517, 399, 517, 399);
    bar(630, 395, 639, 399);

    // Lines in every octant from one centre, straight ones, and clipped ones.
    const int cx = 200, cy = 120;
    const int ends[][2] = {{60, 7}, {60, -23}, {-60, 31}, {-60, -2}, {9, 60}, {-13, 60}, {17, -60}, {-1, -60},
                           {45, 45}, {-45, 45}, {0, 50}, {50, 0}, {0, 0}};
    int colour = 1;
    for (const auto& e : ends) {
        set_colour(colour++);
        line(cx, cy, cx + e[0], cy + e[1]);
    }
    set_colour(14);
    line(-100, 300, 700, 250);
    line(610, -40, 660, 470);
    line(5, 479, 5, 400);
    line(-3000, -1000, 3000, 1100);
    line(639, 0, 0, 479);
    set_colour(0x2B);
    line(300, 10, 380, 10);

    // Text: every justification around a marked point, at the edges too.
    set_colour(15);
    const char* labels[] = {"Pointsmith", "\x83\x4a\x81\x5b\x83\x5c\x83\x8b", "\x95\xdb\x91\xb6 ok",
                            "\x81\xa9\x81\xa8\x81\xaa\x81\xab", "bad \x81 \xff\x80 end\x81"};
    int y = 190;
    for (int h = JUSTIFY_LEFT; h <= JUSTIFY_RIGHT; ++h) {
        for (int v = JUSTIFY_BOTTOM; v <= JUSTIFY_TOP; ++v) {
            set_text_justify(h, v);
            set_colour(9 + h + v);
            out_text_xy(200, y, labels[(h * 3 + v) % 5]);
            y += 20;
        }
    }
    set_text_justify(JUSTIFY_LEFT, JUSTIFY_TOP);
    set_colour(11);
    out_text_xy(-5, 160, "\x83\x7d\x83\x58\x83\x4e clipped");
    out_text_xy(600, 400, "right edge");
    out_text_xy(300, 470, "\x8e\xa6 bottom");
    out_text_xy(300, -9, "top edge");
    out_text_xy(590, 389, "\x83\x7d edge");
    set_colour(0);
    out_text_xy(501, 385, "\x8e\xa6x");

    // Images: saved at an unaligned spot and put back elsewhere, unaligned,
    // over the edges and from a rectangle reaching off the screen.
    if (image_size(3, 3, 90, 60) <= sizeof image_buffer) {
        get_image(90, 60, 3, 3, image_buffer);
        put_image(421, 301, image_buffer, PUT_COPY);
        put_image(-37, 410, image_buffer, PUT_COPY);
        put_image(590, 450, image_buffer, PUT_COPY);
    }
    if (image_size(180, 100, 260, 180) <= sizeof image_buffer) {
        get_image(180, 100, 260, 180, image_buffer);
        put_image(455, 91, image_buffer, PUT_COPY);
    }
    // Images whose left column starts a screen byte, whole and reaching off the left edge.
    if (image_size(8, 3, 71, 40) <= sizeof image_buffer) {
        get_image(8, 3, 71, 40, image_buffer);
        put_image(240, 420, image_buffer, PUT_COPY);
        put_image(333, 440, image_buffer, PUT_COPY);
    }
    if (image_size(-16, 440, 23, 479) <= sizeof image_buffer) {
        get_image(-16, 440, 23, 479, image_buffer);
        put_image(600, 200, image_buffer, PUT_COPY);
        put_image(-8, 250, image_buffer, PUT_COPY);
    }
    // Rows saved from across the 400-row screen's bottom and put back across it.
    if (image_size(495, 380, 530, 420) <= sizeof image_buffer) {
        get_image(495, 380, 530, 420, image_buffer);
        put_image(137, 385, image_buffer, PUT_COPY);
        put_image(40, 370, image_buffer, PUT_COPY);
    }
    if (image_size(620, -10, 660, 30) <= sizeof image_buffer) {
        get_image(620, -10, 660, 30, image_buffer);
        put_image(507, 200, image_buffer, PUT_COPY);
    }
}

void print_script(text_file* file) {
    text_file_printf(file, "plain text\n");
    text_file_printf(file, "%d|%d|%d|%i|%d\n", 0, 42, -42, 2147483647, -2147483647 - 1);
    text_file_printf(file, "[%5d][%-5d][%05d][%05d][%2d]\n", 42, -42, 42, -42, 12345);
    text_file_printf(file, "%u|%u|%x|%X|%04x|%8X|%-6x|\n", 0u, 4294967295u, 0xBEEFu, 0xBEEFu, 0xAu, 0xFFFFu, 0x1Fu);
    text_file_printf(file, "%c%c%c|%3c|%-3c|\n", 'D', 'O', 'S', 'x', 'y');
    text_file_printf(file, "%s|%10s|%-6s|%.3s|%s\n", "ptr_shp", "right", "left", "cut here", "");
    text_file_printf(file, "100%% done\n\n\tend\n");
    text_file_printf(file, "\t0x%04x,\t\t\t/* %s */\n", 0x7FFFu, "0111111111111111");
}
