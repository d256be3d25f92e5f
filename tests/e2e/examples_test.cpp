// The example gallery and the documented input-script session stay loadable: every folder
// under examples/ runs a few steps headless with finite fields, and the example block of
// docs/input-script.md runs as written. (Full runs to each example's nend are the
// `validation` CTest, scripts/run_examples.py --check.)
#include <cmath>
#include <regex>

#include "e2e_util.hpp"

namespace kb::e2e {
namespace {

const fs::path kSource = KB_SOURCE_DIR;

std::vector<std::string> example_names() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(kSource / "examples"))
        if (fs::exists(e.path() / "grid.txt")) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Value of a value line (1-based line number) of a grid.txt, and the same file with it set.
std::string grid_line(const std::string& grid, int line) {
    std::istringstream in(grid);
    std::string text;
    for (int n = 1; n <= line; ++n) std::getline(in, text);
    return text;
}

std::string with_line(const std::string& grid, int line, const std::string& value) {
    std::istringstream in(grid);
    std::string text, out;
    for (int n = 1; std::getline(in, text); ++n) {
        if (n == line) text = text.substr(0, text.find_first_of(" \t")) + " " + value;
        out += text + "\n";
    }
    return out;
}

int value_of(const std::string& grid, int line) {
    std::istringstream row(grid_line(grid, line));
    std::string label;
    double v = 0;
    row >> label >> v;
    return static_cast<int>(v);
}

class Example : public E2E, public ::testing::WithParamInterface<std::string> {};

TEST_P(Example, RunsAFewStepsWithFiniteFields) {
    const std::string name = GetParam();
    fs::copy(kSource / "examples" / name, dir_, fs::copy_options::recursive);
    std::string grid = read_file(dir_ / "grid.txt");
    const int nx = value_of(grid, 4), ny = value_of(grid, 5), nstart = value_of(grid, 8);
    const int last = nstart + 3;
    grid = with_line(grid, 9, std::to_string(last));
    write_file(dir_ / "grid.txt", grid);

    const Result r = run_case(name);
    ASSERT_EQ(r.status, 0) << r.err;
    char step[16];
    std::snprintf(step, sizeof step, "%09d", last);
    for (const char* prefix : {"r", "ru", "rv", "p", "t", "z", "x"}) {
        const fs::path dump = dir_ / name / "dump" / (std::string(prefix) + "-" + step + ".dat");
        const std::vector<double> v = read_dump(dump, static_cast<std::size_t>(nx) * ny);
        ASSERT_EQ(v.size(), static_cast<std::size_t>(nx) * ny) << dump;
        for (double x : v) ASSERT_TRUE(std::isfinite(x)) << dump;
    }
    // Its run.json follows the published schema and gives Re by itself (as the READMEs
    // of these examples state it).
    if (std::system("/usr/bin/python3 -c 'import jsonschema' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no python3-jsonschema";
    std::string cmd = "/usr/bin/python3 " + quoted((kSource / "tests/e2e/check_run_json.py").string()) +
                      " " + quoted((kSource / "docs/run-json.schema.json").string()) + " " +
                      quoted((dir_ / name).string());
    if (name == "cylinder" || name == "cavity-re100") cmd += " 100";
    if (name == "cavity-re1000") cmd += " 1000";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

INSTANTIATE_TEST_SUITE_P(Gallery, Example, ::testing::ValuesIn(example_names()),
                         [](const auto& info) {
                             std::string s = info.param;
                             for (char& c : s)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return s;
                         });

// The fenced block that follows `heading` in a markdown file (empty if none).
std::string block_after(const std::string& md, const std::string& heading, int skip = 0) {
    std::size_t at = md.find(heading);
    if (at == std::string::npos) return {};
    for (;;) {
        const std::size_t open = md.find("```", at);
        if (open == std::string::npos) return {};
        const std::size_t body = md.find('\n', open) + 1;
        const std::size_t close = md.find("```", body);
        if (close == std::string::npos) return {};
        if (skip-- == 0) return md.substr(body, close - body);
        at = close + 3;
    }
}

TEST_F(E2E, InputScriptExampleRunsAsDocumented) {
    const std::string md = read_file(kSource / "docs" / "input-script.md");
    const std::string script = block_after(md, "## Example");
    const std::string command = block_after(md, "## Example", 1);
    ASSERT_NE(script.find("key Escape"), std::string::npos) << script;
    const std::smatch m = [&] {
        std::smatch found;
        static const std::regex re(R"(--case (\S+) --input-script (\S+))");
        std::regex_search(command, found, re);
        return found;
    }();
    ASSERT_EQ(m.size(), 3u) << command;
    const std::string project = m[1], script_name = m[2];

    // A tiny case that is still running when the script's events arrive.
    std::map<int, std::string> values = small_case();
    values[9] = "90";
    values[12] = "1";  // the one-stage scheme would not stay finite for 90 steps
    values[68] = "30";
    values[69] = "30";
    write_grid(dir_, values);
    write_channel_bc(dir_);
    write_file(dir_ / script_name, script);

    const Result r = run({"--headless", "--case", project, "--input-script", script_name});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_directory(dir_ / project / "figs"));
    // The run was paused and continued, so it reached its last step.
    EXPECT_TRUE(fs::exists(dir_ / project / "dump" / "r-000000090.dat"));
}

}  // namespace
}  // namespace kb::e2e
