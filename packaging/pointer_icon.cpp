// Build-time tool: the programs' desktop icons, drawn from the hand pointer
// the programs themselves define (HAND_POINTER), so the icon is the pointer a
// user sees on the screen.
//
//   pointer_icon ICON_ROOT SIZE,SIZE,... NAME...
//
// For every NAME it writes ICON_ROOT/<n>x<n>/apps/NAME.png for each size n
// of the list (multiples of 16) and ICON_ROOT/scalable/apps/NAME.svg, the
// layout of an icon theme. Each pointer pixel becomes an n/16 square block: transparent pixels
// stay transparent, the others black or white as the mouse driver draws them
// on a black screen (screen mask 0: the cursor bit gives the colour). The
// PNG is 8-bit RGBA, one IDAT, compressed with zlib. A file that cannot be
// written ends the tool with status 1 and a message, so the build stops.
#include <zlib.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "mouse/mouse.h"

namespace {

constexpr int SHAPE_SIZE = 16;
constexpr int LARGEST_ICON = 1024;

enum class pixel_kind { transparent, black, white, inverted };

// How the driver draws column x of row y: screen-mask bit 1 keeps the screen
// (transparent, or inverted with the cursor bit), 0 paints black or white.
pixel_kind pixel_at(const pointer_shape& shape, int x, int y) {
    const unsigned bit = 1u << (SHAPE_SIZE - 1 - x);
    const bool screen = (shape[y] & bit) != 0;
    const bool cursor = (shape[SHAPE_SIZE + y] & bit) != 0;
    if (screen) return cursor ? pixel_kind::inverted : pixel_kind::transparent;
    return cursor ? pixel_kind::white : pixel_kind::black;
}

[[noreturn]] void fail(const std::string& what, const std::string& why) {
    std::fprintf(stderr, "pointer_icon: %s: %s\n", what.c_str(), why.c_str());
    std::exit(1);
}

void make_directories(const std::string& path) {
    for (std::size_t slash = path.find('/', 1); ; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) fail(part, std::strerror(errno));
        if (slash == std::string::npos) break;
    }
}

void write_file(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) fail(path, std::strerror(errno));
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (std::fclose(file) != 0 || !written) fail(path, "cannot write");
}

void put_u32(std::vector<unsigned char>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(value >> shift));
}

// One PNG chunk: length, type, data, CRC of type and data.
void put_chunk(std::vector<unsigned char>& out, const char* type, const std::vector<unsigned char>& data) {
    put_u32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    const uLong crc = crc32(0L, out.data() + start, static_cast<uInt>(out.size() - start));
    put_u32(out, static_cast<std::uint32_t>(crc));
}

std::vector<unsigned char> png_of(const pointer_shape& shape, int size) {
    const int scale = size / SHAPE_SIZE;
    // Every scanline: filter type 0 (none), then RGBA per pixel.
    std::vector<unsigned char> raw;
    raw.reserve(static_cast<std::size_t>(size) * (1 + 4 * static_cast<std::size_t>(size)));
    for (int row = 0; row < size; ++row) {
        raw.push_back(0);
        for (int column = 0; column < size; ++column) {
            switch (pixel_at(shape, column / scale, row / scale)) {
            case pixel_kind::transparent: raw.insert(raw.end(), {0, 0, 0, 0}); break;
            case pixel_kind::black: raw.insert(raw.end(), {0, 0, 0, 255}); break;
            case pixel_kind::white: raw.insert(raw.end(), {255, 255, 255, 255}); break;
            // Inverted over a black screen: white.
            case pixel_kind::inverted: raw.insert(raw.end(), {255, 255, 255, 255}); break;
            }
        }
    }
    uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<unsigned char> packed(packed_size);
    if (compress2(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK)
        fail("png", "zlib could not compress the image");
    packed.resize(packed_size);

    std::vector<unsigned char> header;
    put_u32(header, static_cast<std::uint32_t>(size));
    put_u32(header, static_cast<std::uint32_t>(size));
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, no filter choice, no interlace

    std::vector<unsigned char> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    put_chunk(png, "IHDR", header);
    put_chunk(png, "IDAT", packed);
    put_chunk(png, "IEND", {});
    return png;
}

// The same picture as squares on a 16 x 16 view box, edges kept sharp.
std::vector<unsigned char> svg_of(const pointer_shape& shape) {
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" viewBox=\"0 0 16 16\""
        " shape-rendering=\"crispEdges\">\n";
    for (int y = 0; y < SHAPE_SIZE; ++y) {
        for (int x = 0; x < SHAPE_SIZE; ++x) {
            const pixel_kind kind = pixel_at(shape, x, y);
            if (kind == pixel_kind::transparent) continue;
            const char* fill = kind == pixel_kind::black ? "#000000" : "#ffffff";
            char rect[96];
            std::snprintf(rect, sizeof rect, "<rect x=\"%d\" y=\"%d\" width=\"1\" height=\"1\" fill=\"%s\"/>\n", x, y,
                          fill);
            text += rect;
        }
    }
    text += "</svg>\n";
    return std::vector<unsigned char>(text.begin(), text.end());
}

// "16,32,48": each a multiple of 16 up to LARGEST_ICON.
std::vector<int> sizes_of(const std::string& list) {
    std::vector<int> sizes;
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t end = list.find(',', start);
        if (end == std::string::npos) end = list.size();
        const std::string item = list.substr(start, end - start);
        char* rest = nullptr;
        const long size = std::strtol(item.c_str(), &rest, 10);
        if (item.empty() || *rest != '\0' || size < SHAPE_SIZE || size > LARGEST_ICON || size % SHAPE_SIZE != 0)
            fail(list, "sizes must be multiples of 16 from 16 to 1024, separated by commas");
        sizes.push_back(static_cast<int>(size));
        start = end + 1;
    }
    return sizes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: pointer_icon ICON_ROOT SIZE,SIZE,... NAME...\n");
        return 2;
    }
    const std::string root = argv[1];
    const std::vector<int> sizes = sizes_of(argv[2]);
    for (int i = 3; i < argc; ++i) {
        const std::string name = argv[i];
        for (int size : sizes) {
            const std::string folder = root + "/" + std::to_string(size) + "x" + std::to_string(size) + "/apps";
            make_directories(folder);
            write_file(folder + "/" + name + ".png", png_of(HAND_POINTER, size));
        }
        make_directories(root + "/scalable/apps");
        write_file(root + "/scalable/apps/" + name + ".svg", svg_of(HAND_POINTER));
    }
    return 0;
}
