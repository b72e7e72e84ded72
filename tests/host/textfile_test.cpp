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

TEST_F(TextFileTest, ANewFileInADirectoryThatCannotTakeOneIsRefused) {
    ASSERT_EQ(::chmod(directory.c_str(), 0555), 0);
    const int status = in_child([&] {
        if (::geteuid() == 0 && ::setuid(NOBODY) != 0) return 2;
        if (text_file_create(target.c_str()) != nullptr) return 3;
        return 0;
    });
    EXPECT_EQ(status, 0) << "2: could not drop privileges, 3: the file was opened";
    EXPECT_TRUE(entries().empty());
}

// Saves "new\n" to `name` in a child process that runs as nobody when the
// test runs as root; the child's status says how far it got.
int save_as_nobody(const std::string& name) {
    return in_child([&] {
        if (::geteuid() == 0 && ::setuid(NOBODY) != 0) return 2;
        text_file* file = text_file_create(name.c_str());
        if (file == nullptr) return 3;
        text_file_printf(file, "new\n");
        if (text_file_commit(file) != 0) return 4;
        return 0;
    });
}

TEST_F(TextFileTest, AWritableFileInADirectoryThatCannotTakeANewFileIsWrittenInPlace) {
    write_bytes(target, OLD_CONTENTS);
    ASSERT_EQ(::chmod(target.c_str(), 0666), 0);
    ASSERT_EQ(::chmod(directory.c_str(), 0555), 0);
    EXPECT_EQ(save_as_nobody(target), 0) << "2: could not drop privileges, 3: refused, 4: the commit failed";
    EXPECT_EQ(read_bytes(target), "new\r\n");
    EXPECT_EQ(mode_of(target), 0666u);
    EXPECT_EQ(entries(), std::vector<std::string>{"ptr_shp.c"});
}

TEST_F(TextFileTest, ALinkToAWritableFileInADirectoryThatCannotTakeANewFileWritesThatFile) {
    const std::string locked = directory + "/locked";
    ASSERT_EQ(::mkdir(locked.c_str(), 0755), 0);
    const std::string real = locked + "/real.c";
    write_bytes(real, OLD_CONTENTS);
    ASSERT_EQ(::chmod(real.c_str(), 0666), 0);
    ASSERT_EQ(::symlink("locked/real.c", target.c_str()), 0);
    ASSERT_EQ(::chmod(directory.c_str(), 0777), 0);
    EXPECT_EQ(save_as_nobody(target), 0) << "2: could not drop privileges, 3: refused, 4: the commit failed";
    EXPECT_EQ(read_bytes(real), "new\r\n");
    struct stat link {};
    ASSERT_EQ(::lstat(target.c_str(), &link), 0);
    EXPECT_TRUE(S_ISLNK(link.st_mode));
    ::unlink(real.c_str());
    EXPECT_EQ(::rmdir(locked.c_str()), 0) << "nothing else was left in the locked directory";
}

TEST_F(TextFileTest, ADanglingLinkCreatesTheFileItNames) {
    ASSERT_EQ(::symlink("made.c", target.c_str()), 0);
    text_file* file = text_file_create(target.c_str());
    ASSERT_NE(file, nullptr);
    text_file_printf(file, "new\n");
    ASSERT_EQ(text_file_commit(file), 0);
    struct stat link {};
    ASSERT_EQ(::lstat(target.c_str(), &link), 0);
    EXPECT_TRUE(S_ISLNK(link.st_mode)) << "the link is not replaced by a plain file";
    EXPECT_EQ(read_bytes(directory + "/made.c"), "new\r\n");
    std::vector<std::string> names = entries();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"made.c", "ptr_shp.c"}));
}

TEST_F(TextFileTest, AChainOfLinksIsFollowedAndALoopIsRefused) {
    write_bytes(directory + "/end.c", OLD_CONTENTS);
    ASSERT_EQ(::symlink("end.c", (directory + "/middle").c_str()), 0);
    ASSERT_EQ(::symlink(("./" + std::string("middle")).c_str(), target.c_str()), 0);
    text_file* file = text_file_create(target.c_str());
    ASSERT_NE(file, nullptr);
    text_file_printf(file, "new\n");
    ASSERT_EQ(text_file_commit(file), 0);
    EXPECT_EQ(read_bytes(directory + "/end.c"), "new\r\n");

    const std::string loop_a = directory + "/loop_a";
    ASSERT_EQ(::symlink("loop_b", loop_a.c_str()), 0);
    ASSERT_EQ(::symlink("loop_a", (directory + "/loop_b").c_str()), 0);
    EXPECT_EQ(text_file_create(loop_a.c_str()), nullptr);
}

