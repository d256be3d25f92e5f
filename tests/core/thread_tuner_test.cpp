// The tuner against modelled machines: seconds per step as a function of the thread count.
#include <gtest/gtest.h>

#include <functional>

#include "core/thread_tuner.hpp"

namespace kb {
namespace {

struct Outcome {
    double seconds = 0;  // the whole run
    int last = 0;        // count at the end
    bool noticed = false;
    int noticed_count = 0;
};

Outcome simulate(int full, int steps, const std::function<double(int step, int threads)>& cost) {
    ThreadTuner t;
    t.start(full);
    Outcome r;
    int threads = t.threads();
    for (int s = 0; s < steps; ++s) {
        const double dt = cost(s, threads);
        r.seconds += dt;
        threads = t.after_step(dt);
        double a = 0, b = 0;
        int chosen = 0;
        if (t.take_step_down_notice(&a, &b, &chosen)) {
            EXPECT_FALSE(r.noticed) << "a second notice";
            r.noticed = true;
            r.noticed_count = chosen;
            EXPECT_GT(b, a);
        }
    }
    r.last = threads;
    return r;
}

// A step of 4 ms on one thread, as the bow example's.
constexpr double kOne = 0.004;

TEST(ThreadTuner, IdleMachineKeepsEveryThreadAtASmallCost) {
    const Outcome r = simulate(15, 5000, [](int, int n) { return kOne / (0.7 * n + 0.3); });
    EXPECT_EQ(r.last, 15);
    EXPECT_FALSE(r.noticed);
    const double ideal = 5000 * kOne / (0.7 * 15 + 0.3);
    EXPECT_LT(r.seconds, 1.1 * ideal) << r.seconds << " against " << ideal;
}

TEST(ThreadTuner, BusyMachineStepsDownAndStaysNearOneThread) {
    const struct {
        const char* label;
        double slowdown;  // of any count above one
        int steps;
    } cases[] = {
        {"bow, 800 steps, 3x", 3, 800},
        {"bow, 800 steps, 50x", 50, 800},
        {"long run, 300x", 300, 20000},
    };
    for (const auto& c : cases) {
        const Outcome r = simulate(15, c.steps, [&](int, int n) { return n == 1 ? kOne : c.slowdown * kOne; });
        EXPECT_EQ(r.last, 1) << c.label;
        EXPECT_TRUE(r.noticed) << c.label;
        EXPECT_EQ(r.noticed_count, 1) << c.label;
        EXPECT_LT(r.seconds, 1.25 * c.steps * kOne) << c.label << ": " << r.seconds;
    }
}

TEST(ThreadTuner, PartlyBusyMachineFindsAMiddleCount) {
    // two threads have cores, more wait for them
    const Outcome r = simulate(16, 3000, [](int, int n) { return n <= 2 ? kOne / n : 4 * kOne; });
    EXPECT_EQ(r.last, 2);
    EXPECT_TRUE(r.noticed);
}

TEST(ThreadTuner, ComesBackWhenTheLoadGoes) {
    // busy for the first 20 s of steps, idle after
    const Outcome r = simulate(8, 12000, [](int s, int n) {
        const bool busy = s < 5000;
        return n == 1 ? kOne : busy ? 10 * kOne : kOne / n;
    });
    EXPECT_TRUE(r.noticed);
    EXPECT_EQ(r.last, 8);
}

TEST(ThreadTuner, OneThreadOrTinyStepsNeverTrouble) {
    EXPECT_EQ(simulate(1, 100, [](int, int) { return kOne; }).last, 1);
    // steps far below the trial time: the trial just takes more of them
    const Outcome r = simulate(4, 100000, [](int, int n) { return 1e-5 / n; });
    EXPECT_EQ(r.last, 4);
}

}  // namespace
}  // namespace kb
