// The drawing script on the Linux machine, headless: draws it and writes
// the screen's device colours, one byte a pixel, row by row, to the file
// named by the first argument, and prints the printing script into the file
// named by the second; on the PC-9801's 640 x 400 screen when the third is
// "pc98", else on DOS/V's 640 x 480.
#include <cstdio>
#include <cstring>

#include "draw_script.h"
#include "machine/drivers.h"
#include "machine/graphics.h"
#include "machine/textfile.h"
#include "video.h"

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) return 2;
    text_file* printed = text_file_create(argv[2]);
    print_script(printed);
    if (text_file_commit(printed) != 0) return 1;
    register_driver(argc == 4 && std::strcmp(argv[3], "pc98") == 0 ? PC98_driver_image : DOSVGA_driver_image);
    int driver = DETECT, mode = 0;
    open_graphics(&driver, &mode, "");
    draw_script();
    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr) return 1;
    const video_memory& v = video();
    const std::size_t count = static_cast<std::size_t>(v.width) * static_cast<std::size_t>(v.height);
    const bool ok = std::fwrite(v.pixels.data(), 1, count, out) == count;
    return std::fclose(out) == 0 && ok ? 0 : 1;
}
