// Text-mode files in a real temporary directory: CR LF translation and the
// safe replacement of the target.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "machine/textfile.h"

namespace {

constexpr uid_t NOBODY = 65534;

std::string read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

mode_t mode_of(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return 0;
    return status.st_mode & 07777;
}

// Runs `body` in a child process and returns its exit status (-1 if it
// did not exit normally).
template <typename Body>
int in_child(Body body) {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(body());
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class TextFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/pointsmith-textfile-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        directory = name;
        target = directory + "/ptr_shp.c";
    }

    void TearDown() override {
        ::chmod(directory.c_str(), 0700);
        for (const std::string& entry : entries()) ::unlink((directory + "/" + entry).c_str());
        ::rmdir(directory.c_str());
    }

    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        DIR* dir = ::opendir(directory.c_str());
        if (dir == nullptr) return names;
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        ::closedir(dir);
        return names;
    }

    std::string directory;
    std::string target;
};

const std::string OLD_CONTENTS = "old file\r\nkept byte for byte\r\n";

TEST_F(TextFileTest, LineFeedsBecomeCrLfAndNothingElseChanges) {
    struct translation_case {
        const char* name;
        const char* text;
        const char* expected;
    };
    const translation_case cases[] = {
        {"one line", "abc\n", "abc\r\n"},
        {"no line feed", "abc", "abc"},
        {"empty lines", "\n\n", "\r\n\r\n"},
        {"lone carriage return and tabs kept", "a\rb\t\n", "a\rb\t\r\n"},
        {"an existing CR LF gains a CR", "x\r\n", "x\r\r\n"},
    };
    for (const translation_case& c : cases) {
        text_file* file = text_file_create(target.c_str());
        ASSERT_NE(file, nullptr) << c.name;
        EXPECT_EQ(text_file_printf(file, "%s", c.text), static_cast<int>(std::string(c.text).size())) << c.name;
        ASSERT_EQ(text_file_commit(file), 0) << c.name;
        EXPECT_EQ(read_bytes(target), c.expected) << c.name;
    }
}

TEST_F(TextFileTest, FormattedLinesOfAnyLength) {
    text_file* file = text_file_create(target.c_str());
    ASSERT_NE(file, nullptr);
    const std::string long_text(1000, 'w');
    EXPECT_EQ(text_file_printf(file, "\t0x%04x,\t\t\t/* %s */\n", 0xf0f0, "1111000011110000"), 34);
    EXPECT_EQ(text_file_printf(file, "%s\n%d\n", long_text.c_str(), 7), 1003);
    ASSERT_EQ(text_file_commit(file), 0);
    EXPECT_EQ(read_bytes(target), "\t0xf0f0,\t\t\t/* 1111000011110000 */\r\n" + long_text + "\r\n7\r\n");
}

TEST_F(TextFileTest, CommitReplacesTheOldFileAndKeepsItsMode) {
    write_bytes(target, OLD_CONTENTS + OLD_CONTENTS);
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    text_file* file = text_file_create(target.c_str());
    ASSERT_NE(file, nullptr);
    text_file_printf(file, "new\n");
    EXPECT_EQ(read_bytes(target), OLD_CONTENTS + OLD_CONTENTS) << "untouched until the commit";
    ASSERT_EQ(text_file_commit(file), 0);
    EXPECT_EQ(read_bytes(target), "new\r\n");
    EXPECT_EQ(mode_of(target), 0640u);
    EXPECT_EQ(entries(), std::vector<std::string>{"ptr_shp.c"});
}

TEST_F(TextFileTest, ALinkIsWrittenThroughAndStaysALink) {
    const std::string real = directory + "/kept.c";
    write_bytes(real, OLD_CONTENTS);
    ASSERT_EQ(::symlink("kept.c", target.c_str()), 0);
    text_file* file = text_file_create(target.c_str());
    ASSERT_NE(file, nullptr);
    text_file_printf(file, "new\n");
    ASSERT_EQ(text_file_commit(file), 0);
    struct stat link {};
    ASSERT_EQ(::lstat(target.c_str(), &link), 0);
    EXPECT_TRUE(S_ISLNK(link.st_mode)) << "the link itself is not replaced";
    EXPECT_EQ(read_bytes(real), "new\r\n");
    std::vector<std::string> names = entries();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"kept.c", "ptr_shp.c"}));
}

