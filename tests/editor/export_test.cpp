/*
 * Checks, byte for byte, the C source that save_as_c_source writes for the picture in
 * display_grid. The fixture clears the grid and makes a fresh temporary directory current, because
 * the save goes to the fixed name ptr_shp.c there. A test sets cells, saves and reads the file
 * back; the expected text is put together here from literal rows or worked out from the grid,
 * independently of the exporter. The directory listing is compared too, so a leftover temporary
 * file makes a test fail.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "editor/export.h"
#include "editor/grid.h"
#include "machine.h"

namespace {

// One array row as the file holds it: word, bit text, comma unless last.
struct row_text {
    // Four lower-case hex digits without the 0x. The two strings must describe the same value, as
    // nothing here derives one from the other.
    const char* word;
    const char* bits;
};

// Together these are a blank picture: a transparent cell is 1 in the mask array and 0 in the
// cursor array.
constexpr row_text ALL_SET = {"ffff", "1111111111111111"};
constexpr row_text ALL_CLEAR = {"0000", "0000000000000000"};

// Rows 0 to 14 carry a comma and are 33 characters long, row 15 has none and is 32; line ends are
// CR LF throughout.
std::string array_lines(const char* head, const std::array<row_text, 16>& rows)
{
    std::string text = std::string(head) + "\r\n";
    for (int y = 0; y < 16; ++y)
        text += std::string("\t0x") + rows[y].word + (y < 15 ? "," : "") + "\t\t\t/* " +
                rows[y].bits + " */\r\n";
    return text + "};\r\n";
}

std::array<row_text, 16> rows_of(row_text row)
{
    std::array<row_text, 16> rows;
    rows.fill(row);
    return rows;
}

// The size is the same for any picture: heads of 28 and 30 bytes, two row blocks of 15 * 35 + 34 =
// 559 and two closing lines of 4 make 1184.
std::string export_file(const std::array<row_text, 16>& mask, const std::array<row_text, 16>& cursor)
{
    return array_lines("unsigned int mouse_mask[]{", mask) +
           array_lines("unsigned int mouse_cursor[]{", cursor);
}

