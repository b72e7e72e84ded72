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
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "file_faults.h"
#include "machine/textfile.h"

namespace {

// The conventional unprivileged id, used as user and group. Root passes the permission checks of
// files and directories, so tests of those checks switch to this user when they run as root.
constexpr uid_t NOBODY = 65534;

// Reads without translation, so CR bytes stay visible. A file that cannot be opened gives an empty
// string, the same as an empty file.
std::string read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Truncates an existing file instead of replacing it, so its mode, inode and other hard links
// remain, and a symbolic link is followed.
void write_bytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Follows links and gives 0 when the file cannot be examined. The mask keeps the set-ID and sticky
// bits along with the permissions and drops the file type.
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
    // _exit ends the child without running the parent's exit handlers or flushing its copied
    // output buffers. Results travel as the exit status, which holds 8 bits, so bodies return
    // small codes instead of using test assertions.
    if (child == 0) ::_exit(body());
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Gives each test a fresh directory of its own, so a listing of it shows exactly what a save left
// there. The target path is set but no file exists until a test makes one.
class TextFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this must be a writable array.
        char name[] = "/tmp/pointsmith-textfile-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        directory = name;
        target = directory + "/ptr_shp.c";
    }

    // Undoes what a test may have left behind before removing the directory. Write permission is
    // restored first, as some tests take it away and unlinking needs it. Just one level of plain
    // entries is removed, so a test that makes a subdirectory has to remove it itself.
    void TearDown() override {
        // The fault switches are global and would otherwise carry over into the next test.
        file_faults::fsync_errno = 0;
        file_faults::no_unnamed_files = false;
        ::chmod(directory.c_str(), 0700);
        // entries() returns a finished list, so the directory is not changed while it is being
        // read.
        for (const std::string& entry : entries()) ::unlink((directory + "/" + entry).c_str());
        ::rmdir(directory.c_str());
    }

    // Names starting with a dot are included, so a forgotten temporary file shows up. The order is
    // whatever readdir gives; lists of more than one name must be sorted before they are compared.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        DIR* dir = ::opendir(directory.c_str());
        if (dir == nullptr) return names;
        while (const dirent* entry = ::readdir(dir)) {
            // Copied at once, because the next readdir may overwrite the entry.
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        ::closedir(dir);
        return names;
    }

    std::string directory;
    std::string target;
};

// Already has CR LF endings and is written by write_bytes untranslated: 30 bytes that must come
// back unchanged wherever a save is refused or fails before replacing them.
const std::string OLD_CONTENTS = "old file\r\nkept byte for byte\r\n";

TEST_F(TextFileTest, LineFeedsBecomeCrLfAndNothingElseChanges) {
    struct translation_case {
        const char* name;
        const char* text;
        const char* expected;
    };
    // A CR goes before each line feed whatever precedes it, so "x\r\n" becomes "x\r\r\n"; a CR
    // elsewhere is left alone.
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
        // The result counts characters before translation: "abc\n" gives 4 although 5 bytes reach
        // the file.
        EXPECT_EQ(text_file_printf(file, "%s", c.text), static_cast<int>(std::string(c.text).size())) << c.name;
        ASSERT_EQ(text_file_commit(file), 0) << c.name;
        EXPECT_EQ(read_bytes(target), c.expected) << c.name;
    }
}

TEST_F(TextFileTest, FormattedLinesOfAnyLength) {
    text_file* file = text_file_create(target.c_str());
    ASSERT_NE(file, nullptr);
    const std::string long_text(1000, 'w');
    // 34 is one tab, 7 characters of "0xf0f0,", three tabs, 3 for the comment opening, 16 digits,
    // 3 for its closing and the line feed. The CR added to the file is not counted.
    EXPECT_EQ(text_file_printf(file, "\t0x%04x,\t\t\t/* %s */\n", 0xf0f0, "1111000011110000"), 34);
    // 1000 letters, a line feed, one digit and another line feed make 1003, so a single call may
    // carry a long text and several lines.
    EXPECT_EQ(text_file_printf(file, "%s\n%d\n", long_text.c_str(), 7), 1003);
    ASSERT_EQ(text_file_commit(file), 0);
    EXPECT_EQ(read_bytes(target), "\t0xf0f0,\t\t\t/* 1111000011110000 */\r\n" + long_text + "\r\n7\r\n");
}

