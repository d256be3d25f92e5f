// Stop requests of a headless run: SIGTERM (what a batch system sends at its time limit),
// SIGINT and SIGHUP end the run after the current step, with its dumps and logs written; a
// second one ends the program at once.
#pragma once

namespace kb {

void catch_stop_signals();
// The signal asking to stop (0: none yet).
int stop_signal();
const char* stop_signal_name(int sig);
// Exit status of a run stopped by `sig`: 128 + its number, as a shell reports it.
inline int stopped_status(int sig) { return 128 + sig; }

}  // namespace kb
