// BMP fixtures for the kit tests, and whole-file helpers.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/bmp_writer.hpp"

namespace kbtest {

using kbbmp::make_bmp;
using kbbmp::Rgb;

// The stream is a temporary, so the file is flushed and closed when the statement ends and can be
// loaded straight away.
inline void write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened gives an empty vector, not an error.
inline std::vector<std::uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace kbtest
