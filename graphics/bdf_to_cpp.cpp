// Build-time tool: turns the half-width (JIS X 0201) and full-width
// (JIS X 0208) BDF fonts into the glyph tables of graphics/font.h, every
// glyph of both fonts:
//
//   bdf_to_cpp half.bdf full.bdf font_data.cpp
//
// With --texts-of, it writes only the glyphs that the string literals of the
// given C++ sources draw, decoded from Shift-JIS as the text routine does,
// in the same tables:
//
//   bdf_to_cpp --texts-of half.bdf full.bdf font_subset.cpp source.cpp...
//
// Each glyph is placed in its 16-row cell by its BBX offsets relative to the
// font's FONTBOUNDINGBOX. A malformed file ends the tool with status 1 and a
// message naming the file and line, so the build stops there.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int CELL_ROWS = 16;

struct glyph {
    long encoding = -1;
    std::vector<std::uint32_t> rows;  // cell rows, bit (width - 1) is the left column
};

struct font {
    int cell_width = 0;
    std::map<long, glyph> glyphs;
};

[[noreturn]] void fail(const std::string& file, int line, const std::string& why) {
    std::fprintf(stderr, "bdf_to_cpp: %s:%d: %s\n", file.c_str(), line, why.c_str());
    std::exit(1);
}

bool parse_ints(const std::string& rest, int count, std::vector<long>& out) {
    std::istringstream in(rest);
    out.clear();
    long v = 0;
    while (in >> v) out.push_back(v);
    return static_cast<int>(out.size()) == count && in.eof();
}

// Sizes and offsets of a 16-dot font are small; anything beyond this is not
// a font of ours, and keeping within it keeps the placement arithmetic exact.
constexpr long MAX_PIXEL_NUMBER = 32767;

bool pixel_numbers(const std::vector<long>& numbers) {
    for (long n : numbers)
        if (n < -MAX_PIXEL_NUMBER || n > MAX_PIXEL_NUMBER) return false;
    return true;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads a BDF file whose cells are cell_width x 16. valid_encoding tells
// which encodings the table can hold.
font read_bdf(const std::string& file, int cell_width, bool (*valid_encoding)(long)) {
    std::ifstream in(file);
    if (!in) fail(file, 0, "cannot open");
    font result;
    result.cell_width = cell_width;

    int line_no = 0;
    std::string line;
    auto next_line = [&](bool required) {
        while (std::getline(in, line)) {
            ++line_no;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!line.empty()) return true;
        }
        if (required) fail(file, line_no, "unexpected end of file");
        return false;
    };
    auto keyword = [&]() { return line.substr(0, line.find(' ')); };
    auto rest = [&]() {
        auto space = line.find(' ');
        return space == std::string::npos ? std::string() : line.substr(space + 1);
    };

    next_line(true);
    if (keyword() != "STARTFONT") fail(file, line_no, "not a BDF file (no STARTFONT)");

    bool have_bbox = false;
    long bbox_w = 0, bbox_h = 0, bbox_x = 0, bbox_y = 0;
    long declared_chars = -1;
    long glyph_count = 0;
    bool ended = false;
    std::vector<long> v;

    while (!ended && next_line(true)) {
        std::string key = keyword();
        if (key == "FONTBOUNDINGBOX") {
            if (!parse_ints(rest(), 4, v)) fail(file, line_no, "FONTBOUNDINGBOX needs four numbers");
            if (!pixel_numbers(v)) fail(file, line_no, "FONTBOUNDINGBOX number out of range");
            bbox_w = v[0], bbox_h = v[1], bbox_x = v[2], bbox_y = v[3];
            if (bbox_w < 1 || bbox_w > cell_width || bbox_h < 1 || bbox_h > CELL_ROWS)
                fail(file, line_no, "FONTBOUNDINGBOX does not fit a " + std::to_string(cell_width) + " x 16 cell");
            have_bbox = true;
        } else if (key == "STARTPROPERTIES") {
            do {
                next_line(true);
            } while (keyword() != "ENDPROPERTIES");
        } else if (key == "CHARS") {
            if (!parse_ints(rest(), 1, v) || v[0] < 0) fail(file, line_no, "CHARS needs a count");
            declared_chars = v[0];
        } else if (key == "STARTCHAR") {
            if (!have_bbox) fail(file, line_no, "STARTCHAR before FONTBOUNDINGBOX");
            int start_line = line_no;
            ++glyph_count;
            glyph g;
            bool have_encoding = false, have_bbx = false;
            long w = 0, h = 0, xoff = 0, yoff = 0;
            for (;;) {
                next_line(true);
                key = keyword();
                if (key == "ENCODING") {
                    if (!parse_ints(rest(), 1, v) && !parse_ints(rest(), 2, v))
                        fail(file, line_no, "ENCODING needs a number");
                    g.encoding = v[0];
                    have_encoding = true;
                } else if (key == "BBX") {
                    if (!parse_ints(rest(), 4, v)) fail(file, line_no, "BBX needs four numbers");
                    if (!pixel_numbers(v)) fail(file, line_no, "BBX number out of range");
                    w = v[0], h = v[1], xoff = v[2], yoff = v[3];
                    if (w < 0 || h < 0) fail(file, line_no, "negative BBX size");
                    have_bbx = true;
                } else if (key == "BITMAP") {
                    break;
                } else if (key == "ENDCHAR" || key == "STARTCHAR" || key == "ENDFONT") {
                    fail(file, line_no, "glyph without BITMAP");
                }
            }
            if (!have_encoding) fail(file, start_line, "glyph without ENCODING");
            if (!have_bbx) fail(file, start_line, "glyph without BBX");

            // The cell's top row lies (bbox_y + bbox_h - 1) rows above the baseline.
            long top_row = (bbox_y + bbox_h) - (yoff + h);
            long left_col = xoff - bbox_x;
            if (w > 0 && h > 0 &&
                (top_row < 0 || top_row + h > bbox_h || left_col < 0 || left_col + w > bbox_w))
                fail(file, start_line, "glyph lies outside the FONTBOUNDINGBOX");

            g.rows.assign(CELL_ROWS, 0);
            std::size_t digits = static_cast<std::size_t>((w + 7) / 8) * 2;
            for (long r = 0; r < h; ++r) {
                next_line(true);
                if (line.size() != digits) fail(file, line_no, "bitmap row of the wrong length");
                std::uint64_t bits = 0;
                for (char c : line) {
                    int d = hex_value(c);
                    if (d < 0) fail(file, line_no, "bitmap row is not hexadecimal");
                    bits = bits << 4 | static_cast<unsigned>(d);
                }
                for (long c = 0; c < w; ++c) {
                    bool on = (bits >> (digits * 4 - 1 - static_cast<std::size_t>(c))) & 1;
                    if (on) g.rows[static_cast<std::size_t>(top_row + r)] |= 1u << (cell_width - 1 - (left_col + c));
                }
            }
            next_line(true);
            if (keyword() != "ENDCHAR") fail(file, line_no, "bitmap longer than its BBX (no ENDCHAR)");

            if (g.encoding == -1) continue;  // unencoded glyph: not reachable by any code
            if (!valid_encoding(g.encoding))
                fail(file, start_line, "encoding " + std::to_string(g.encoding) + " outside the character set");
            if (result.glyphs.count(g.encoding)) fail(file, start_line, "encoding " + std::to_string(g.encoding) + " given twice");
            result.glyphs[g.encoding] = g;
        } else if (key == "ENDFONT") {
            ended = true;
        }
    }
    if (!have_bbox) fail(file, line_no, "no FONTBOUNDINGBOX");
    if (declared_chars < 0) fail(file, line_no, "no CHARS");
    if (declared_chars != glyph_count)
        fail(file, line_no, "CHARS says " + std::to_string(declared_chars) + " glyphs, the file has " + std::to_string(glyph_count));
    if (result.glyphs.empty()) fail(file, line_no, "no glyphs");
    return result;
}

