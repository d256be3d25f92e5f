// Shared by the fuzz targets: a private scratch folder and whole-file writes.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace kbfuzz {

// A fresh folder (in memory where the system has one), made the working directory.
inline std::string enter_scratch_dir() {
    const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string dir = std::string(base) + "/kbfuzz-XXXXXX";
    if (!mkdtemp(dir.data()) || chdir(dir.c_str()) != 0) std::abort();
    return dir;
}

inline void write_bytes(const char* path, const std::uint8_t* data, std::size_t size) {
    std::FILE* f = std::fopen(path, "wb");
    if (!f) std::abort();
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
}

// A file rewritten in place for every input: one open for the whole run, then a truncate
// and a write per input (a fresh fopen per input cost more than the code under test).
class ReusedFile {
public:
    explicit ReusedFile(const char* path) : fd_(open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)) {
        if (fd_ < 0) std::abort();
    }
    void write(const std::uint8_t* data, std::size_t size) {
        if (ftruncate(fd_, 0) != 0) std::abort();
        if (size && pwrite(fd_, data, size, 0) != static_cast<ssize_t>(size)) std::abort();
    }

private:
    int fd_;
};

}  // namespace kbfuzz
