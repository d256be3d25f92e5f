// Shared set-up for the kit suites: a fresh headless kit on a small surface.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/kit.hpp"

namespace kbtest {

// Gives a test its own started kit and an empty temporary directory, both gone again after
// TearDown. Font settings and the transparent colour are set afresh after kit_init, so that one
// test's choices do not carry into the next.
class KitTest : public ::testing::Test {
protected:
    void SetUp() override {
        kb::kit_use_headless(true);
        kb::set_screen_mode(64, 48, 16, 60);
        ASSERT_EQ(kb::kit_init(), 0);
        kb::clear_screen();
        kb::set_font_size(12);
        kb::set_font_thickness(4);
        kb::set_font_style(0);
        kb::set_font_name(nullptr);
        kb::set_transparent_colour(255, 0, 0);
        // The running test's name keeps directories apart between tests; remove_all clears what an
        // aborted run left behind.
        dir_ = std::filesystem::temp_directory_path() /
               ("kb_kit_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        kb::kit_end();
        std::filesystem::remove_all(dir_);
    }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    // Loads a script written from the given text.
    void script(const std::string& text) {
        // The unnamed stream closes at the semicolon, so the script is on disk before the loader
        // opens it.
        std::ofstream(path("input.txt")) << text;
        std::string err;
        ASSERT_EQ(kb::kit_load_input_script(path("input.txt").c_str(), &err), 0) << err;
    }

    std::filesystem::path dir_;
};

}  // namespace kbtest
