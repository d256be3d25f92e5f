// Files written so that a crash, a full disk or a planted link never leaves a wrong file
// under the real name.
#pragma once

#include <cstdio>
#include <string>

namespace kb {

// Creates a fresh temporary file beside `path` (exclusively, so no existing file or link is
// ever opened), lets fill() write it, and renames it into place when fill() and the close
// succeed. Otherwise the temporary file is removed and the old file stays. False on failure.
bool write_file_atomically(const std::string& path, bool (*fill)(std::FILE*, void*), void* ctx);

template <class Fill>
bool write_file_atomically(const std::string& path, Fill fill) {
    return write_file_atomically(
        path, [](std::FILE* out, void* ctx) { return (*static_cast<Fill*>(ctx))(out); }, &fill);
}

// Copies the rest of `in` to `out`; false on a read or write error.
bool copy_stream(std::FILE* in, std::FILE* out);

// Byte-for-byte copy through write_file_atomically. Returns false only when the source
// cannot be read (a failed write leaves the old copy and is not the caller's concern).
bool copy_file_atomically(const std::string& from, const std::string& to);

}  // namespace kb
