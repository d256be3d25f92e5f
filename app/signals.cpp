/*
 * The handler keeps the first signal's number in a flag that stop_signal() reports; the next one
 * caught, of whichever kind, gets its default action back and is raised again.
 */
#include "app/signals.hpp"

#include <signal.h>

#include <csignal>
#include <initializer_list>

namespace kb {

namespace {

volatile std::sig_atomic_t g_stop = 0;

extern "C" void on_stop_signal(int sig) {
    if (g_stop != 0) {
        // The second request: no more waiting for the step to end.
        ::signal(sig, SIG_DFL);
        ::raise(sig);
        // sig is blocked while its own handler runs, so the raised one is delivered on this
        // return.
        return;
    }
    g_stop = sig;
}

}  // namespace

void catch_stop_signals() {
    struct sigaction sa {};
    sa.sa_handler = on_stop_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &sa, nullptr);
}

int stop_signal() { return g_stop; }

const char* stop_signal_name(int sig) {
    switch (sig) {
        case SIGTERM: return "SIGTERM";
        case SIGINT: return "SIGINT";
        case SIGHUP: return "SIGHUP";
        default: return "a signal";
    }
}

}  // namespace kb