bool half_encoding(long e) { return e >= 0 && e <= 255; }

bool full_encoding(long e) {
    long row = e >> 8, cell = e & 0xFF;
    return e >= 0 && row >= 0x21 && row <= 0x7E && cell >= 0x21 && cell <= 0x7E;
}

// The bytes of every string literal in a C++ source, adjacent literals
// joined; comments, character literals and preprocessor lines (the names
// of included headers) are skipped.
std::vector<std::string> string_literals(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) fail(file, 0, "cannot open");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> found;
    bool joining = false;  // only blanks and comments since the last literal
    bool line_start = true;  // only blanks so far on this line
    int line = 1;
    for (std::size_t i = 0; i < text.size();) {
        char c = text[i];
        if (c == '\n') ++line;
        if (c == '#' && line_start) {
            while (i < text.size() && text[i] != '\n') ++i;
            continue;
        }
        line_start = c == '\n' || (line_start && (c == ' ' || c == '\t'));
        if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
            while (i < text.size() && text[i] != '\n') ++i;
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            std::size_t end = text.find("*/", i + 2);
            if (end == std::string::npos) fail(file, line, "unterminated comment");
            for (std::size_t k = i; k < end; ++k) line += text[k] == '\n';
            i = end + 2;
        } else if (c == '\'' || c == '"') {
            std::string bytes;
            ++i;
            while (i < text.size() && text[i] != c) {
                if (text[i] == '\n') fail(file, line, "unterminated literal");
                if (text[i] != '\\') {
                    bytes += text[i++];
                    continue;
                }
                char e = i + 1 < text.size() ? text[i + 1] : '\0';
                i += 2;
                if (e == 'x') {
                    unsigned value = 0;
                    int digits = 0;
                    while (i < text.size() && hex_value(text[i]) >= 0) value = value * 16 + static_cast<unsigned>(hex_value(text[i++])), ++digits;
                    if (digits == 0 || value > 0xFF) fail(file, line, "bad \\x escape");
                    bytes += static_cast<char>(value);
                } else if (e >= '0' && e <= '7') {
                    unsigned value = static_cast<unsigned>(e - '0');
                    for (int k = 0; k < 2 && i < text.size() && text[i] >= '0' && text[i] <= '7'; ++k)
                        value = value * 8 + static_cast<unsigned>(text[i++] - '0');
                    bytes += static_cast<char>(value);
                } else {
                    const std::string plain = "abfnrtv";
                    const std::string codes = "\a\b\f\n\r\t\v";
                    std::size_t at = plain.find(e);
                    bytes += at != std::string::npos ? codes[at] : e;
                }
            }
            if (i >= text.size()) fail(file, line, "unterminated literal");
            ++i;
            if (c == '"') {
                if (joining && !found.empty()) found.back() += bytes;
                else found.push_back(bytes);
            }
            joining = c == '"';
            continue;
        } else {
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r') joining = false;
            ++i;
        }
    }
    return found;
}

