// Files written so that a crash, a full disk or a planted link never leaves a wrong file
// under the real name, and inputs opened so that a FIFO or a device cannot block us.
#pragma once

#include <cstdio>
#include <initializer_list>
#include <string>

namespace kb {

// Creates a fresh temporary file beside `path` (exclusively, so no existing file or link is
// ever opened) and lets fill() write it. On success *tmp names the finished file, which the
// caller renames into place (or removes); on failure nothing is left behind.
bool write_temporary_file(const std::string& path, bool (*fill)(std::FILE*, void*), void* ctx,
                          std::string* tmp);

template <class Fill>
bool write_temporary_file(const std::string& path, Fill fill, std::string* tmp) {
    return write_temporary_file(
        path, [](std::FILE* out, void* ctx) { return (*static_cast<Fill*>(ctx))(out); }, &fill,
        tmp);
}

// write_temporary_file, then the rename. Otherwise the temporary file is removed and the
// old file stays. False on failure.
bool write_file_atomically(const std::string& path, bool (*fill)(std::FILE*, void*), void* ctx);

template <class Fill>
bool write_file_atomically(const std::string& path, Fill fill) {
    return write_file_atomically(
        path, [](std::FILE* out, void* ctx) { return (*static_cast<Fill*>(ctx))(out); }, &fill);
}

// Removes, in `dir`, the temporary files write_temporary_file leaves when the process is
// killed before its rename: "<name>.XXXXXX" where <name> ends with one of `ends` (names or
// extensions of what the program writes there). Regular files only; returns how many.
int remove_stale_temporaries(const char* dir, std::initializer_list<const char*> ends);

// Copies the rest of `in` to `out`; false on a read or write error.
bool copy_stream(std::FILE* in, std::FILE* out);

enum class Copy { ok, unreadable, unwritable };

// Byte-for-byte copy through write_file_atomically.
Copy copy_file_atomically(const std::string& from, const std::string& to);

// Opens an input only when it is a regular file (links are followed: the user's inputs may
// be links). A FIFO, a device or a folder is refused with errno set, without ever blocking
// in open(). -1 or a descriptor in blocking mode.
int open_regular_file(const char* path);

// open_regular_file as a stream; mode is a read mode ("r" or "rb"). Null when refused.
std::FILE* fopen_regular(const char* path, const char* mode = "rb");

}  // namespace kb
