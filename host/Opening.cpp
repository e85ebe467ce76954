/*
 * Stop signals are only recorded: OnStopSignal stores the signal's number in stopSignal, and
 * NoteSignals installs it for each stop signal, saving the earlier actions when asked.
 */
#include "host/Opening.h"

namespace host {

std::atomic<int> stopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");

extern "C" void OnStopSignal(int signal) { stopSignal = signal; }

void NoteSignals(SignalActions* old) {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (size_t i = 0; i < std::size(kStopSignals); ++i) {
    struct sigaction current {};
    ::sigaction(kStopSignals[i], nullptr, &current);
    if (old) (*old)[i] = current;
    // With SA_SIGINFO set, the handler field holds a three-argument handler, so only without that
    // flag can it be compared with SIG_IGN.
    const bool ignored = (current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_IGN;
    if (!ignored) ::sigaction(kStopSignals[i], &action, nullptr);
  }
}

}  // namespace host
