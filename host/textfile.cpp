// Text-mode files that replace their target safely.
//
// The text is gathered in memory and written only by the commit, so nothing
// on disk changes while the program prints. Where the target's directory can
// take a new file, the commit writes the text to a file of its own beside the
// target that no other process can name or remove: an unnamed file where the
// file system has them, else a new file under a name of its own. When every
// write and the flush to disk succeeded, the file is linked under the
// target's name if there is none yet, or else gets a name of its own (one of
// a few fixed "slot" names, held by a lock) only to be renamed over the
// target: the target is always either the old file or a complete new one,
// two saves at once each land whole (the later one stays), and no file is
// removed but this save's own or one a killed save left under a slot name.
// Where the directory cannot take a new file, or where a rename would break
// what the old file is (further hard links to it, an owner the new file
// could not be given), the commit writes the file in place, reserving the
// space first so that a full disk or a file-size limit fails before the old
// text is touched.
//
// A symbolic link is written through, as opening it would: the file it names
// is replaced (or created, for a link whose target does not exist yet) and
// the link stays. No set-user-ID or set-group-ID bit survives a save.
#include "machine/textfile.h"

#include "input.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdint>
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
constexpr int NAME_TRIES = 100;
constexpr int SAVE_SLOTS = 8;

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

// ".ptr_shp.c.XXXXXXXX.tmp" beside the target, with eight random letters
// and digits: a name that another save, or a user, is not using.
std::string fresh_name(const std::string& target) {
    static constexpr char SYMBOLS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::uint64_t counter = 0;
    std::uint64_t random = 0;
    if (::getrandom(&random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
        timespec now {};
        ::clock_gettime(CLOCK_REALTIME, &now);
        random = static_cast<std::uint64_t>(now.tv_nsec) * 0x9E3779B97F4A7C15u ^
                 static_cast<std::uint64_t>(now.tv_sec) << 20 ^ static_cast<std::uint64_t>(::getpid()) << 40;
    }
    random += ++counter * 0xBF58476D1CE4E5B9u;
    std::string name = directory_of(target) + "." + base_of(target) + ".";
    for (int i = 0; i < 8; ++i) {
        name += SYMBOLS[random % (sizeof SYMBOLS - 1)];
        random /= sizeof SYMBOLS - 1;
    }
    return name + ".tmp";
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

// A flush that the file system does not do (EINVAL, ENOTSUP) has nothing
// to fail: the text was written.
bool flushed(int descriptor) {
    return ::fsync(descriptor) == 0 || errno == EINVAL || errno == ENOTSUP;
}

// The new text's own file, not yet under any name that others see.
struct pending_file {
    int descriptor = -1;
    std::string name;  // this save's name of the file; empty while it has none
};

// Whether `name` is still the file open on `descriptor`.
bool still_named(int descriptor, const std::string& name) {
    struct stat open_file {};
    struct stat named {};
    return ::fstat(descriptor, &open_file) == 0 && ::lstat(name.c_str(), &named) == 0 &&
           named.st_ino == open_file.st_ino && named.st_dev == open_file.st_dev;
}

// ".ptr_shp.c.save-N.tmp": the names under which a save's finished file
// waits for its rename, few and fixed, so that what a save killed in
// between left is found by the next one.
std::string slot_name(const std::string& target, int slot) {
    return directory_of(target) + "." + base_of(target) + ".save-" + static_cast<char>('0' + slot) + ".tmp";
}

// Removes what a save killed before its rename left under a slot name. A
// save holds a lock on its file from the moment the file has that name (or,
// for a file made under it, from just after) until the rename, so a file
// there that nobody holds is a dead save's; a save whose new file was taken
// in that moment sees it and makes another.
void reclaim_slot(const std::string& name) {
    const int descriptor = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0) return;
    struct stat held {};
    if (::fstat(descriptor, &held) == 0 && S_ISREG(held.st_mode) && held.st_nlink == 1 &&
        ::flock(descriptor, LOCK_EX | LOCK_NB) == 0 && still_named(descriptor, name))
        ::unlink(name.c_str());
    ::close(descriptor);
}

// Gives the unnamed file the name `name`; false when that name is taken.
bool link_unnamed(int descriptor, const std::string& name) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", descriptor);
    if (::linkat(AT_FDCWD, path, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    // Without /proc, the privileged way.
    return errno == ENOENT && ::linkat(descriptor, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0;
}

// The pending file under `name`: the unnamed file linked there, or, with
// `create`, a new file made there and locked. False, errno EEXIST, when the
// name is taken.
bool take_name(const std::string& name, pending_file& pending, bool create) {
    if (!create) return link_unnamed(pending.descriptor, name);
    pending.descriptor = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    if (pending.descriptor < 0) return false;
    // Where the file system has no locks, nothing can be reclaimed either.
    if (::flock(pending.descriptor, LOCK_EX) != 0 || still_named(pending.descriptor, name)) return true;
    // Reclaimed before the lock held it: the name may be another's by now.
    ::close(pending.descriptor);
    pending.descriptor = -1;
    errno = EEXIST;
    return false;
}

// The pending file under the first free slot name, a dead save's leftover
// reclaimed on the way, or under a fresh name when every slot is in use.
bool name_pending(const std::string& target, pending_file& pending, bool create) {
    for (int slot = 0; slot < SAVE_SLOTS + NAME_TRIES; ++slot) {
        const bool fixed = slot < SAVE_SLOTS;
        const std::string name = fixed ? slot_name(target, slot) : fresh_name(target);
        for (int attempt = 0; attempt < (fixed ? 2 : 1); ++attempt) {
            if (take_name(name, pending, create)) {
                pending.name = name;
                return true;
            }
            if (errno != EEXIST) return false;
            if (attempt == 0 && fixed) reclaim_slot(name);
        }
    }
    return false;
}

// An unnamed file in the target's directory, locked, or, where the file
// system has none, a new file under a name of its own. False when the
// directory cannot take a file.
bool create_pending(const std::string& target, pending_file& pending) {
    const std::string directory = directory_of(target);
    // An unnamed file can be given a name through /proc, or by a privileged
    // process without it; otherwise it could never be put in place.
    if (::access("/proc/self/fd", F_OK) == 0 || ::geteuid() == 0)
        pending.descriptor =
            ::open(directory.empty() ? "." : directory.c_str(), O_WRONLY | O_TMPFILE | O_CLOEXEC | O_NOCTTY, 0600);
    if (pending.descriptor < 0) return name_pending(target, pending, true);
    ::flock(pending.descriptor, LOCK_EX);
    return true;
}

// Puts the complete pending file in the target's place. An unnamed file
// takes the target's name directly when there is no target; otherwise it
// gets a name of its own, which the rename then takes over the target.
// The pending name is cleared once it is no longer this save's.
bool put_in_place(text_file* file, pending_file& pending) {
    if (pending.name.empty()) {
        if (!file->exists && link_unnamed(pending.descriptor, file->target)) return true;
        if (!name_pending(file->target, pending, false)) return false;
    }
    if (::rename(pending.name.c_str(), file->target.c_str()) != 0) return false;
    pending.name.clear();
    return true;
}

// The new file in place of the old, through a file of its own. False, with
// whatever this save made removed and the target untouched, when any step
// fails. `possible` is cleared when that file could not even be made ready,
// so that the caller may write in place instead.
bool replace_atomically(text_file* file, bool& possible) {
    pending_file pending;
    possible = create_pending(file->target, pending);
    if (!possible) return false;
    bool ok = true;
    if (file->exists && (file->old.st_uid != ::geteuid() || file->old.st_gid != ::getegid()) &&
        ::fchown(pending.descriptor, file->old.st_uid, file->old.st_gid) != 0) {
        // The new file could not have the old one's owner: better in place.
        possible = false;
        ok = false;
    }
    const mode_t mode = file->exists ? file->old.st_mode & KEPT_PERMISSION_BITS : new_file_mode();
    ok = ok && write_all(pending.descriptor, file->text, 0) && ::fchmod(pending.descriptor, mode) == 0 &&
         flushed(pending.descriptor);
    ok = ok && put_in_place(file, pending);
    // Only the name this save gave its file, while the lock still holds it.
    if (!ok && !pending.name.empty()) ::unlink(pending.name.c_str());
    return ::close(pending.descriptor) == 0 && ok;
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
    return flushed(descriptor) && ok;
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
