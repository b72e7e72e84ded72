// Text-mode files that replace their target safely: the text goes to a
// temporary file beside the target and is renamed over it only when every
// write, the flush to disk and the close succeeded.
#include "machine/textfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

struct text_file {
    std::FILE* stream = nullptr;
    std::string target;
    std::string temporary;
    mode_t mode = 0;
    bool failed = false;
};

namespace {

constexpr mode_t PERMISSION_BITS = 07777;

mode_t new_file_mode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// ".ptr_shp.c.XXXXXX" in the target's own directory.
std::string temporary_template(const std::string& target) {
    const std::size_t slash = target.find_last_of('/');
    const std::string directory = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    return directory + "." + base + ".XXXXXX";
}

bool write_all(text_file* file, const char* bytes, std::size_t count) {
    if (count == 0) return true;
    if (std::fwrite(bytes, 1, count, file->stream) != count) {
        file->failed = true;
        return false;
    }
    return true;
}

void discard(text_file* file) {
    if (file->stream != nullptr) std::fclose(file->stream);
    ::unlink(file->temporary.c_str());
    delete file;
}

}  // namespace

text_file* text_file_create(const char* name) {
    if (name == nullptr || *name == '\0') return nullptr;
    std::string target = name;
    if (target.back() == '/') return nullptr;
    // A link is written through, as opening it would: the file that it names
    // is replaced and the link stays.
    struct stat link {};
    if (::lstat(name, &link) == 0 && S_ISLNK(link.st_mode)) {
        if (char* resolved = ::realpath(name, nullptr)) {
            target = resolved;
            std::free(resolved);
        }
    }
    mode_t mode = 0;
    struct stat status {};
    if (::stat(target.c_str(), &status) == 0) {
        if (!S_ISREG(status.st_mode)) return nullptr;
        if ((status.st_mode & S_IWUSR) == 0 || ::access(target.c_str(), W_OK) != 0) return nullptr;
        mode = status.st_mode & PERMISSION_BITS;
    } else if (errno == ENOENT) {
        mode = new_file_mode();
    } else {
        return nullptr;
    }

    std::string temporary = temporary_template(target);
    std::vector<char> path(temporary.begin(), temporary.end());
    path.push_back('\0');
    const int descriptor = ::mkstemp(path.data());
    if (descriptor < 0) return nullptr;
    temporary = path.data();
    std::FILE* stream = ::fdopen(descriptor, "wb");
    if (stream == nullptr) {
        ::close(descriptor);
        ::unlink(temporary.c_str());
        return nullptr;
    }
    return new text_file{stream, target, temporary, mode, false};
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
    std::vector<char> large;
    const char* text = small;
    if (static_cast<std::size_t>(length) >= sizeof small) {
        large.resize(static_cast<std::size_t>(length) + 1);
        va_start(arguments, format);
        std::vsnprintf(large.data(), large.size(), format, arguments);
        va_end(arguments);
        text = large.data();
    }

    const char* run = text;
    const char* end = text + length;
    for (const char* p = text; p != end; ++p) {
        if (*p != '\n') continue;
        if (!write_all(file, run, static_cast<std::size_t>(p - run)) || !write_all(file, "\r\n", 2)) return -1;
        run = p + 1;
    }
    if (!write_all(file, run, static_cast<std::size_t>(end - run))) return -1;
    return length;
}

int text_file_commit(text_file* file) {
    if (file == nullptr) return -1;
    bool ok = !file->failed && std::fflush(file->stream) == 0 && std::ferror(file->stream) == 0 &&
              ::fsync(::fileno(file->stream)) == 0;
    const int closed = std::fclose(file->stream);
    file->stream = nullptr;
    ok = ok && closed == 0 && ::chmod(file->temporary.c_str(), file->mode) == 0 &&
         ::rename(file->temporary.c_str(), file->target.c_str()) == 0;
    if (!ok) {
        discard(file);
        return -1;
    }
    delete file;
    return 0;
}
