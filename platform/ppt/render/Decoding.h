// What the program tells the picture readers from outside the renderer: when pictures are no
// longer wanted.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>

namespace ppt::render {

// True when pictures are no longer wanted (the conversion is being cancelled, the program is
// asked to end): a picture being read or decoded apart is then given up, not noted. The hook
// may let the user interface process its events. It is asked by DecodingStopped(). Returns the
// hook set before.
using StopHook = std::function<bool()>;
StopHook SetDecodingStopHook(StopHook hook);

// Asks the hook, on the thread that calls it: before a picture is sent to a decoder, about every
// tenth of a second while one is awaited, and by the long reads in the program (StopCheck).
bool DecodingStopped();

// Makes DecodingStopped() on this thread answer `stopped`, which the thread that this one reads
// pictures for sets from the hook, instead of asking the hook; nullptr gives the hook back.
void AnswerStopsFrom(const std::atomic<bool>* stopped);
// What DecodingStopped() answers from on this thread, or nullptr for the hook.
const std::atomic<bool>* StopsAnsweredFrom();

// For a read that goes through many rows: asks the hook when a tenth of a second has passed
// since it last did (an answer set for the thread, AnswerStopsFrom, each time), so that a stop
// is answered within that time and the hook is not asked for every row. Once it has said stop,
// it keeps saying so.
class StopCheck {
 public:
  bool operator()() {
    if (stopped_) return true;
    // An answer set for this thread costs nothing to ask: at once.
    if (const std::atomic<bool>* answer = StopsAnsweredFrom()) return stopped_ = answer->load(std::memory_order_relaxed);
    const auto now = std::chrono::steady_clock::now();
    if (now < next_) return false;
    next_ = now + std::chrono::milliseconds(100);
    stopped_ = DecodingStopped();
    return stopped_;
  }

 private:
  std::chrono::steady_clock::time_point next_{};
  bool stopped_ = false;
};

}  // namespace ppt::render
