// A fixed run of graphics library calls that both machines draw: the DOS
// machines in DOSBox and DOSBox-X, the Linux machine headless. Graphics are
// open in the 640 x 480 mode when it is called, or in the PC-9801's 640 x
// 400 (what lies below is clipped).
#pragma once

void draw_script();

struct text_file;

// A fixed run of formatted prints into `file`: every conversion, flag and
// width that the text files' printing offers, and line feeds.
void print_script(text_file* file);
