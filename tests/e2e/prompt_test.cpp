#include "e2e_util.hpp"

namespace kb::e2e {
namespace {

// The project prompt driven by an input script. The program never ends by itself at the
// prompt; an exhausted script ends it like a closed window (status 1).
class Prompt : public E2E {
protected:
    Result run_prompt(const std::string& script) {
        write_file(dir_ / ".script", script);
        return run({"--headless", "--input-script", (dir_ / ".script").string()});
    }
    // A case that runs (three steps), so its folder stays.
    void prepare() {
        auto values = small_case();
        values[9] = "3";
        write_grid(dir_, values);
        write_channel_bc(dir_);
    }
};

TEST_F(Prompt, TypedNameIsConfirmedAndItsDirectoriesCreated) {
    // Enter at frame 4 closes the entry; the confirmation ignores the keyboard for four
    // frames, so the Enter that confirms comes later.
    const Result r = run_prompt(
        "2 type my case\n"
        "4 key Enter\n"
        "14 key Enter 2\n");
    EXPECT_EQ(r.status, 1);
    // No grid.txt here: the case is abandoned on its blocking screen, and the empty folders
    // it made are gone again.
    EXPECT_NE(r.err.find("Cannot find grid file in the root directory (loadcont)"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(dir_ / "my case"));

    prepare();
    const Result ran = run_prompt(
        "2 type my case\n"
        "4 key Enter\n"
        "14 key Enter 2\n");
    EXPECT_EQ(ran.status, 1);
    for (const char* sub : {"figs", "dump", "bkup"})
        EXPECT_TRUE(fs::is_directory(dir_ / "my case" / sub)) << sub;
}

TEST_F(Prompt, EnterHeldThroughTheBlindFramesDoesNotConfirm) {
    // One long Enter from the entry into the confirmation: released at frame 6, before
    // the blind frames end, so the name is never confirmed.
    const Result r = run_prompt("2 type held\n4 key Enter 2\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(fs::exists(dir_ / "held"));
}

TEST_F(Prompt, EscapeAtConfirmationAsksAgain) {
    prepare();
    const Result r = run_prompt(
        "2 type first\n"
        "4 key Enter\n"
        "14 key Escape\n"
        "20 type second\n"
        "22 key Enter\n"
        "32 key Enter 2\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(fs::exists(dir_ / "first"));
    EXPECT_TRUE(fs::is_directory(dir_ / "second" / "figs"));
}

TEST_F(Prompt, NamesLeavingTheDirectoryAreRefused) {
    prepare();
    fs::create_directory(dir_ / "work");
    for (const char* input : {"grid.txt", "bc.bmp"}) fs::copy_file(dir_ / input, dir_ / "work" / input);
    write_file(dir_ / ".script",
               "2 type ../evil\n"
               "4 key Enter\n"
               "14 key Enter 2\n"
               "20 type fine\n"
               "22 key Enter\n"
               "32 key Enter 2\n");
    const Result r = run({"--headless", "--input-script", (dir_ / ".script").string()},
                         dir_ / "work");
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(fs::exists(dir_ / "evil"));
    EXPECT_TRUE(fs::is_directory(dir_ / "work" / "fine" / "dump"));
}

}  // namespace
}  // namespace kb::e2e
