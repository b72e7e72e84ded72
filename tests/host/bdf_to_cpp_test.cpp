// The build-time font converter run on small BDF files: a good pair gives
// glyph tables placed by their BBX offsets, a malformed file ends it with
// status 1 and a message that names the file.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Two glyphs that place differently: 'A' fills the whole 8 by 16 cell, while the dot is 2 by 2 and
// has to be moved into position. The malformed cases below are made by editing this text, so their
// search strings must match it exactly.
const std::string half_font =
    "STARTFONT 2.1\n"
    "FONTBOUNDINGBOX 8 16 0 -2\n"
    "CHARS 2\n"
    "STARTCHAR 41\nENCODING 65\nBBX 8 16 0 -2\nBITMAP\n"
    "00\n10\n10\n28\n28\n28\n44\n44\n44\n7C\n82\n82\n82\n82\n00\n00\nENDCHAR\n"
    "STARTCHAR dot\nENCODING 46\nBBX 2 2 3 0\nBITMAP\nC0\nC0\nENDCHAR\n"
    "ENDFONT\n";

// A single glyph, one row high, at 8481 = 0x2121, the first JIS code. The properties block is
// there to be read past.
const std::string full_font =
    "STARTFONT 2.1\n"
    "FONTBOUNDINGBOX 16 16 0 -2\n"
    "STARTPROPERTIES 1\nFONT_ASCENT 14\nENDPROPERTIES\n"
    "CHARS 1\n"
    "STARTCHAR 2121\nENCODING 8481\nBBX 16 1 0 -2\nBITMAP\nFFFF\nENDCHAR\n"
    "ENDFONT\n";

// A status of -1 means the converter did not exit normally, which no expected status equals.
struct run_result {
    int status = -1;
    std::string output;  // the generated file
    std::string errors;  // standard error
};

// A file that cannot be opened reads as an empty string, so a missing output and an empty one look
// the same to the tests.
std::string read_all(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

run_result convert(const std::string& half, const std::string& full) {
    // CTest runs the cases side by side: each process has files of its own.
    std::string dir = ::testing::TempDir() + "bdf_test_" + std::to_string(getpid()) + "_";
    std::string h = dir + "half.bdf", f = dir + "full.bdf", out = dir + "out.cpp", err = dir + "err.txt";
    // The temporary stream closes at the end of the statement, so the font is fully written before
    // the converter starts.
    std::ofstream(h) << half;
    std::ofstream(f) << full;
    // Removes any leftover, so that output found later must come from this run.
    std::remove(out.c_str());
    std::string command = std::string(BDF_TO_CPP) + " " + h + " " + f + " " + out + " 2>" + err;
    int raw = std::system(command.c_str());
    run_result r;
    // std::system returns a wait status, not the exit code, so it has to be unpacked first.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.output = read_all(out);
    r.errors = read_all(err);
    // Everything needed is already in memory. The output may not exist after a failed run, and the
    // result of the removal is ignored.
    for (const std::string& file : {h, f, out, err}) std::remove(file.c_str());
    return r;
}

// The box reaches 2 below the baseline, so a glyph's top row is 14 - offset - height. The dot
// gives 14 - 0 - 2 = 12, and the full-width row 14 + 2 - 1 = 15. Sideways, the dot's 0xC0 moved
// right by 3 is 0x18, the 24 in the table.
TEST(BdfToCpp, PlacesGlyphsInTheCellByTheirOffsets) {
    run_result r = convert(half_font, full_font);
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_NE(r.output.find("{65, {0,16,16,40,40,40,68,68,68,124,130,130,130,130,0,0}}"),
              std::string::npos)
        << "'A' fills its cell as given";
    // A 2 x 2 dot 3 columns in, resting on the baseline: rows 12 and 13.
    EXPECT_NE(r.output.find("{46, {0,0,0,0,0,0,0,0,0,0,0,0,24,24,0,0}}"),
              std::string::npos);
    // A one-row glyph 2 below the baseline: the bottom row of the cell.
    EXPECT_NE(r.output.find("{0, {0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,65535}}"),
              std::string::npos);
}

// Changes the first match in a copy. A search string that is not found fails the test, because the
// unchanged font would be valid and the case would no longer test its fault.
std::string replace(std::string s, const std::string& from, const std::string& to) {
    auto at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) s.replace(at, from.size(), to);
    return s;
}