TEST_F(TextFileTest, HardLinksKeepSharingTheNewText) {
    write_bytes(target, OLD_CONTENTS);
    const std::string other = directory + "/other_name.c";
    ASSERT_EQ(::link(target.c_str(), other.c_str()), 0);
    text_file* file = text_file_create(target.c_str());
    ASSERT_NE(file, nullptr);
    text_file_printf(file, "new\n");
    ASSERT_EQ(text_file_commit(file), 0);
    EXPECT_EQ(read_bytes(target), "new\r\n");
    EXPECT_EQ(read_bytes(other), "new\r\n") << "the other name sees the new text";
    struct stat status {};
    ASSERT_EQ(::stat(target.c_str(), &status), 0);
    EXPECT_EQ(status.st_nlink, 2u);
    std::vector<std::string> names = entries();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"other_name.c", "ptr_shp.c"}));
}

TEST_F(TextFileTest, NoSetUserOrGroupIdBitSurvivesASave) {
    struct mode_case {
        const char* name;
        bool hard_linked;  // written in place
        mode_t before;
        mode_t after;
    };
    const mode_case cases[] = {
        {"set-user-ID, replaced", false, 04755, 0755},
        {"set-group-ID, replaced", false, 02775, 0775},
        {"both and sticky, replaced", false, 07644, 01644},
        {"set-user-ID, in place", true, 04755, 0755},
        {"both, in place", true, 06664, 0664},
    };
    const std::string other = directory + "/other_name.c";
    for (const mode_case& c : cases) {
        ::unlink(other.c_str());
        write_bytes(target, OLD_CONTENTS);
        ASSERT_EQ(::chmod(target.c_str(), c.before), 0) << c.name;
        if (c.hard_linked) {
            ASSERT_EQ(::link(target.c_str(), other.c_str()), 0) << c.name;
        }
        text_file* file = text_file_create(target.c_str());
        ASSERT_NE(file, nullptr) << c.name;
        text_file_printf(file, "new\n");
        ASSERT_EQ(text_file_commit(file), 0) << c.name;
        EXPECT_EQ(read_bytes(target), "new\r\n") << c.name;
        EXPECT_EQ(mode_of(target), c.after) << c.name;
    }
}

TEST_F(TextFileTest, AReplacedFileKeepsItsOwner) {
    if (::geteuid() != 0) GTEST_SKIP() << "only a privileged writer can save another user's file by rename";
    write_bytes(target, OLD_CONTENTS);
    ASSERT_EQ(::chown(target.c_str(), NOBODY, NOBODY), 0);
    text_file* file = text_file_create(target.c_str());
    ASSERT_NE(file, nullptr);
    text_file_printf(file, "new\n");
    ASSERT_EQ(text_file_commit(file), 0);
    struct stat status {};
    ASSERT_EQ(::stat(target.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, NOBODY);
    EXPECT_EQ(status.st_gid, NOBODY);
    EXPECT_EQ(read_bytes(target), "new\r\n");
}

TEST_F(TextFileTest, AnotherUsersWritableFileIsWrittenInPlaceAndKeepsItsOwner) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs a second user to own the file";
    write_bytes(target, OLD_CONTENTS);
    ASSERT_EQ(::chmod(target.c_str(), 0666), 0);
    ASSERT_EQ(::chmod(directory.c_str(), 0777), 0);
    struct stat before {};
    ASSERT_EQ(::stat(target.c_str(), &before), 0);
    EXPECT_EQ(save_as_nobody(target), 0) << "2: could not drop privileges, 3: refused, 4: the commit failed";
    struct stat after {};
    ASSERT_EQ(::stat(target.c_str(), &after), 0);
    EXPECT_EQ(read_bytes(target), "new\r\n");
    EXPECT_EQ(after.st_uid, before.st_uid) << "a rename would have given the file to its writer";
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(entries(), std::vector<std::string>{"ptr_shp.c"});
}

// Writes 36 rows of 35 bytes (1,260 bytes) under a file-size limit of
// `limit_bytes`, with the signal of that limit at its default (ending the
// process), as a program finds it.
int save_rows_under_limit(const std::string& name, rlim_t limit_bytes, bool as_nobody) {
    return in_child([&] {
        ::signal(SIGXFSZ, SIG_DFL);
        if (as_nobody && ::geteuid() == 0 && ::setuid(NOBODY) != 0) return 2;
        const rlimit limit{limit_bytes, limit_bytes};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
        text_file* file = text_file_create(name.c_str());
        if (file == nullptr) return 3;
        for (int row = 0; row < 36; ++row) text_file_printf(file, "\t0x%04x,\t\t\t/* %s */\n", row, "0000000000000000");
        if (text_file_commit(file) != -1) return 4;
        if (::signal(SIGXFSZ, SIG_DFL) != SIG_DFL) return 5;
        return 0;
    });
}

