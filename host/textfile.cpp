// Text-mode files that replace their target safely.
//
// The text is gathered in memory and written only by the commit, so nothing
// on disk changes while the program prints. Where the target's directory can
// take a new file, the commit writes the text to one fixed temporary name
// beside the target (".NAME.tmp") and renames it over the target when every
// write, the flush to disk and the close succeeded: the target is always
// either the old file or the new one. Where it cannot (a directory the user
// may not create files in), or where a rename would break what the old file
// is (further hard links to it, an owner the new file could not be given),
// the commit writes the file in place, reserving the space first so that a
// full disk or a file-size limit fails before the old text is touched.
//
// A symbolic link is written through, as opening it would: the file it names
// is replaced (or created, for a link whose target does not exist yet) and
// the link stays. No set-user-ID or set-group-ID bit survives a save.
#include "machine/textfile.h"

#include "input.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <string>

struct text_file {
    std::string target;   // the file finally written, links resolved
    std::string text;     // what the commit writes, line feeds already CR LF
    int in_place = -1;    // the existing target, opened for writing
    bool exists = false;  // the target existed when the save began
    struct stat old {};   // the existing target's status
    bool failed = false;
};

namespace {

constexpr mode_t KEPT_PERMISSION_BITS = 01777;  // never the set-user/group-ID bits
constexpr int MAX_LINK_HOPS = 40;
constexpr const char* TEMPORARY_SUFFIX = ".tmp";

std::string directory_of(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string base_of(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows the chain of symbolic links that `name` starts, also to a last
// link whose target does not exist. False for a chain that never ends.
bool resolve_links(const std::string& name, std::string& resolved) {
    std::string path = name;
    for (int hop = 0; hop < MAX_LINK_HOPS; ++hop) {
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
            resolved = path;
            return true;
        }
        std::string link(static_cast<std::size_t>(status.st_size > 0 ? status.st_size : 256) + 1, '\0');
        const ssize_t length = ::readlink(path.c_str(), link.data(), link.size());
        if (length <= 0 || static_cast<std::size_t>(length) >= link.size()) return false;
        link.resize(static_cast<std::size_t>(length));
        path = link.front() == '/' ? link : directory_of(path) + link;
    }
    return false;
}

// ".ptr_shp.c.tmp" beside the target: one name, so that a save killed part
// way leaves at most one file behind, and the next save removes it.
std::string temporary_name(const std::string& target) {
    return directory_of(target) + "." + base_of(target) + TEMPORARY_SUFFIX;
}

mode_t new_file_mode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

bool write_all(int descriptor, const std::string& text, off_t at) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::pwrite(descriptor, text.data() + done, text.size() - done,
                                   at + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// A file-size limit makes a write that passes it fail with EFBIG instead of
// ending the process, for as long as one of these lives.
class file_size_signal_ignored {
public:
    file_size_signal_ignored() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGXFSZ, &ignore, &previous_);
    }
    ~file_size_signal_ignored() { ::sigaction(SIGXFSZ, &previous_, nullptr); }
    file_size_signal_ignored(const file_size_signal_ignored&) = delete;
    file_size_signal_ignored& operator=(const file_size_signal_ignored&) = delete;

private:
    struct sigaction previous_ {};
};

// Creates the temporary file afresh: a stale one (or a link standing there)
// is removed, never followed. -1 when the directory cannot take it.
int create_temporary(const std::string& name) {
    if (::unlink(name.c_str()) != 0 && errno != ENOENT) return -1;
    return ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
}

// The new file in place of the old, through the temporary file. False, with
// the temporary removed and the target untouched, when any step fails.
// `possible` is cleared when the temporary could not even be made ready, so
// that the caller may write in place instead.
bool replace_atomically(text_file* file, bool& possible) {
    const std::string temporary = temporary_name(file->target);
    const int descriptor = create_temporary(temporary);
    possible = descriptor >= 0;
    if (!possible) return false;
    bool ok = true;
    if (file->exists && (file->old.st_uid != ::geteuid() || file->old.st_gid != ::getegid()) &&
        ::fchown(descriptor, file->old.st_uid, file->old.st_gid) != 0) {
        // The new file could not have the old one's owner: better in place.
        possible = false;
        ok = false;
    }
    const mode_t mode = file->exists ? file->old.st_mode & KEPT_PERMISSION_BITS : new_file_mode();
    ok = ok && write_all(descriptor, file->text, 0) && ::fchmod(descriptor, mode) == 0 &&
         ::fsync(descriptor) == 0;
    // The name must still be the file just written (another save may have
    // taken it meanwhile) before it goes over the target.
    struct stat written {};
    struct stat named {};
    ok = ok && ::fstat(descriptor, &written) == 0 && ::lstat(temporary.c_str(), &named) == 0 &&
         written.st_ino == named.st_ino && written.st_dev == named.st_dev;
    ok = ::close(descriptor) == 0 && ok;
    ok = ok && ::rename(temporary.c_str(), file->target.c_str()) == 0;
    if (!ok) ::unlink(temporary.c_str());
    return ok;
}

// The new text over the old in the same file. The size limit is looked at
// and the space reserved first, so that a file-size limit or a full disk
// fails before a byte changes.
bool replace_in_place(text_file* file) {
    rlimit limit {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        limit.rlim_cur < file->text.size())
        return false;
    int descriptor = file->in_place;
    if (descriptor < 0) {
        descriptor = ::open(file->target.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
        if (descriptor < 0) return false;
        file->in_place = descriptor;
    }
    const auto length = static_cast<off_t>(file->text.size());
    const int reserved = length > 0 ? ::posix_fallocate(descriptor, 0, length) : 0;
    if (reserved != 0 && reserved != EOPNOTSUPP && reserved != EINVAL) return false;
    bool ok = write_all(descriptor, file->text, 0) && ::ftruncate(descriptor, length) == 0;
    // Writing clears the set-user/group-ID bits only for an unprivileged
    // writer; they go for everyone.
    struct stat now {};
    if (::fstat(descriptor, &now) == 0 && (now.st_mode & (S_ISUID | S_ISGID)) != 0)
        ok = ::fchmod(descriptor, now.st_mode & KEPT_PERMISSION_BITS) == 0 && ok;
    return ::fsync(descriptor) == 0 && ok;
}

}  // namespace

text_file* text_file_create(const char* name) {
    platform_enter(platform_entry::file);
    if (name == nullptr || *name == '\0') return nullptr;
    const std::string given = name;
    if (given.back() == '/') return nullptr;
    std::string target;
    if (!resolve_links(given, target)) return nullptr;

    auto* file = new text_file{};
    file->target = target;
    if (::stat(target.c_str(), &file->old) == 0) {
        // Only a regular file with its write bit can be replaced; a read-only
        // file is refused even where privileges would allow writing it.
        if (!S_ISREG(file->old.st_mode) || (file->old.st_mode & S_IWUSR) == 0) {
            delete file;
            return nullptr;
        }
        file->exists = true;
        file->in_place = ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (file->in_place < 0) {
            delete file;
            return nullptr;
        }
    } else if (errno != ENOENT) {
        delete file;
        return nullptr;
    }
    // A new file that its directory cannot take is refused here already.
    const std::string directory = directory_of(target);
    if (!file->exists && ::access(directory.empty() ? "." : directory.c_str(), W_OK | X_OK) != 0) {
        delete file;
        return nullptr;
    }
    return file;
}

int text_file_printf(text_file* file, const char* format, ...) {
    if (file == nullptr || format == nullptr || file->failed) return -1;

    std::va_list arguments;
    va_start(arguments, format);
    char small[256];
    const int length = std::vsnprintf(small, sizeof small, format, arguments);
    va_end(arguments);
    if (length < 0) {
        file->failed = true;
        return -1;
    }
    std::string large;
    const char* text = small;
    if (static_cast<std::size_t>(length) >= sizeof small) {
        large.resize(static_cast<std::size_t>(length) + 1);
        va_start(arguments, format);
        std::vsnprintf(large.data(), large.size(), format, arguments);
        va_end(arguments);
        text = large.data();
    }
    for (const char* p = text; p != text + length; ++p) {
        if (*p == '\n') file->text += '\r';
        file->text += *p;
    }
    return length;
}

int text_file_commit(text_file* file) {
    platform_enter(platform_entry::file);
    if (file == nullptr) return -1;
    bool ok = !file->failed;
    if (ok) {
        const file_size_signal_ignored guard;
        bool atomic_possible = false;
        const bool shared = file->exists && file->old.st_nlink > 1;
        if (!shared) ok = replace_atomically(file, atomic_possible);
        if (shared || !atomic_possible) ok = replace_in_place(file);
    }
    if (file->in_place >= 0 && ::close(file->in_place) != 0) ok = false;
    delete file;
    return ok ? 0 : -1;
}
