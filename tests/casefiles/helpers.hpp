// Fixtures shared by the case-file tests: a throw-away case directory, files, BMP images
// and the issue screens as printed by the headless backend.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "common/bmp_writer.hpp"
#include "platform/kit.hpp"

namespace kbtest {

namespace fs = std::filesystem;

// A program directory with one case directory "proj" (bkup, dump, figs) entered for the
// lifetime of the object; the previous working directory is restored afterwards.
class CaseDir {
public:
    CaseDir() : old_(fs::current_path()) {
        std::string pattern = (fs::temp_directory_path() / "kbcase-XXXXXX").string();
        root_ = mkdtemp(pattern.data());
        for (const char* sub : {"bkup", "dump", "figs"}) fs::create_directories(root_ / "proj" / sub);
        fs::current_path(root_ / "proj");
    }
    ~CaseDir() {
        fs::current_path(old_);
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    CaseDir(const CaseDir&) = delete;
    CaseDir& operator=(const CaseDir&) = delete;

private:
    fs::path old_, root_;
};

inline void start_kit() {
    kb::kit_use_headless(true);
    kb::set_screen_mode(516, 288, 16, 60);
    EXPECT_EQ(kb::kit_init(), 0);
}

// Every test runs with a headless kit on the start-up surface (the loaders draw and the
// screens print); it is closed at the end so nothing the kit loaded is left behind.
class KitEnvironment : public testing::Environment {
public:
    void SetUp() override { start_kit(); }
    void TearDown() override { kb::kit_end(); }
};
inline testing::Environment* const kKitEnvironment =
    testing::AddGlobalTestEnvironment(new KitEnvironment);

// A fresh kit for one test, for timed input; the next test gets a fresh one again, so
// keys held here are not held there.
class KitSession {
public:
    KitSession() {
        kb::kit_end();
        start_kit();
    }
    ~KitSession() {
        kb::kit_end();
        start_kit();
    }
    KitSession(const KitSession&) = delete;
    KitSession& operator=(const KitSession&) = delete;
    // Replays timed input (for example "0 down PageDown") from now on.
    void script(const std::string& text) {
        const std::string path = (fs::temp_directory_path() /
                                  ("kbcase-input-" + std::to_string(getpid()) + ".txt"))
                                     .string();
        {
            std::ofstream(path) << text;
        }
        std::string err;
        EXPECT_EQ(kb::kit_load_input_script(path.c_str(), &err), 0) << err;
        fs::remove(path);
        kb::pump_messages();
    }
};

inline void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Rgb {
    int r, g, b;
};

// Uncompressed 24-bit bottom-up BMP of w x h pixels given top row first.
inline std::string bmp_bytes(int w, int h, const std::vector<Rgb>& pixels) {
    std::vector<kbbmp::Rgb> px;
    px.reserve(pixels.size());
    for (const Rgb& p : pixels)
        px.push_back({static_cast<std::uint8_t>(p.r), static_cast<std::uint8_t>(p.g),
                      static_cast<std::uint8_t>(p.b)});
    const std::vector<std::uint8_t> b = kbbmp::make_bmp(w, h, px, 24, false);
    return std::string(b.begin(), b.end());
}

inline void write_bmp(const std::string& path, int w, int h, const std::vector<Rgb>& pixels) {
    write_file(path, bmp_bytes(w, h, pixels));
}

// One issue screen as the headless screens print it: the heading, then its lines.
struct Screen {
    bool blocking;
    std::vector<std::string> lines;
};

inline std::vector<Screen> parse_screens(const std::string& err) {
    std::vector<Screen> screens;
    std::istringstream in(err);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("Simulation will not be started", 0) == 0)
            screens.push_back({true, {}});
        else if (line.rfind("Simulation will start, but", 0) == 0)
            screens.push_back({false, {}});
        else if (!screens.empty() && line.find_first_not_of(" \t") != std::string::npos &&
                 line.find("[Enter]") == std::string::npos)
            screens.back().lines.push_back(line.substr(line.find_first_not_of(" \t")));
    }
    return screens;
}

// What a loader returned, in the shape the screens would show it.
inline std::vector<Screen> screens_in(const kb::Issues& issues) {
    std::vector<Screen> out;
    for (const kb::Issue& i : issues.list) {
        Screen s{i.blocking, {}};
        for (std::string line : {i.line1, i.line2, i.line3}) {
            while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
            if (!line.empty()) s.lines.push_back(line);
        }
        out.push_back(s);
    }
    return out;
}

// Captures what the issue screens print while `body` runs.
template <class F>
std::vector<Screen> screens_of(F&& body) {
    testing::internal::CaptureStderr();
    body();
    return parse_screens(testing::internal::GetCapturedStderr());
}

}  // namespace kbtest