TEST_F(TextFileTest, CommitReplacesTheOldFileAndKeepsItsMode) {
    // The old text is longer than the new one, so a tail left from it would show in the
    // comparison.
    write_bytes(target, OLD_CONTENTS + OLD_CONTENTS);
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    text_file* file = text_file_create(target.c_str());
    ASSERT_NE(file, nullptr);
    text_file_printf(file, "new\n");
    // Printing must not reach the target: until the commit a reader still finds the old file.
    EXPECT_EQ(read_bytes(target), OLD_CONTENTS + OLD_CONTENTS) << "untouched until the commit";
    ASSERT_EQ(text_file_commit(file), 0);
    EXPECT_EQ(read_bytes(target), "new\r\n");
    EXPECT_EQ(mode_of(target), 0640u);
    // The target is the sole entry, so no temporary file outlives the commit.
    EXPECT_EQ(entries(), std::vector<std::string>{"ptr_shp.c"});
}

TEST_F(TextFileTest, ALinkIsWrittenThroughAndStaysALink) {
    const std::string real = directory + "/kept.c";
    write_bytes(real, OLD_CONTENTS);
    // The link text is relative and is resolved from the directory of the link, not from the
    // working directory of the test.
    ASSERT_EQ(::symlink("kept.c", target.c_str()), 0);
    text_file* file = text_file_create(target.c_str());
    ASSERT_NE(file, nullptr);
    text_file_printf(file, "new\n");
    ASSERT_EQ(text_file_commit(file), 0);
    struct stat link {};
    // lstat examines the link itself; stat would follow it and report the regular file behind it.
    ASSERT_EQ(::lstat(target.c_str(), &link), 0);
    EXPECT_TRUE(S_ISLNK(link.st_mode)) << "the link itself is not replaced";
    EXPECT_EQ(read_bytes(real), "new\r\n");
    std::vector<std::string> names = entries();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"kept.c", "ptr_shp.c"}));
}

TEST_F(TextFileTest, ANewFileGetsTheUsualModeUnderTheUmask) {
    // The umask belongs to the whole process, so it is set just around the create and the commit
    // and put back before any assertion can leave the test. The usual 0666 with 027 masked off
    // gives 0640.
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
    // Root may open a file of mode 0444 for writing, and this test is not skipped for root, so the
    // refusal has to follow from the mode and not from a failing open alone.
    EXPECT_EQ(text_file_create(target.c_str()), nullptr);
    EXPECT_EQ(read_bytes(target), OLD_CONTENTS);
    EXPECT_EQ(mode_of(target), 0444u);
    EXPECT_EQ(entries(), std::vector<std::string>{"ptr_shp.c"});
}

TEST_F(TextFileTest, ATargetThatIsNotARegularFileIsRefused) {
    // A directory stands where the file should be. It is removed again before the other refusals:
    // a missing parent directory, an empty name and a null name.
    ASSERT_EQ(::mkdir(target.c_str(), 0700), 0);
    EXPECT_EQ(text_file_create(target.c_str()), nullptr);
    ::rmdir(target.c_str());
    EXPECT_EQ(text_file_create((directory + "/missing/ptr_shp.c").c_str()), nullptr);
    EXPECT_EQ(text_file_create(""), nullptr);
    EXPECT_EQ(text_file_create(nullptr), nullptr);
    EXPECT_TRUE(entries().empty());
}