TEST_F(TextFileTest, AFileSizeLimitFailsTheSaveAndLeavesTheOldFile) {
    struct limit_case {
        const char* name;
        rlim_t limit_bytes;
        bool in_place;  // the directory cannot take a new file
        std::string old;
    };
    const std::string long_old(2000, 'o');
    const limit_case cases[] = {
        {"replaced, limit below the old size", 10, false, OLD_CONTENTS},
        {"replaced, limit between old and new size", 100, false, OLD_CONTENTS},
        {"in place, limit below the old size", 10, true, OLD_CONTENTS},
        {"in place, limit between old and new size", 100, true, OLD_CONTENTS},
        {"in place, an old file longer than the new one", 100, true, long_old},
    };
    for (const limit_case& c : cases) {
        ::chmod(directory.c_str(), 0700);
        write_bytes(target, c.old);
        ASSERT_EQ(::chmod(target.c_str(), 0666), 0);
        if (c.in_place) {
            ASSERT_EQ(::chmod(directory.c_str(), 0555), 0);
        }
        EXPECT_EQ(save_rows_under_limit(target, c.limit_bytes, c.in_place), 0)
            << c.name << " (-1: the process was killed, 3: not opened, 4: the commit reported success, "
            << "5: the signal's disposition was not given back)";
        EXPECT_EQ(read_bytes(target), c.old) << c.name;
        EXPECT_EQ(entries(), std::vector<std::string>{"ptr_shp.c"}) << c.name;
    }
}

TEST_F(TextFileTest, AStaleTemporaryFileIsRemovedAndNeverFollowed) {
    const std::string temporary = directory + "/.ptr_shp.c.tmp";
    const std::string victim = directory + "/victim.c";
    struct stale_case {
        const char* name;
        void (*plant)(const std::string& temporary, const std::string& victim);
    };
    const stale_case cases[] = {
        {"a partial file", [](const std::string& t, const std::string&) { write_bytes(t, "unsigned int mou"); }},
        {"a link to another file", [](const std::string& t, const std::string&) {
             static_cast<void>(::symlink("victim.c", t.c_str()));
         }},
        {"a dangling link", [](const std::string& t, const std::string&) {
             static_cast<void>(::symlink("nowhere/else.c", t.c_str()));
         }},
    };
    for (const stale_case& c : cases) {
        write_bytes(victim, OLD_CONTENTS);
        c.plant(temporary, victim);
        text_file* file = text_file_create(target.c_str());
        ASSERT_NE(file, nullptr) << c.name;
        text_file_printf(file, "new\n");
        ASSERT_EQ(text_file_commit(file), 0) << c.name;
        EXPECT_EQ(read_bytes(target), "new\r\n") << c.name;
        EXPECT_EQ(read_bytes(victim), OLD_CONTENTS) << c.name << ": the link was not followed";
        std::vector<std::string> names = entries();
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"ptr_shp.c", "victim.c"})) << c.name;
    }
}

TEST_F(TextFileTest, SavesKilledPartWayLeaveAtMostOneTemporaryFile) {
    const std::string text = "\t0x0000,\t\t\t/* 0000000000000000 */\n";
    int most_left = 0;
    for (int run = 0; run < 20; ++run) {
        const pid_t child = ::fork();
        if (child == 0) {
            for (;;) {
                text_file* file = text_file_create(target.c_str());
                if (file == nullptr) ::_exit(3);
                for (int row = 0; row < 36; ++row) text_file_printf(file, "%s", text.c_str());
                text_file_commit(file);
            }
        }
        ::usleep(static_cast<useconds_t>(1000 + run * 700));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "run " << run << ": the saving child ended by itself";
        const int left = static_cast<int>(entries().size()) - 1;
        most_left = std::max(most_left, left);
        EXPECT_LE(left, 1) << "run " << run;
        const std::string now = read_bytes(target);
        EXPECT_TRUE(now.empty() || now.size() == 36 * (text.size() + 1)) << "run " << run << ": " << now.size()
                                                                          << " bytes, a partial file in place";
    }
    text_file* file = text_file_create(target.c_str());
    ASSERT_NE(file, nullptr);
    text_file_printf(file, "new\n");
    ASSERT_EQ(text_file_commit(file), 0);
    EXPECT_EQ(entries(), std::vector<std::string>{"ptr_shp.c"}) << "the next save removes what was left";
}

TEST_F(TextFileTest, NullRecordsAreRefused) {
    EXPECT_EQ(text_file_printf(nullptr, "x"), -1);
    EXPECT_EQ(text_file_commit(nullptr), -1);
}

}  // namespace
