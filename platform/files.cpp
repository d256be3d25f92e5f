/*
 * Output goes into a mkstemp file beside the target and reaches the real name by rename, which
 * swaps it in one step because both names lie in the same directory. copy_file_atomically joins
 * the two halves: it reads through fopen_regular and writes through write_file_atomically, with
 * copy_stream as the fill. Leftover temporaries are recognised by their name pattern alone, so
 * that pattern must stay in step with the mkstemp template.
 */
#include "platform/files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <cstdlib>

namespace kb {

namespace {

// mkstemp creates 0600 files; the real file should get what the user's umask allows.
mode_t file_mode() {
    static const mode_t mode = [] {
        // The umask can only be read by setting it, so it is put back at once. The result is kept
        // for the whole run: a mask of 022 gives 0644, and a later umask change is not noticed.
        const mode_t mask = umask(0);
        umask(mask);
        return static_cast<mode_t>(0666 & ~mask);
    }();
    return mode;
}

}  // namespace

bool write_temporary_file(const std::string& path, bool (*fill)(std::FILE*, void*), void* ctx,
                          std::string* tmp) {
    std::string name = path + ".XXXXXX";
    const int fd = mkstemp(name.data());
    if (fd < 0) return false;
    fchmod(fd, file_mode());
    std::FILE* out = fdopen(fd, "wb");
    if (!out) {
        close(fd);
        unlink(name.c_str());
        return false;
    }
    bool ok = fill(out, ctx);
    // fclose flushes the last buffered bytes, so a full disk may show only here. It stands before
    // "&& ok" so that the stream is closed even when fill failed.
    ok = (std::fclose(out) == 0) && ok;
    if (!ok) {
        unlink(name.c_str());
        return false;
    }
    *tmp = std::move(name);
    return true;
}

bool write_file_atomically(const std::string& path, bool (*fill)(std::FILE*, void*), void* ctx) {
    std::string tmp;
    if (!write_temporary_file(path, fill, ctx, &tmp)) return false;
    if (std::rename(tmp.c_str(), path.c_str()) == 0) return true;
    unlink(tmp.c_str());
    return false;
}

namespace {

bool is_own_temporary(const std::string& name, std::initializer_list<const char*> ends) {
    constexpr std::size_t kSuffix = 7;  // ".XXXXXX" of mkstemp
    // For "case.bmp.a1B2c3" (15 characters) the dot is at index 8, six alphanumerics follow, and
    // the stem "case.bmp" is then matched against the endings.
    if (name.size() <= kSuffix || name[name.size() - kSuffix] != '.') return false;
    for (std::size_t k = name.size() - kSuffix + 1; k < name.size(); ++k)
        if (!std::isalnum(static_cast<unsigned char>(name[k]))) return false;
    const std::string stem = name.substr(0, name.size() - kSuffix);
    for (const char* end : ends) {
        const std::size_t n = std::strlen(end);
        if (stem.size() >= n && stem.compare(stem.size() - n, n, end) == 0) return true;
    }
    return false;
}

}  // namespace

int remove_stale_temporaries(const char* dir, std::initializer_list<const char*> ends) {
    DIR* d = opendir(dir);
    if (!d) return 0;
    int removed = 0;
    while (const dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (!is_own_temporary(name, ends)) continue;
        const std::string path = std::string(dir) + "/" + name;
        struct stat st {};
        // lstat does not follow links, so a link with a matching name is left alone.
        if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && unlink(path.c_str()) == 0)
            ++removed;
    }
    closedir(d);
    return removed;
}

bool copy_stream(std::FILE* in, std::FILE* out) {
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, in)) > 0)
        if (std::fwrite(buf, 1, n, out) != n) return false;
    // fread returns 0 both at the end and on an error; ferror tells them apart.
    return !std::ferror(in);
}

Copy copy_file_atomically(const std::string& from, const std::string& to) {
    std::FILE* in = fopen_regular(from.c_str(), "rb");
    if (!in) return Copy::unreadable;
    const bool written =
        write_file_atomically(to, [in](std::FILE* out) { return copy_stream(in, out); });
    // Must be asked before fclose. A read error also makes the write fail, so it is tested first
    // to blame the source and not the target.
    const bool read_ok = !std::ferror(in);
    std::fclose(in);
    if (!read_ok) return Copy::unreadable;
    return written ? Copy::ok : Copy::unwritable;
}

int open_regular_file(const char* path) {
    if (!path) {
        errno = EINVAL;
        return -1;
    }
    // Non-blocking only for the open itself: a FIFO without a writer would wait for one.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return -1;
    struct stat st {};
    // Checking the descriptor, not the path, ties the answer to the very file that will be read.
    // If fstat fails, the zeroed st is no directory and errno becomes EINVAL.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int why = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        close(fd);
        errno = why;
        return -1;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

std::FILE* fopen_regular(const char* path, const char* mode) {
    const int fd = open_regular_file(path);
    if (fd < 0) return nullptr;
    std::FILE* f = fdopen(fd, mode);
    // fdopen takes over the descriptor only when it succeeds.
    if (!f) close(fd);
    return f;
}

}  // namespace kb