TEST_F(TextFileTest, ANewFileInADirectoryThatCannotTakeOneIsRefused) {
    // Mode 0555 lets others enter and list the directory but not add a name to it.
    ASSERT_EQ(::chmod(directory.c_str(), 0555), 0);
    // Giving up root cannot be undone, so it happens in a child and the test process keeps its
    // rights for the clean-up.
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
    // The codes name the step that failed: 2 for changing the user, 3 for opening, 4 for the
    // commit, and 0 for a finished save. Callers repeat them in their messages.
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
    // The file is open to all users while its directory takes no new names, so writing beside it
    // and renaming is impossible and the text must go into the existing file.
    ASSERT_EQ(::chmod(target.c_str(), 0666), 0);
    ASSERT_EQ(::chmod(directory.c_str(), 0555), 0);
    EXPECT_EQ(save_as_nobody(target), 0) << "2: could not drop privileges, 3: refused, 4: the commit failed";
    EXPECT_EQ(read_bytes(target), "new\r\n");
    EXPECT_EQ(mode_of(target), 0666u);
    EXPECT_EQ(entries(), std::vector<std::string>{"ptr_shp.c"});
}

TEST_F(TextFileTest, ALinkToAWritableFileInADirectoryThatCannotTakeANewFileWritesThatFile) {
    const std::string locked = directory + "/locked";
    // When the test runs as root, this directory belongs to root and its mode 0755 keeps the
    // unprivileged child from adding files.
    ASSERT_EQ(::mkdir(locked.c_str(), 0755), 0);
    const std::string real = locked + "/real.c";
    write_bytes(real, OLD_CONTENTS);
    ASSERT_EQ(::chmod(real.c_str(), 0666), 0);
    ASSERT_EQ(::symlink("locked/real.c", target.c_str()), 0);
    // The directory holding the link would accept a new file while the one holding the real file
    // does not, so the way of saving must be chosen from where the link leads.
    ASSERT_EQ(::chmod(directory.c_str(), 0777), 0);
    EXPECT_EQ(save_as_nobody(target), 0) << "2: could not drop privileges, 3: refused, 4: the commit failed";
    EXPECT_EQ(read_bytes(real), "new\r\n");
    struct stat link {};
    ASSERT_EQ(::lstat(target.c_str(), &link), 0);
    EXPECT_TRUE(S_ISLNK(link.st_mode));
    ::unlink(real.c_str());
    // rmdir works on an empty directory alone, so success also proves that no temporary file was
    // left there. TearDown does not remove subdirectories, so this one has to go here.
    EXPECT_EQ(::rmdir(locked.c_str()), 0) << "nothing else was left in the locked directory";
}

TEST_F(TextFileTest, ADanglingLinkCreatesTheFileItNames) {
    // made.c does not exist yet; the save must create it and leave the link in place.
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
    // The target leads through "./middle" to end.c, so relative names must be resolved at each
    // step, including one with a directory part.
    ASSERT_EQ(::symlink(("./" + std::string("middle")).c_str(), target.c_str()), 0);
    text_file* file = text_file_create(target.c_str());
    ASSERT_NE(file, nullptr);
    text_file_printf(file, "new\n");
    ASSERT_EQ(text_file_commit(file), 0);
    EXPECT_EQ(read_bytes(directory + "/end.c"), "new\r\n");

    const std::string loop_a = directory + "/loop_a";
    // The two links name each other, so following them would not end without a limit.
    ASSERT_EQ(::symlink("loop_b", loop_a.c_str()), 0);
    ASSERT_EQ(::symlink("loop_a", (directory + "/loop_b").c_str()), 0);
    EXPECT_EQ(text_file_create(loop_a.c_str()), nullptr);
}

