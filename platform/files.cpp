#include "platform/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace kb {

namespace {

// mkstemp creates 0600 files; the real file should get what the user's umask allows.
mode_t file_mode() {
    static const mode_t mode = [] {
        const mode_t mask = umask(0);
        umask(mask);
        return static_cast<mode_t>(0666 & ~mask);
    }();
    return mode;
}

}  // namespace

bool write_file_atomically(const std::string& path, bool (*fill)(std::FILE*, void*), void* ctx) {
    std::string tmp = path + ".XXXXXX";
    const int fd = mkstemp(tmp.data());
    if (fd < 0) return false;
    fchmod(fd, file_mode());
    std::FILE* out = fdopen(fd, "wb");
    if (!out) {
        close(fd);
        unlink(tmp.c_str());
        return false;
    }
    bool ok = fill(out, ctx);
    ok = (std::fclose(out) == 0) && ok;
    if (ok && std::rename(tmp.c_str(), path.c_str()) == 0) return true;
    unlink(tmp.c_str());
    return false;
}

bool copy_stream(std::FILE* in, std::FILE* out) {
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, in)) > 0)
        if (std::fwrite(buf, 1, n, out) != n) return false;
    return !std::ferror(in);
}

bool copy_file_atomically(const std::string& from, const std::string& to) {
    std::FILE* in = std::fopen(from.c_str(), "rb");
    if (!in) return false;
    write_file_atomically(to, [in](std::FILE* out) { return copy_stream(in, out); });
    const bool read_ok = !std::ferror(in);
    std::fclose(in);
    return read_ok;
}

}  // namespace kb
