/*
 * Runs the program with various arguments and checks exit status and messages: 0 for help and
 * version, 64 for a bad command line, 255 when no window can open, 2 for a refused case name. The
 * tests go through the fixture's run(), which starts the binary in a shell and captures both
 * output streams.
 */
#include "e2e_util.hpp"

namespace kb::e2e {
namespace {

TEST_F(E2E, HelpAndVersion) {
    Result r = run({"--help"});
    EXPECT_EQ(r.status, 0);
    for (const char* part : {"--headless", "--case", "--input-script", "--version", "64", "255"})
        EXPECT_NE(r.out.find(part), std::string::npos) << part;
    r = run({"--version"});
    EXPECT_EQ(r.status, 0);
    // Without a newline, npos + 1 wraps to 0 and the empty prefix fails the match.
    EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), "Kestrelbay ver 4.0\n");
}

TEST_F(E2E, BadCommandLinesExit64WithUsage) {
    const std::vector<std::vector<std::string>> bad = {
        {"--bogus"},
        {"--headless", "extra"},
        {"--headless", "--case"},
        {"--headless", "--input-script"},
        {"--headless"},  // nothing to run and nothing to type at the prompt
        {"--input-script", "s.txt"},  // a script drives the headless kit only
        {"--headless", "--case", "a-name-much-longer-than-thirty-characters"},
    };
    for (const auto& args : bad) {
        std::string line;
        for (const auto& a : args) line += a + " ";
        SCOPED_TRACE(line);
        const Result r = run(args);
        EXPECT_EQ(r.status, 64);
        EXPECT_NE(r.err.find("Usage: kestrelbay"), std::string::npos);
        EXPECT_NE(r.err.find("kestrelbay: "), std::string::npos);
    }
}

TEST_F(E2E, MissingInputScriptIsABadCommandLine) {
    const Result r = run({"--headless", "--input-script", "no-such-script.txt"});
    EXPECT_EQ(r.status, 64);
    EXPECT_NE(r.err.find("no-such-script.txt"), std::string::npos);
}

TEST_F(E2E, WindowWithoutDisplaySuggestsHeadless) {
    // No display at all, and a video system that cannot start.
    for (const char* env : {"-u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER",
                            "-u WAYLAND_DISPLAY SDL_VIDEODRIVER=no_such_driver"}) {
        SCOPED_TRACE(env);
        // env replaces run()'s default SDL_VIDEODRIVER=dummy, which would otherwise supply a video
        // driver; the empty directory means dir_.
        const Result r = run({}, {}, env);
        EXPECT_EQ(r.status, 255);
        EXPECT_NE(r.err.find("--headless"), std::string::npos);
        // The first newline must be the last character. Empty output would also pass, as both
        // sides become npos, so the check for --headless above is needed too.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    }
}

TEST_F(E2E, RefusedCaseNamesStopBeforeTouchingAnything) {
    // run() puts its .stdout and .stderr in dir_, so work stays empty unless the program writes
    // there, and ../evil would land in dir_.
    fs::create_directory(dir_ / "work");
    for (const char* text : {"../evil", "..", "-t", "", " -p", "a/b"}) {
        SCOPED_TRACE(text);
        const Result r = run({"--headless", "--case", text}, dir_ / "work");
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("kestrelbay: "), std::string::npos);
    }
    EXPECT_FALSE(fs::exists(dir_ / "evil"));
    EXPECT_TRUE(fs::is_empty(dir_ / "work"));
}

}  // namespace
}  // namespace kb::e2e