TEST_F(TextFileTest, HardLinksKeepSharingTheNewText) {
    write_bytes(target, OLD_CONTENTS);
    const std::string other = directory + "/other_name.c";
    // A rename would give the target a new inode and leave the other name with the old text.
    // Sharing the new text therefore requires writing into the existing file.
    ASSERT_EQ(::link(target.c_str(), other.c_str()), 0);
    text_file* file = text_file_create(target.c_str());
    ASSERT_NE(file, nullptr);
    text_file_printf(file, "new\n");
    ASSERT_EQ(text_file_commit(file), 0);
    EXPECT_EQ(read_bytes(target), "new\r\n");
    EXPECT_EQ(read_bytes(other), "new\r\n") << "the other name sees the new text";
    struct stat status {};
    ASSERT_EQ(::stat(target.c_str(), &status), 0);
    // Two links remain, so neither name was detached from the shared file.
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
    // Octal 04000 and 02000 are cleared while the sticky bit 01000 and the permissions stay: 07644
    // becomes 01644.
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
        // The second name from an earlier case is gone by now, so the target has one link again.
        // The mode is set after this write, because writing to a file can itself clear the set-ID
        // bits.
        write_bytes(target, OLD_CONTENTS);
        ASSERT_EQ(::chmod(target.c_str(), c.before), 0) << c.name;
        if (c.hard_linked) {
            // The second hard link makes the save write in place, so both ways of saving are
            // covered.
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
    // Root saves a file that belongs to someone else. A replacement made by root would belong to
    // root unless the owner is carried over.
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
    // The child could create and rename a file here, so the directory does not force writing in
    // place; the foreign owner of the target does.
    ASSERT_EQ(::chmod(directory.c_str(), 0777), 0);
    struct stat before {};
    ASSERT_EQ(::stat(target.c_str(), &before), 0);
    EXPECT_EQ(save_as_nobody(target), 0) << "2: could not drop privileges, 3: refused, 4: the commit failed";
    struct stat after {};
    ASSERT_EQ(::stat(target.c_str(), &after), 0);
    EXPECT_EQ(read_bytes(target), "new\r\n");
    EXPECT_EQ(after.st_uid, before.st_uid) << "a rename would have given the file to its writer";
    // The same inode shows that the existing file was written and not replaced.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(entries(), std::vector<std::string>{"ptr_shp.c"});
}

// Writes 36 rows of 35 bytes (1,260 bytes) under a file-size limit of
// `limit_bytes`, with the signal of that limit at its default (ending the
// process), as a program finds it.
int save_rows_under_limit(const std::string& name, rlim_t limit_bytes, bool as_nobody) {
    // Runs in a child because a lowered hard limit cannot be raised again without privilege, and
    // because the signal may end the process. Status 0 means the commit failed as it should and
    // the process survived.
    return in_child([&] {
        ::signal(SIGXFSZ, SIG_DFL);
        if (as_nobody && ::geteuid() == 0 && ::setuid(NOBODY) != 0) return 2;
        const rlimit limit{limit_bytes, limit_bytes};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
        text_file* file = text_file_create(name.c_str());
        if (file == nullptr) return 3;
        for (int row = 0; row < 36; ++row) text_file_printf(file, "\t0x%04x,\t\t\t/* %s */\n", row, "0000000000000000");
        // Printing is not checked row by row; the commit has to report with -1 that the text did
        // not fit.
        if (text_file_commit(file) != -1) return 4;
        // signal returns the previous handling, so this tells whether the save put back the
        // default it found.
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
    // Longer than the 1,260 bytes being saved, so this case also covers an old file that a write
    // in place would have to shorten.
    const std::string long_old(2000, 'o');
    // The usual old text has 30 bytes and the new one 1,260, so a limit of 10 lies below both and
    // 100 between them. In every case the commit must fail and the old bytes remain.
    const limit_case cases[] = {
        {"replaced, limit below the old size", 10, false, OLD_CONTENTS},
        {"replaced, limit between old and new size", 100, false, OLD_CONTENTS},
        {"in place, limit below the old size", 10, true, OLD_CONTENTS},
        {"in place, limit between old and new size", 100, true, OLD_CONTENTS},
        {"in place, an old file longer than the new one", 100, true, long_old},
    };
    for (const limit_case& c : cases) {
        ::chmod(directory.c_str(), 0700);
        // The directory was made writable again just before, as an earlier case may have closed
        // it.
        write_bytes(target, c.old);
        ASSERT_EQ(::chmod(target.c_str(), 0666), 0);
        if (c.in_place) {
            ASSERT_EQ(::chmod(directory.c_str(), 0555), 0);
        }
        // The cases written in place run as the unprivileged user, since root would pass over the
        // closed directory and could still replace the file.
        EXPECT_EQ(save_rows_under_limit(target, c.limit_bytes, c.in_place), 0)
            << c.name << " (-1: the process was killed, 3: not opened, 4: the commit reported success, "
            << "5: the signal's disposition was not given back)";
        EXPECT_EQ(read_bytes(target), c.old) << c.name;
        EXPECT_EQ(entries(), std::vector<std::string>{"ptr_shp.c"}) << c.name;
    }
}

// The file systems a save meets: one with unnamed files (O_TMPFILE) and one
// without, where the new text goes under a fresh name of its own.
struct file_system_case {
    const char* name;
    // Copied to the fault switch of the same name before a save, so both ways of making the new
    // file are tested on one real file system.
    bool no_unnamed_files;
};
constexpr file_system_case FILE_SYSTEMS[] = {{"with unnamed files", false}, {"without unnamed files", true}};

// Takes its own copy, so the caller's list is unchanged, and gives a fixed order to names that
// readdir returns in no set order.
std::vector<std::string> sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

// The file that saves of older versions used as their temporary, and a
// user's own files of such names: a save neither removes nor follows them.
TEST_F(TextFileTest, FilesOfTemporaryLookingNamesAreLeftAloneAndNeverFollowed) {
    const std::string temporary = directory + "/.ptr_shp.c.tmp";
    const std::string victim = directory + "/victim.c";
    struct stale_case {
        const char* name;
        // A plain function pointer suffices, as the lambdas capture nothing. They drop the result
        // of symlink; the lstat after planting shows whether the entry exists.
        void (*plant)(const std::string& temporary);
    };
    const stale_case cases[] = {
        {"a partial file", [](const std::string& t) { write_bytes(t, "unsigned int mou"); }},
        {"a user's own file", [](const std::string& t) { write_bytes(t, "my notes\n"); }},
        {"a link to another file", [](const std::string& t) { static_cast<void>(::symlink("victim.c", t.c_str())); }},
        {"a dangling link", [](const std::string& t) { static_cast<void>(::symlink("nowhere/else.c", t.c_str())); }},
    };
    for (const file_system_case& fs : FILE_SYSTEMS) {
        for (const stale_case& c : cases) {
            const std::string label = std::string(c.name) + ", " + fs.name;
            file_faults::no_unnamed_files = fs.no_unnamed_files;
            ::unlink(temporary.c_str());
            ::unlink(target.c_str());
            write_bytes(victim, OLD_CONTENTS);
            c.plant(temporary);
            struct stat before {};
            // Records the inode of the entry itself, even for a link. If the file were removed and
            // made anew, equal contents would not reveal it, but the inode could.
            ASSERT_EQ(::lstat(temporary.c_str(), &before), 0) << label;
            // Reading follows links, so this is the victim's text for the first link and an empty
            // string for the dangling one. The same reading after the saves must match.
            const std::string planted = read_bytes(temporary);
            for (int save = 0; save < 2; ++save) {  // creating the file, then replacing it
                text_file* file = text_file_create(target.c_str());
                ASSERT_NE(file, nullptr) << label;
                text_file_printf(file, "new %d\n", save);
                ASSERT_EQ(text_file_commit(file), 0) << label;
                EXPECT_EQ(read_bytes(target), "new " + std::to_string(save) + "\r\n") << label;
            }
            struct stat after {};
            ASSERT_EQ(::lstat(temporary.c_str(), &after), 0) << label << ": removed";
            EXPECT_EQ(after.st_ino, before.st_ino) << label;
            EXPECT_EQ(read_bytes(temporary), planted) << label;
            EXPECT_EQ(read_bytes(victim), OLD_CONTENTS) << label << ": the link was followed";
            EXPECT_EQ(sorted(entries()), (std::vector<std::string>{".ptr_shp.c.tmp", "ptr_shp.c", "victim.c"}))
                << label;
        }
    }
}

// 36 rows of one letter: 1,260 bytes, as long as a save of the editor.
std::string rows_of(char letter) {
    std::string text;
    // The bytes save_rows should produce, with CR LF already in place: 14 before the letters, 16
    // letters and 5 after them, 35 to a row.
    for (int row = 0; row < 36; ++row) text += "\t0x0000,\t\t\t/* " + std::string(16, letter) + " */\r\n";
    return text;
}

// Saves `rows_of(letter)` to `name` `count` times; the number of saves that
// failed.
int save_rows(const std::string& name, char letter, int count) {
    // A failed create or commit adds one and the loop goes on, so the result tells how often
    // saving failed and not merely that it did.
    int failed = 0;
    for (int save = 0; save < count; ++save) {
        text_file* file = text_file_create(name.c_str());
        if (file == nullptr) {
            ++failed;
            continue;
        }
        for (int row = 0; row < 36; ++row) text_file_printf(file, "\t0x0000,\t\t\t/* %s */\n", std::string(16, letter).c_str());
        if (text_file_commit(file) != 0) ++failed;
    }
    return failed;
}

// Two children save different texts to one name over and over while the parent keeps reading it.
// Every read must find one whole text, and at the end neither saver may have failed or left a
// file.
TEST_F(TextFileTest, TwoProcessesSavingAtOnceEachLandWholeAndTouchNothingElse) {
    const std::string users_file = directory + "/.ptr_shp.c.tmp";
    const std::string first = rows_of('a'), second = rows_of('b');
    constexpr int SAVES = 300;
    for (const file_system_case& fs : FILE_SYSTEMS) {
        // Set before the fork, so both children inherit it.
        file_faults::no_unnamed_files = fs.no_unnamed_files;
        for (const bool old_file : {false, true}) {
            const std::string label = std::string(fs.name) + (old_file ? ", over an old file" : ", no file at first");
            ::unlink(target.c_str());
            if (old_file) write_bytes(target, OLD_CONTENTS);
            write_bytes(users_file, "a user's own file\n");
            // A pid is set to 0 once its child has been collected, which keeps it from being
            // waited for again.
            pid_t savers[2] = {};
            for (int i = 0; i < 2; ++i) {
                savers[i] = ::fork();
                // An exit status keeps 8 bits, so 256 failures would read as 0 and look like
                // success. Capping the count at 100 prevents that.
                if (savers[i] == 0) ::_exit(std::min(save_rows(target, i == 0 ? 'a' : 'b', SAVES), 100));
            }
            // Whenever the file is read meanwhile, it is one complete text.
            int reads = 0, torn = 0;
            std::size_t torn_size = 0;
            int status[2] = {};
            // Reads once, then counts the children still running, and ends when both have been
            // collected.
            for (int running = 2; running > 0;) {
                std::ifstream in(target, std::ios::binary);
                const bool missing = !in.is_open();
                const std::string now{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
                ++reads;
                // A missing file is accepted just where none existed at first; over an old file
                // the name must stay present the whole time, since a rename swaps it in one step.
                const bool complete =
                    now == first || now == second || (old_file && now == OLD_CONTENTS) || (!old_file && missing);
                // The size is kept for the first bad read alone; later ones are merely counted.
                if (!complete && torn++ == 0) torn_size = now.size();
                running = 0;
                for (int i = 0; i < 2; ++i) {
                    if (savers[i] == 0) continue;
                    // With WNOHANG waitpid returns at once, giving 0 while the child still runs,
                    // so polling does not hold up the reads.
                    if (::waitpid(savers[i], &status[i], WNOHANG) == savers[i]) savers[i] = 0;
                    else ++running;
                }
            }
            for (int i = 0; i < 2; ++i)
                EXPECT_TRUE(WIFEXITED(status[i]) && WEXITSTATUS(status[i]) == 0)
                    << label << ": saver " << i << " had " << WEXITSTATUS(status[i]) << " of " << SAVES
                    << " saves fail";
            EXPECT_EQ(torn, 0) << label << ": " << torn << " of " << reads << " reads found neither text, the first "
                               << torn_size << " bytes";
            // Either saver may finish last, so both texts are right, but not a mixture.
            const std::string last = read_bytes(target);
            EXPECT_TRUE(last == first || last == second) << label << ": " << last.size() << " bytes at the end";
            EXPECT_EQ(read_bytes(users_file), "a user's own file\n") << label;
            EXPECT_EQ(sorted(entries()), (std::vector<std::string>{".ptr_shp.c.tmp", "ptr_shp.c"})) << label;
        }
    }
}

// The length allows exactly one character between "save-" and ".tmp", whatever it is. Searching
// backwards from position 0 can match at the start alone, which makes it a prefix test.
bool is_slot_name(const std::string& name) {
    return name.size() == std::string(".ptr_shp.c.save-0.tmp").size() && name.rfind(".ptr_shp.c.save-", 0) == 0 &&
           name.compare(name.size() - 4, 4, ".tmp") == 0;
}

// Saves killed at moments spread over the whole save. With unnamed files
// only a kill between the link and the rename leaves a file, complete; on a
// file system without them a kill while writing leaves a partial one. Either
// stands under a save's own slot name, and the next save removes it.
TEST_F(TextFileTest, SavesKilledPartWayLeaveAtMostOneFileOfTheirOwnThatTheNextSaveRemoves) {
    constexpr int KILLS = 200;
    const std::string text = rows_of('k');
    for (const file_system_case& fs : FILE_SYSTEMS) {
        file_faults::no_unnamed_files = fs.no_unnamed_files;
        ::unlink(target.c_str());
        write_bytes(directory + "/.ptr_shp.c.tmp", "a user's own file\n");
        int left_behind = 0, partial = 0;
        // Each child is killed after 300 + (run * 7919) % 2000 microseconds: 300 for run 0, 2219
        // for run 1, 2138 for run 2. The step shares no factor with 2000, so the 200 delays all
        // differ and are spread over the range.
        for (int run = 0; run < KILLS; ++run) {
            const pid_t child = ::fork();
            if (child == 0) {
                // Saves without end, so the kill is what stops the child and it does not run on
                // into the test's own code.
                for (;;) save_rows(target, 'k', 1);
            }
            ::usleep(static_cast<useconds_t>(300 + (run * 7919) % 2000));
            ::kill(child, SIGKILL);
            int status = 0;
            ::waitpid(child, &status, 0);
            ASSERT_TRUE(WIFSIGNALED(status)) << fs.name << ", run " << run << ": the saving child ended by itself";
            // Empty covers a child killed before any save reached the target; otherwise the whole
            // text must be there.
            const std::string now = read_bytes(target);
            EXPECT_TRUE(now.empty() || now == text) << fs.name << ", run " << run << ": " << now.size()
                                                    << " bytes in place, a partial file";
            int own = 0;
            for (const std::string& name : entries()) {
                if (name == "ptr_shp.c" || name == ".ptr_shp.c.tmp") continue;
                EXPECT_TRUE(is_slot_name(name)) << fs.name << ", run " << run << ": " << name << " left";
                if (read_bytes(directory + "/" + name) != text) ++partial;
                ++own;
            }
            // Leftovers are not cleared between runs, so a count above one means that later saves
            // failed to remove what an earlier kill left.
            EXPECT_LE(own, 1) << fs.name << ", run " << run << ": files left by earlier kills were not removed";
            if (own > 0) ++left_behind;
        }
        if (!fs.no_unnamed_files) {
            EXPECT_EQ(partial, 0) << fs.name << ": a partial file left under a save's name";
        }
        // How many kills leave a file depends on timing, so the figures are printed for the reader
        // and not compared.
        std::printf("%s: %d of %d kills left a file of their own (%d partial)\n", fs.name, left_behind, KILLS,
                    partial);
        // One undisturbed save must succeed and clear away the last leftover, while the user's
        // file of a similar name stays.
        EXPECT_EQ(save_rows(target, 'n', 1), 0) << fs.name;
        EXPECT_EQ(sorted(entries()), (std::vector<std::string>{".ptr_shp.c.tmp", "ptr_shp.c"}))
            << fs.name << ": the next save removes what was left";
        EXPECT_EQ(read_bytes(directory + "/.ptr_shp.c.tmp"), "a user's own file\n") << fs.name;
    }
}

TEST_F(TextFileTest, AFlushTheFileSystemCannotDoCountsAsDoneAndAFailedOneKeepsTheOldFile) {
    struct flush_case {
        const char* name;
        int fsync_errno;
        bool saved;
    };
    // EINVAL and ENOTSUP say that the file system offers no flush, so the save still counts; EIO
    // and ENOSPC are real failures and must make the commit return -1.
    const flush_case cases[] = {
        {"EINVAL (no flush on this file system)", EINVAL, true},
        {"ENOTSUP", ENOTSUP, true},
        {"EIO (the disk failed)", EIO, false},
        {"ENOSPC", ENOSPC, false},
    };
    const std::string other = directory + "/other_name.c";
    for (const file_system_case& fs : FILE_SYSTEMS) {
        for (const bool in_place : {false, true}) {
            for (const flush_case& c : cases) {
                const std::string label =
                    std::string(c.name) + ", " + fs.name + (in_place ? ", in place" : ", by rename");
                ::unlink(other.c_str());
                write_bytes(target, OLD_CONTENTS);
                if (in_place) {
                    // The second name selects writing in place; without it the target is replaced
                    // by rename.
                    ASSERT_EQ(::link(target.c_str(), other.c_str()), 0) << label;
                }
                file_faults::no_unnamed_files = fs.no_unnamed_files;
                text_file* file = text_file_create(target.c_str());
                ASSERT_NE(file, nullptr) << label;
                text_file_printf(file, "new\n");
                // Set after the text is printed and cleared right after the commit, so the fault
                // acts on the commit alone.
                file_faults::fsync_errno = c.fsync_errno;
                const int result = text_file_commit(file);
                file_faults::fsync_errno = 0;
                EXPECT_EQ(result, c.saved ? 0 : -1) << label;
                // After a failed flush in place the contents are not compared, because the
                // existing file itself was being written. With a rename the old text must still be
                // complete.
                if (c.saved || !in_place) {
                    EXPECT_EQ(read_bytes(target), c.saved ? "new\r\n" : OLD_CONTENTS) << label;
                }
                // Success or failure, no temporary file may remain beside the expected names.
                EXPECT_EQ(sorted(entries()), in_place ? (std::vector<std::string>{"other_name.c", "ptr_shp.c"})
                                                      : std::vector<std::string>{"ptr_shp.c"})
                    << label;
            }
        }
    }
}

// A failed create gives a null pointer, so passing one on must yield the error value -1 and not a
// crash.
TEST_F(TextFileTest, NullRecordsAreRefused) {
    EXPECT_EQ(text_file_printf(nullptr, "x"), -1);
    EXPECT_EQ(text_file_commit(nullptr), -1);
}

}  // namespace
