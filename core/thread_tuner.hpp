// Keeps the default thread count from hurting: on a machine whose cores other programs keep
// busy, threads wait for a core and a step can run far slower than on one thread. The tuner
// times steps on one thread and on the default count (then on halves of it, if that lost),
// keeps the fastest, and tries again now and then, as the load changes. The results are the
// same bits on any count, so switching costs nothing but the trial steps.
#pragma once

namespace kb {

class ThreadTuner {
public:
    // Starts a case at `full` threads, the default count; with full <= 1 it stays idle.
    void start(int full);
    // One step's solver time in seconds; returns the thread count for the next step.
    int after_step(double seconds);
    int threads() const { return current_; }
    // The first time a trial finds fewer threads faster (once per tuner): the steps per
    // second of the full count and of the count chosen.
    bool take_step_down_notice(double* full_rate, double* chosen_rate, int* chosen);

    // A trial ends after this many steps and this much time, whichever comes later, or
    // after one step that is far slower than the best so far.
    static constexpr int kTrialSteps = 3;
    static constexpr double kTrialSeconds = 0.03;
    static constexpr double kAbortRatio = 1.5;
    // More threads must beat fewer by this much to be kept: near a tie, fewer leave the
    // cores to other programs.
    static constexpr double kMargin = 0.9;
    // Solver time between tuning rounds, as a multiple of what the last round cost beyond
    // running at the chosen count (and at least kRetuneSeconds).
    static constexpr double kRetuneFactor = 50;
    static constexpr double kRetuneSeconds = 10;

private:
    void begin_trial(int count);
    void decide();

    int full_ = 1, current_ = 1;
    bool active_ = false, warm_ = false;
    // trial state
    bool tuning_ = false;
    int trial_steps_ = 0, round_steps_ = 0;
    double trial_time_ = 0;
    double one_mean_ = 0, best_mean_ = 0, full_mean_ = 0;
    int best_ = 1;
    double round_time_ = 0;  // time spent in this round's trials
    // between rounds
    double since_round_ = 0, next_round_ = 0;
    bool noticed_ = false, notice_pending_ = false;
};

}  // namespace kb
