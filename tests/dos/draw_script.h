// A fixed run of graphics library calls that both machines draw: the DOS
// machine on DOSBox's VGA, the Linux machine headless. Graphics are open
// in the 640 x 480 mode when it is called.
#pragma once

void draw_script();

struct text_file;

// A fixed run of formatted prints into `file`: every conversion, flag and
// width that the text files' printing offers, and line feeds.
void print_script(text_file* file);