// Opened as binary so that CR LF is compared as written. A missing file reads as empty text, which
// the comparisons then report.
std::string read_whole(const char* name)
{
    std::ifstream in(name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Names come in whatever order readdir gives, so comparing with a fixed list works for a single
// file but would need a sort for more. A directory that can't be opened gives an empty list.
std::vector<std::string> directory_entries(const std::string& path)
{
    std::vector<std::string> names;
    DIR* dir = opendir(path.c_str());
    if (dir == nullptr)
        return names;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    closedir(dir);
    return names;
}

// Runs each case in a fresh temporary directory, made current for the save.
class ExportTest : public ::testing::Test {
protected:
    std::string directory;
    std::string previous_directory;

    void SetUp() override
    {
        machine_reset();
        for (auto& column : display_grid)
            for (auto& cell : column)
                cell = CELL_TRANSPARENT;
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        previous_directory = cwd;
        // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/pointsmith-export-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory = pattern;
        ASSERT_EQ(chdir(directory.c_str()), 0);
    }

    void TearDown() override
    {
        // Leaves the directory before deleting it, and empties it first because rmdir refuses one
        // that still holds files.
        ASSERT_EQ(chdir(previous_directory.c_str()), 0);
        for (const std::string& name : directory_entries(directory)) {
            std::string path = directory + "/" + name;
            chmod(path.c_str(), 0644);
            std::remove(path.c_str());
        }
        rmdir(directory.c_str());
    }
};

TEST_F(ExportTest, PicturesGiveTheExactFile)
{
    struct picture_case {
        const char* name;
        std::vector<std::array<int, 3>> cells;  // x, y, state; others transparent
        std::string expected;
    };
    // Column x is bit 15 - x. A cursor cell at (0,0) clears bit 15 of the mask row (0x7fff) and
    // sets it in the cursor row (0x8000); a mask cell at (15,15) clears bit 0 (0xfffe) and leaves
    // the cursor row at 0.
    std::array<row_text, 16> cursor_at_origin_mask = rows_of(ALL_SET);
    cursor_at_origin_mask[0] = {"7fff", "0111111111111111"};
    std::array<row_text, 16> cursor_at_origin_cursor = rows_of(ALL_CLEAR);
    cursor_at_origin_cursor[0] = {"8000", "1000000000000000"};
    std::array<row_text, 16> mask_at_corner_mask = rows_of(ALL_SET);
    mask_at_corner_mask[15] = {"fffe", "1111111111111110"};
    std::array<row_text, 16> hex_letters_mask = rows_of(ALL_SET);
    hex_letters_mask[6] = {"f0f0", "1111000011110000"};
    std::vector<std::array<int, 3>> hex_letters_cells;
    // Clearing columns 4 to 7 and 12 to 15 leaves 1111 0000 1111 0000, so the hex digits include a
    // letter and its case is checked as well.
    for (int x : {4, 5, 6, 7, 12, 13, 14, 15})
        hex_letters_cells.push_back({x, 6, CELL_MASK});

    const std::vector<picture_case> cases = {
        {"all transparent", {}, export_file(rows_of(ALL_SET), rows_of(ALL_CLEAR))},
        {"one cursor cell at (0,0)", {{0, 0, CELL_CURSOR}},
         export_file(cursor_at_origin_mask, cursor_at_origin_cursor)},
        {"one mask cell at (15,15)", {{15, 15, CELL_MASK}},
         export_file(mask_at_corner_mask, rows_of(ALL_CLEAR))},
        {"row 6 gives 0xf0f0", hex_letters_cells, export_file(hex_letters_mask, rows_of(ALL_CLEAR))},
    };
    for (const picture_case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one directory and one grid, so the grid is cleared here again and each
        // save replaces the file of the case before.
        for (auto& column : display_grid)
            for (auto& cell : column)
                cell = CELL_TRANSPARENT;
        for (const auto& cell : c.cells)
            display_grid[cell[0]][cell[1]] = static_cast<cell_state>(cell[2]);

        save_as_c_source();

        std::string written = read_whole("ptr_shp.c");
        EXPECT_EQ(written, c.expected);
        EXPECT_EQ(written.size(), 1184u);
        EXPECT_EQ(directory_entries(directory), std::vector<std::string>{"ptr_shp.c"});
    }
}

TEST_F(ExportTest, AMixedPictureKeepsTheLayoutAndNoBitIsSetInBothArrays)
{
    // Mixes the values 0 to 2 over the grid: (0,0) gives 0, (1,0) gives 5 % 3 = 2 and (1,2) gives
    // 13 % 3 = 1.
    for (int x = 0; x < GRID_SIZE; ++x)
        for (int y = 0; y < GRID_SIZE; ++y)
            display_grid[x][y] = static_cast<cell_state>((x * 5 + y * 3 + x * y) % 3);

    save_as_c_source();
    const std::string written = read_whole("ptr_shp.c");
    ASSERT_EQ(written.size(), 1184u);

    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = written.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(written.substr(start, end - start));
    EXPECT_EQ(start, written.size()) << "the file ends with CR LF and nothing after it";
    ASSERT_EQ(lines.size(), 36u);
    EXPECT_EQ(written.find('\n'), written.find("\r\n") + 1) << "no bare line feed";

    for (int y = 0; y < 16; ++y) {
        SCOPED_TRACE("row " + std::to_string(y));
        unsigned words[2] = {};
        for (int array = 0; array < 2; ++array) {
            const std::string& line = lines[1 + 18 * array + y];
            ASSERT_EQ(line.size(), y < 15 ? 33u : 32u) << line;
            ASSERT_EQ(line.substr(0, 3), "\t0x") << line;
            words[array] = static_cast<unsigned>(std::stoul(line.substr(3, 4), nullptr, 16));
            const std::string bits = line.substr(line.size() - 19, 16);
            for (int x = 0; x < 16; ++x) {
                const cell_state cell = display_grid[x][y];
                const bool set = array == 0 ? cell == CELL_TRANSPARENT : cell == CELL_CURSOR;
                EXPECT_EQ(bits[x], set ? '1' : '0') << "column " << x;
                EXPECT_EQ((words[array] >> (15 - x)) & 1u, set ? 1u : 0u) << "column " << x;
            }
        }
        // The mouse driver ANDs the screen with the mask and XORs the cursor in, so a bit set in
        // both would invert the pixel behind the pointer, which none of the three cell states
        // means.
        EXPECT_EQ(words[0] & words[1], 0u);
    }
}

TEST_F(ExportTest, TwoSavesInARowGiveIdenticalFiles)
{
    display_grid[3][4] = CELL_CURSOR;
    display_grid[9][1] = CELL_MASK;
    save_as_c_source();
    const std::string first = read_whole("ptr_shp.c");
    save_as_c_source();
    EXPECT_EQ(read_whole("ptr_shp.c"), first);
    EXPECT_EQ(first.size(), 1184u);
    EXPECT_EQ(directory_entries(directory), std::vector<std::string>{"ptr_shp.c"});
}

TEST_F(ExportTest, ASaveReplacesAnEarlierLongerFileAndLeavesTheGridAlone)
{
    {
        std::ofstream old("ptr_shp.c", std::ios::binary);
        // 5000 bytes is more than the 1184 of an export, so a save that wrote over the start
        // without cutting the file would leave a tail and fail the size check.
        old << std::string(5000, 'x');
    }
    display_grid[0][0] = CELL_MASK;
    save_as_c_source();
    EXPECT_EQ(read_whole("ptr_shp.c").size(), 1184u);
    EXPECT_EQ(display_grid[0][0], CELL_MASK);
}

TEST_F(ExportTest, AReadOnlyExportFileIsLeftAsItWas)
{
    const std::string old_text = "keep me\n";
    {
        std::ofstream old("ptr_shp.c", std::ios::binary);
        old << old_text;
    }
    // Replacing a file by rename needs write permission on the directory, not on the file, so a
    // save that worked that way would have to respect the file's own mode for the old text to
    // survive. The mode is checked afterwards as well as the text.
    ASSERT_EQ(chmod("ptr_shp.c", 0444), 0);
    display_grid[5][5] = CELL_CURSOR;

    save_as_c_source();

    EXPECT_EQ(read_whole("ptr_shp.c"), old_text);
    struct stat status {};
    ASSERT_EQ(stat("ptr_shp.c", &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0444u);
    EXPECT_EQ(directory_entries(directory), std::vector<std::string>{"ptr_shp.c"}) << "no temporary file left";
}

}  // namespace