bool is_lead(unsigned b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xEF); }
bool is_trail(unsigned b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }
bool is_single(unsigned b) { return (b >= 0x20 && b <= 0x7E) || (b >= 0xA1 && b <= 0xDF); }

// The JIS X 0208 encoding (row << 8 | cell) of a Shift-JIS pair.
long jis_of(unsigned lead, unsigned trail) {
    unsigned base = lead <= 0x9F ? lead - 0x81 : lead - 0xC1;
    unsigned row = 0, cell = 0;
    if (trail <= 0x9E) {
        row = base * 2;
        cell = trail - 0x40 - (trail >= 0x80 ? 1 : 0);
    } else {
        row = base * 2 + 1;
        cell = trail - 0x9F;
    }
    return static_cast<long>((row + 0x21) << 8 | (cell + 0x21));
}

// Writes both tables, each sorted by its code, as graphics/font.h declares them.
int write_tables(const std::map<long, const glyph*>& halves, const std::map<long, const glyph*>& fulls,
                 const std::string& what, const std::string& out_file) {
    std::ostringstream out;
    out << "// Generated by bdf_to_cpp: " << what << "; do not edit.\n"
        << "#include \"graphics/font.h\"\n\n"
        << "const half_glyph font_half[] = {\n";
    for (const auto& [code, g] : halves) {
        out << "{" << code << ", {";
        for (int r = 0; r < CELL_ROWS; ++r) out << (r ? "," : "") << g->rows[static_cast<std::size_t>(r)];
        out << "}},\n";
    }
    if (halves.empty()) out << "{0, {}},\n";
    out << "};\nconst int font_half_count = " << halves.size() << ";\n\n"
        << "const full_glyph font_full[] = {\n";
    for (const auto& [code, g] : fulls) {
        out << "{" << ((code >> 8) - 0x21) * 94 + ((code & 0xFF) - 0x21) << ", {";
        for (int r = 0; r < CELL_ROWS; ++r) out << (r ? "," : "") << g->rows[static_cast<std::size_t>(r)];
        out << "}},\n";
    }
    if (fulls.empty()) out << "{0, {}},\n";
    out << "};\nconst int font_full_count = " << fulls.size() << ";\n";

    std::ofstream file(out_file, std::ios::binary | std::ios::trunc);
    file << out.str();
    file.close();
    if (!file) {
        std::fprintf(stderr, "bdf_to_cpp: cannot write %s\n", out_file.c_str());
        std::remove(out_file.c_str());
        return 1;
    }
    return 0;
}

int write_subset(const font& half, const font& full, const std::string& out_file,
                 const std::vector<std::string>& sources) {
    std::map<long, const glyph*> halves, fulls;
    for (const std::string& source : sources) {
        for (const std::string& text : string_literals(source)) {
            const auto* p = reinterpret_cast<const unsigned char*>(text.c_str());
            while (*p != 0) {
                if (is_lead(p[0]) && p[1] != 0 && is_trail(p[1])) {
                    long code = jis_of(p[0], p[1]);
                    auto it = full.glyphs.find(code);
                    if (it != full.glyphs.end()) fulls[code] = &it->second;
                    p += 2;
                    continue;
                }
                if (is_single(p[0])) {
                    auto it = half.glyphs.find(p[0]);
                    if (it != half.glyphs.end()) halves[p[0]] = &it->second;
                }
                ++p;
            }
        }
    }
    return write_tables(halves, fulls, "the glyphs that the texts of the program draw", out_file);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 5 && std::string(argv[1]) == "--texts-of") {
        font half = read_bdf(argv[2], 8, half_encoding);
        font full = read_bdf(argv[3], 16, full_encoding);
        return write_subset(half, full, argv[4], std::vector<std::string>(argv + 5, argv + argc));
    }
    if (argc != 4) {
        std::fprintf(stderr, "usage: bdf_to_cpp half.bdf full.bdf out.cpp\n"
                             "       bdf_to_cpp --texts-of half.bdf full.bdf out.cpp source.cpp...\n");
        return 1;
    }
    font half = read_bdf(argv[1], 8, half_encoding);
    font full = read_bdf(argv[2], 16, full_encoding);
    std::map<long, const glyph*> halves, fulls;
    for (const auto& [code, g] : half.glyphs) halves[code] = &g;
    for (const auto& [code, g] : full.glyphs) fulls[code] = &g;
    return write_tables(halves, fulls, std::string("every glyph of ") + argv[1] + " and " + argv[2], argv[3]);
}