TEST(BdfToCpp, AMalformedFileEndsItWithAMessage) {
    struct malformed {
        const char* name;
        std::string half;
    };
    // Most entries change one detail of the good font. An offset of 13 puts the dot's top at 14 -
    // 13 - 2 = -1, above the cell, and a column offset of 7 needs columns 7 and 8 where the last
    // is 7. The huge values are the largest signed 64-bit number, so adding to them before
    // checking the range would overflow.
    const malformed cases[] = {
        {"not BDF", "hello\n"},
        {"empty", ""},
        {"no bounding box", replace(half_font, "FONTBOUNDINGBOX 8 16 0 -2\n", "")},
        {"bounding box too big", replace(half_font, "FONTBOUNDINGBOX 8 16", "FONTBOUNDINGBOX 9 16")},
        {"no ENDCHAR", replace(half_font, "00\nENDCHAR\nSTARTCHAR dot", "00\nSTARTCHAR dot")},
        {"not hexadecimal", replace(half_font, "7C\n", "7G\n")},
        {"row of the wrong length", replace(half_font, "7C\n", "7C0\n")},
        {"too few rows", replace(half_font, "C0\nC0\nENDCHAR", "C0\nENDCHAR")},
        {"glyph above the cell", replace(half_font, "BBX 2 2 3 0", "BBX 2 2 3 13")},
        {"glyph right of the cell", replace(half_font, "BBX 2 2 3 0", "BBX 2 2 7 0")},
        {"encoding twice", replace(half_font, "ENCODING 46", "ENCODING 65")},
        {"encoding outside the table", replace(half_font, "ENCODING 46", "ENCODING 300")},
        {"bad BBX", replace(half_font, "BBX 2 2 3 0", "BBX 2 x 3 0")},
        {"BBX offset past any cell", replace(half_font, "BBX 2 2 3 0", "BBX 2 2 3 9223372036854775807")},
        {"empty glyph of absurd width", replace(half_font, "BBX 2 2 3 0\nBITMAP\nC0\nC0\n",
                                                "BBX 9223372036854775807 0 0 0\nBITMAP\n")},
        {"bounding box offset past any cell",
         replace(half_font, "FONTBOUNDINGBOX 8 16 0 -2", "FONTBOUNDINGBOX 8 16 0 9223372036854775807")},
        {"wrong CHARS", replace(half_font, "CHARS 2", "CHARS 3")},
        {"truncated", half_font.substr(0, half_font.size() / 2)},
    };
    for (const malformed& c : cases) {
        // The full-width font is the good one here, so the message has to name the half-width
        // file.
        run_result r = convert(c.half, full_font);
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_NE(r.errors.find("bdf_to_cpp: "), std::string::npos) << c.name << ": " << r.errors;
        EXPECT_NE(r.errors.find("half.bdf:"), std::string::npos) << c.name << ": " << r.errors;
        EXPECT_TRUE(r.output.empty()) << c.name << ": no output is left behind";
    }
    // The roles are swapped: 8448 is 0x2100, whose low byte lies below 0x21, and now the
    // full-width file must be named.
    run_result r = convert(half_font, replace(full_font, "ENCODING 8481", "ENCODING 8448"));
    EXPECT_EQ(r.status, 1) << "a full-width code outside rows and cells 0x21-0x7E";
    EXPECT_NE(r.errors.find("full.bdf:"), std::string::npos) << r.errors;
}

}  // namespace

// --texts-of: the glyphs that a source's string literals draw, and only those.
run_result convert_texts_of(const std::string& source) {
    // Uses a prefix different from convert's, so the two helpers' files do not collide within a
    // process.
    std::string dir = ::testing::TempDir() + "bdf_texts_" + std::to_string(getpid()) + "_";
    std::string h = dir + "half.bdf", f = dir + "full.bdf", src = dir + "source.cpp", out = dir + "out.cpp",
                err = dir + "err.txt";
    std::ofstream(h) << half_font;
    std::ofstream(f) << full_font;
    std::ofstream(src) << source;
    std::remove(out.c_str());
    // In this mode the source to scan follows the output path, and both fonts are still given in
    // the same order.
    std::string command = std::string(BDF_TO_CPP) + " --texts-of " + h + " " + f + " " + out + " " + src + " 2>" + err;
    int raw = std::system(command.c_str());
    run_result r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.output = read_all(out);
    r.errors = read_all(err);
    for (const std::string& file : {h, f, src, out, err}) std::remove(file.c_str());
    return r;
}

TEST(BdfToCpp, TextsOfTakesTheGlyphsOfStringLiteralsOnly) {
    // The counts are compared as text of the generated file, so they must match its spelling
    // exactly.
    struct text_case {
        const char* name;
        const char* source;
        const char* half_count;
        const char* full_count;
    };
    // The half font has 'A' (65) and '.' (46), the full font JIS 2121, Shift-JIS 81 40.
    const text_case cases[] = {
        {"a literal", "const char* t = \"A\";\n", "font_half_count = 1;", "font_full_count = 0;"},
        {"includes, comments and character literals draw nothing",
         "#include \"A.h\"\n  # include \".\"\n// \"A\"\n/* \".\" */\nchar c = 'A';\n", "font_half_count = 0;",
         "font_full_count = 0;"},
        {"a double-byte pair split over joined literals",
         "const char* t = \"\\x81\" /* between */ \"\\x40\";\n", "font_half_count = 0;", "font_full_count = 1;"},
        {"a character the font lacks has no glyph", "const char* t = \"Z..\";\n", "font_half_count = 1;",
         "font_full_count = 0;"},
    };
    for (const text_case& c : cases) {
        run_result r = convert_texts_of(c.source);
        // Stops the test at once, since the output of a failed run has no counts worth checking.
        ASSERT_EQ(r.status, 0) << c.name << ": " << r.errors;
        EXPECT_NE(r.output.find(c.half_count), std::string::npos) << c.name << ":\n" << r.output;
        EXPECT_NE(r.output.find(c.full_count), std::string::npos) << c.name << ":\n" << r.output;
    }
    // One literal mixing both widths: the glyph rows must be the same as those from a full
    // conversion.
    run_result both = convert_texts_of("const char* t = \"A.\\x81\\x40\";\n");
    EXPECT_NE(both.output.find("{65, {0,16,16,40,40,40,68,68,68,124,130,130,130,130,0,0}}"), std::string::npos)
        << both.output;
    EXPECT_NE(both.output.find("{0, {0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,65535}}"), std::string::npos) << both.output;
}
