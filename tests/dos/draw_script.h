// A fixed run of graphics library calls that both machines draw: the DOS
// machine on DOSBox's VGA, the Linux machine headless. Graphics are open
// in the 640 x 480 mode when it is called.
#pragma once

void draw_script();
