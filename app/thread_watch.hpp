// The driver's side of the thread tuner: under the default thread count it times each
// step's solver work, sets the count the tuner picks, and says once when a busy machine made
// it step down. A count the user asked for (--threads, OMP_NUM_THREADS) is left alone.
#pragma once

#include <chrono>
#include <string>

#include "core/thread_tuner.hpp"

namespace kb {

class ThreadWatch {
public:
    // At the start of a case's time loop.
    void start();
    void step_begins() { t0_ = std::chrono::steady_clock::now(); }
    // After the step's solver work. True when there is a line for stderr; the same notice
    // goes into the panel's note for a few seconds.
    bool step_ends(std::string* line, std::string* panel_note);

private:
    bool on_ = false;
    ThreadTuner tuner_;
    std::chrono::steady_clock::time_point t0_, note_until_;
    std::string note_;
};

}  // namespace kb
