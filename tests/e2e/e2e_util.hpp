// Helpers for running the real program headless on small cases in a temporary directory.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/bmp_writer.hpp"

namespace kb::e2e {

namespace fs = std::filesystem;

inline std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void write_file(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary);
    out << text;
}

struct Result {
    int status = -1;
    std::string out, err;
};

// Values of a small constant-density channel, by line of grid.txt.
inline std::map<int, std::string> small_case() {
    return {
        {3, "0"}, {4, "16"}, {5, "8"}, {6, "1.0"}, {7, "0.5"}, {8, "0"}, {9, "4"},
        {10, "2"}, {12, "0"}, {13, "0"}, {14, "0.1"}, {15, "1.5"}, {16, "1e-3"},
        {17, "50"}, {18, "0"}, {20, "0"}, {21, "100000"}, {22, "1.0"}, {23, "0"},
        {24, "1.2"}, {25, "300"}, {26, "0"}, {28, "1.0"}, {29, "0"}, {30, "1.2"},
        {31, "300"}, {32, "0"}, {34, "0"}, {35, "0"}, {36, "1.2"}, {37, "300"},
        {38, "0"}, {40, "0"}, {41, "0"}, {42, "300"}, {44, "0"}, {46, "0"}, {47, "0"},
        {48, "0"}, {49, "0"}, {51, "0"}, {53, "1e-3"}, {54, "287"}, {55, "1e-3"},
        {56, "300"}, {57, "1800"}, {59, "0"}, {60, "0"}, {61, "0"}, {62, "0.5"},
        {64, "0.5"}, {65, "0.5"}, {67, "8"}, {68, "2"}, {69, "2"}, {70, "0"}, {71, "1"},
        {72, "0"}, {73, "0"}, {74, "1"}, {75, "0"}, {76, "1"}, {77, "0"}, {78, "0"},
        {79, "0"}, {81, "0"}, {82, "0"}, {83, "1"}, {84, "100"}, {85, "1000"}, {87, "0"},
        {88, "0"}, {89, "0"}, {91, "0"}, {92, "0"}, {93, "0"}, {95, "0"}, {98, "0"},
        {99, "0"},
    };
}

inline void write_grid(const fs::path& dir, const std::map<int, std::string>& values) {
    std::string text;
    for (int line = 1; line <= 99; ++line) {
        auto it = values.find(line);
        if (it == values.end())
            text += "# heading " + std::to_string(line) + "\n";
        else
            text += "v" + std::to_string(line) + " " + it->second + "\n";
    }
    write_file(dir / "grid.txt", text);
}

// grid.txt with the given value lines replaced; each keeps its label.
inline std::string with_lines(const std::string& grid,
                              const std::vector<std::pair<int, std::string>>& set) {
    std::istringstream in(grid);
    std::string text, out;
    for (int n = 1; std::getline(in, text); ++n) {
        for (const auto& [line, value] : set)
            if (n == line) text = text.substr(0, text.find_first_of(" \t")) + " " + value;
        out += text + "\n";
    }
    return out;
}

// The value of one line of grid.txt, as an integer.
inline int value_of(const std::string& grid, int line) {
    std::istringstream in(grid);
    std::string text, label;
    for (int n = 1; n <= line; ++n) std::getline(in, text);
    std::istringstream row(text);
    double v = 0;
    row >> label >> v;
    return static_cast<int>(v);
}

// 24-bit bottom-up BMP; colour(x, y) with y = 0 at the top gives 0xRRGGBB.
template <class F>
void write_bmp(const fs::path& p, int w, int h, F colour) {
    std::vector<kbbmp::Rgb> px;
    px.reserve(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint32_t c = colour(x, y);
            px.push_back({static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8),
                          static_cast<std::uint8_t>(c)});
        }
    const std::vector<std::uint8_t> b = kbbmp::make_bmp(w, h, px, 24, false);
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// A channel: walls along top and bottom, inflow (blue) at the left, fluid elsewhere.
inline void write_channel_bc(const fs::path& dir, int w = 16, int h = 8) {
    write_bmp(dir / "bc.bmp", w, h, [&](int x, int y) -> std::uint32_t {
        if (y == 0 || y == h - 1) return 0x000000;
        if (x == 0) return 0x0000FF;
        return 0xFFFFFF;
    });
}

struct BmpInfo {
    int width = 0, height = 0, bits = 0;
};

inline BmpInfo bmp_info(const fs::path& p) {
    const std::string b = read_file(p);
    BmpInfo info;
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') return info;
    auto get32 = [&](int at) {
        std::uint32_t v = 0;
        for (int k = 3; k >= 0; --k) v = v << 8 | static_cast<unsigned char>(b[at + k]);
        return static_cast<std::int32_t>(v);
    };
    info.width = get32(18);
    info.height = std::abs(get32(22));
    info.bits = static_cast<unsigned char>(b[28]) | static_cast<unsigned char>(b[29]) << 8;
    return info;
}

// One dump file: n raw little-endian doubles. Empty when the file does not hold exactly n.
inline std::vector<double> read_dump(const fs::path& p, std::size_t n) {
    const std::string b = read_file(p);
    if (b.size() != 8 * n) return {};
    std::vector<double> v(n);
    for (std::size_t k = 0; k < n; ++k) {
        std::uint64_t bits = 0;
        for (int m = 7; m >= 0; --m) bits = bits << 8 | static_cast<unsigned char>(b[8 * k + m]);
        std::memcpy(&v[k], &bits, sizeof bits);
    }
    return v;
}

// The time step printed in the headless summary line ("dt %.6e"), 0 when it is missing.
inline double summary_dt(const std::string& err) {
    const std::size_t at = err.find(", dt ");
    return at == std::string::npos ? 0.0 : std::strtod(err.c_str() + at + 5, nullptr);
}

inline std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char ch : s) q += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    return q + "'";
}

// A fresh directory per test, removed afterwards (kept when KB_KEEP_E2E is set).
class E2E : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/kb_e2e_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override {
        if (!std::getenv("KB_KEEP_E2E")) fs::remove_all(dir_);
    }

    // The small case in the test directory, some of its lines replaced.
    void prepare_small_case(const std::map<int, std::string>& changes = {}) {
        auto values = small_case();
        for (const auto& [line, value] : changes) values[line] = value;
        write_grid(dir_, values);
        write_channel_bc(dir_);
    }

    // Runs the program in dir (default: the test directory) with a time limit, so a hang
    // fails the test instead of blocking the suite.
    Result run(const std::vector<std::string>& args, const fs::path& dir = {},
               const std::string& env = "SDL_VIDEODRIVER=dummy") {
        const fs::path where = dir.empty() ? dir_ : dir;
        std::string cmd = "cd " + quoted(where.string()) + " && env " + env + " timeout 120 " +
                          e2e::quoted(binary_);
        for (const std::string& a : args) cmd += " " + quoted(a);
        const fs::path out = dir_ / ".stdout", err = dir_ / ".stderr";
        cmd += " >" + quoted(out.string()) + " 2>" + quoted(err.string());
        Result r;
        const int raw = std::system(cmd.c_str());
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.out = read_file(out);
        r.err = read_file(err);
        return r;
    }

    Result run_case(const std::string& text, const std::string& script = {}) {
        std::vector<std::string> args = {"--headless", "--case", text};
        if (!script.empty()) {
            write_file(dir_ / ".script", script);
            args.push_back("--input-script");
            args.push_back((dir_ / ".script").string());
        }
        return run(args);
    }

    fs::path dir_;
    std::string binary_ = KB_BINARY;
};

}  // namespace kb::e2e