TEST_F(TextFileTest, ANewFileGetsTheUsualModeUnderTheUmask) {
    const mode_t previous = ::umask(027);
    text_file* file = text_file_create(target.c_str());
    ::umask(previous);
    ASSERT_NE(file, nullptr);
    text_file_printf(file, "x\n");
    const mode_t during = ::umask(027);
    const int result = text_file_commit(file);
    ::umask(during);
    ASSERT_EQ(result, 0);
    EXPECT_EQ(mode_of(target), 0640u);
}

TEST_F(TextFileTest, AReadOnlyTargetIsRefusedAndLeftAsItWas) {
    write_bytes(target, OLD_CONTENTS);
    ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
    EXPECT_EQ(text_file_create(target.c_str()), nullptr);
    EXPECT_EQ(read_bytes(target), OLD_CONTENTS);
    EXPECT_EQ(mode_of(target), 0444u);
    EXPECT_EQ(entries(), std::vector<std::string>{"ptr_shp.c"});
}

TEST_F(TextFileTest, ATargetThatIsNotARegularFileIsRefused) {
    ASSERT_EQ(::mkdir(target.c_str(), 0700), 0);
    EXPECT_EQ(text_file_create(target.c_str()), nullptr);
    ::rmdir(target.c_str());
    EXPECT_EQ(text_file_create((directory + "/missing/ptr_shp.c").c_str()), nullptr);
    EXPECT_EQ(text_file_create(""), nullptr);
    EXPECT_EQ(text_file_create(nullptr), nullptr);
    EXPECT_TRUE(entries().empty());
}

TEST_F(TextFileTest, ADirectoryThatCannotTakeANewFileIsRefused) {
    write_bytes(target, OLD_CONTENTS);
    ASSERT_EQ(::chmod(target.c_str(), 0666), 0);
    ASSERT_EQ(::chmod(directory.c_str(), 0555), 0);
    const int status = in_child([&] {
        if (::geteuid() == 0 && ::setuid(NOBODY) != 0) return 2;
        if (text_file_create(target.c_str()) != nullptr) return 3;
        return 0;
    });
    EXPECT_EQ(status, 0) << "2: could not drop privileges, 3: the file was opened";
    EXPECT_EQ(read_bytes(target), OLD_CONTENTS);
    EXPECT_EQ(entries(), std::vector<std::string>{"ptr_shp.c"});
}

TEST_F(TextFileTest, AWriteThatFailsPartWayLeavesTheOldFile) {
    write_bytes(target, OLD_CONTENTS);
    const int status = in_child([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{100, 100};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
        text_file* file = text_file_create(target.c_str());
        if (file == nullptr) return 3;
        for (int row = 0; row < 36; ++row) text_file_printf(file, "\t0x%04x,\t\t\t/* %s */\n", row, "0000000000000000");
        if (text_file_commit(file) != -1) return 4;
        return 0;
    });
    EXPECT_EQ(status, 0) << "2: no limit, 3: not opened, 4: the commit reported success";
    EXPECT_EQ(read_bytes(target), OLD_CONTENTS);
    EXPECT_EQ(entries(), std::vector<std::string>{"ptr_shp.c"});
}

TEST_F(TextFileTest, AnErrorSticksUntilTheCommitReportsIt) {
    write_bytes(target, OLD_CONTENTS);
    const int status = in_child([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{10, 10};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
        text_file* file = text_file_create(target.c_str());
        if (file == nullptr) return 3;
        const std::string big(10000, 'b');
        if (text_file_printf(file, "%s\n", big.c_str()) >= 0) return 4;
        if (text_file_printf(file, "short\n") >= 0) return 5;
        if (text_file_commit(file) != -1) return 6;
        return 0;
    });
    EXPECT_EQ(status, 0) << "4: the big write, 5: a later write, 6: the commit reported success";
    EXPECT_EQ(read_bytes(target), OLD_CONTENTS);
    EXPECT_EQ(entries(), std::vector<std::string>{"ptr_shp.c"});
}

TEST_F(TextFileTest, NullRecordsAreRefused) {
    EXPECT_EQ(text_file_printf(nullptr, "x"), -1);
    EXPECT_EQ(text_file_commit(nullptr), -1);
}

}  // namespace
