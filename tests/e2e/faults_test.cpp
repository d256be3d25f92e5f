// Hostile inputs and faults met while a case runs: oversized probe lists, signals, restarts
// over earlier logs, values the checks must not pass.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>

#include "e2e_util.hpp"

namespace kb::e2e {
namespace {

class Faults : public E2E {
protected:
    void prepare(const std::map<int, std::string>& changes = {}) {
        auto values = small_case();
        for (const auto& [line, value] : changes) values[line] = value;
        write_grid(dir_, values);
        write_channel_bc(dir_);
    }
};

TEST_F(Faults, AProbesBombIsCutAtItsLineAndTheCaseRuns) {
    // nfig = ndump = 4096 once sized a buffer of 4096 rows of every point.
    prepare({{4, "40"}, {5, "16"}, {68, "4096"}, {69, "4096"}});
    std::string bomb;
    for (int k = 0; k < 20000; ++k) bomb += "0.5 0.25\n";
    write_file(dir_ / "probes.txt", bomb);
    const Result r = run_case("bomb");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("probes.txt line 1001: more than 1000 points"), std::string::npos)
        << r.err;
    const std::string csv = read_file(dir_ / "bomb" / "probes.csv");
    const std::string header = csv.substr(0, csv.find('\n'));
    EXPECT_EQ(std::count(header.begin(), header.end(), ','), 1 + 6 * 1000);
}

}  // namespace
}  // namespace kb::e2e
