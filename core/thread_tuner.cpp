/*
 * Settles on a thread count by timing solver steps. After start, the caller passes each step's
 * time to after_step and runs the next step on the count it returns. One untimed step is followed
 * by a round of trials: one thread sets the reference, then the full count and its halves are
 * tried until one wins. decide then fixes the count and how much solver time must pass before the
 * next round.
 */
#include "core/thread_tuner.hpp"

#include <algorithm>

namespace kb {

void ThreadTuner::start(int full) {
    full_ = std::max(full, 1);
    active_ = full_ > 1;
    // The first step warms caches and pages whatever the count: it runs on one thread, the
    // safe choice, and is not timed.
    current_ = active_ ? 1 : full_;
    warm_ = false;
    tuning_ = false;
    since_round_ = 0;
    next_round_ = 0;
}

void ThreadTuner::begin_trial(int count) {
    current_ = count;
    trial_steps_ = 0;
    trial_time_ = 0;
}

int ThreadTuner::after_step(double seconds) {
    if (!active_) return current_;
    if (!warm_) {
        warm_ = true;
        tuning_ = true;
        round_time_ = 0;
        round_steps_ = 0;
        begin_trial(1);
        return current_;
    }
    if (!tuning_) {
        since_round_ += seconds;
        if (since_round_ >= next_round_) {
            tuning_ = true;
            round_time_ = 0;
            round_steps_ = 0;
            begin_trial(1);
        }
        return current_;
    }
    ++trial_steps_;
    ++round_steps_;
    trial_time_ += seconds;
    round_time_ += seconds;
    const double mean = trial_time_ / trial_steps_;
    // Tested after every step, so a count slower than 1.5 times the one-thread mean is dropped
    // without finishing its trial.
    const bool hopeless = current_ != 1 && mean > kAbortRatio * one_mean_;
    if (!hopeless && (trial_steps_ < kTrialSteps || trial_time_ < kTrialSeconds)) return current_;

    if (current_ == 1) {
        one_mean_ = mean;
        best_ = 1;
        best_mean_ = mean;
        begin_trial(full_);
        return current_;
    }
    if (current_ == full_) full_mean_ = mean;
    if (!hopeless && mean < kMargin * one_mean_) {
        best_ = current_;
        best_mean_ = mean;
        decide();
    } else if (current_ / 2 >= 2) {
        // From a full count of 12 the trials run 12, 6, 3; half of 3 is 1, already timed, so the
        // round ends there.
        begin_trial(current_ / 2);
    } else {
        decide();
    }
    return current_;
}

void ThreadTuner::decide() {
    tuning_ = false;
    current_ = best_;
    // What the round cost beyond running at the chosen count all along.
    const double extra = std::max(0.0, round_time_ - round_steps_ * best_mean_);
    // A round that wasted 0.5 s waits 25 s; one that wasted 0.1 s waits the minimum of 10 s.
    next_round_ = std::max(kRetuneSeconds, kRetuneFactor * extra);
    since_round_ = 0;
    if (best_ < full_ && !noticed_) {
        noticed_ = true;
        notice_pending_ = true;
    }
}

bool ThreadTuner::take_step_down_notice(double* full_rate, double* chosen_rate, int* chosen) {
    if (!notice_pending_) return false;
    notice_pending_ = false;
    *full_rate = full_mean_ > 0 ? 1 / full_mean_ : 0;
    *chosen_rate = best_mean_ > 0 ? 1 / best_mean_ : 0;
    *chosen = best_;
    return true;
}

}  // namespace kb
