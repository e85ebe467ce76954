#include "platform/ppt/render/Decoding.h"

#include <mutex>
#include <utility>

namespace ppt::render {
namespace {

struct Hook {
  std::mutex mutex;
  StopHook stop;
};
Hook& Chosen() {
  static Hook* hook = new Hook;  // asked by reading threads up to the program's end
  return *hook;
}

// What DecodingStopped() answers on a thread that reads pictures for another (AnswerStopsFrom).
thread_local const std::atomic<bool>* answered = nullptr;

}  // namespace

void AnswerStopsFrom(const std::atomic<bool>* stopped) { answered = stopped; }
const std::atomic<bool>* StopsAnsweredFrom() { return answered; }

StopHook SetDecodingStopHook(StopHook hook) {
  std::lock_guard<std::mutex> lock(Chosen().mutex);
  std::swap(Chosen().stop, hook);
  return hook;
}

bool DecodingStopped() {
  if (answered) return answered->load();
  StopHook stop;
  {
    std::lock_guard<std::mutex> lock(Chosen().mutex);
    stop = Chosen().stop;
  }
  return stop && stop();
}

}  // namespace ppt::render
