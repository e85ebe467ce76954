// What `quillon convert` and `quillon open` share while a deck opens: a stop signal is only
// noted, and a picture being decoded apart when one comes is given up at once, so that the
// decoder ends with the program.
#pragma once

#include <signal.h>

#include <array>
#include <atomic>
#include <iterator>

#include "engine/facade/Startup.h"
#include "platform/ppt/render/Decoding.h"
#include "platform/win/Hooks.h"

namespace host {

// The signals that stop a conversion: an interrupt (Ctrl-C), a termination, a hang-up (the
// terminal closed, a remote session dropped), a quit (Ctrl-\), and the others whose default
// would end the program without a word (the user's two, an alarm, a processor time or file
// size limit reached), which a script or a supervisor may send.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGXCPU, SIGXFSZ};
using SignalActions = std::array<struct sigaction, std::size(kStopSignals)>;

// The signal that asked the running conversion to stop, 0 while none did. Any thread may take
// the signal, the worker threads too.
extern std::atomic<int> stopSignal;

extern "C" void OnStopSignal(int signal);

// Makes each stop signal only noted; the handling from before goes to `old` when given. A call
// the signal interrupts goes on: nothing stops but through the engine. A signal that is ignored
// stays ignored: one the program was started with ignored is not meant for it (a hang-up under
// nohup, an interrupt or a quit in a background job of a script).
void NoteSignals(SignalActions* old);

// For the life of a conversion, from before anything of it is made: a stop signal is only
// noted; once the engine is there, its yield hook passes the signal on as the engine's own
// cancel at its next test point.
class CancelOnSignals {
 public:
  // While the deck opens and its pictures are read too: a picture being decoded apart when a
  // signal comes is given up at once.
  CancelOnSignals() {
    NoteSignals(&old_);
    previousStop_ = ppt::render::SetDecodingStopHook([] { return stopSignal != 0; });
  }
  ~CancelOnSignals() {
    ppt::render::SetDecodingStopHook(previousStop_);
    if (hooked_) win::SetDoEventsHook(previous_);
    for (size_t i = 0; i < std::size(kStopSignals); ++i) ::sigaction(kStopSignals[i], &old_[i], nullptr);
    stopSignal = 0;  // answered by this conversion
  }
  CancelOnSignals(const CancelOnSignals&) = delete;
  CancelOnSignals& operator=(const CancelOnSignals&) = delete;

  void CancelThrough(core::Startup& startup) {
    previous_ = win::SetDoEventsHook({});
    hooked_ = true;
    win::SetDoEventsHook([this, &startup] {
      if (previous_) previous_();
      if (stopSignal != 0 && !cancelled_) {
        cancelled_ = true;
        startup.CancelConversion();
      }
    });
  }

  // The signal received, 0 when none came.
  int signal() const { return stopSignal; }

 private:
  SignalActions old_{};
  win::DoEventsHook previous_;
  ppt::render::StopHook previousStop_;
  bool hooked_ = false;
  bool cancelled_ = false;
};


}  // namespace host
