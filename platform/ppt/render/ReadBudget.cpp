#include "platform/ppt/render/ReadBudget.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace ppt::render::read {
namespace {

// What the coefficients of the JPEGs read side by side take at once: a quarter of what the
// largest may take alone.
constexpr int64_t kCoefficientRoom = int64_t{128} << 20;

struct Room {
  std::mutex mutex;
  std::condition_variable freed;
  int64_t taken = 0;
};
Room& Coefficients() {
  static Room* room = new Room;  // taken by reading threads to the program's end
  return *room;
}

}  // namespace

bool CoefficientRoom::Take(int64_t bytes, StopCheck& stop) {
  Give();
  Room& room = Coefficients();
  std::unique_lock<std::mutex> lock(room.mutex);
  while (room.taken > 0 && room.taken + bytes > kCoefficientRoom) {
    room.freed.wait_for(lock, std::chrono::milliseconds(20));
    // The stop hook may let the user interface process its events: asked without the lock.
    lock.unlock();
    const bool stopped = stop();
    lock.lock();
    if (stopped) return false;
  }
  room.taken += bytes;
  bytes_ = bytes;
  return true;
}

void CoefficientRoom::Give() {
  if (bytes_ == 0) return;
  Room& room = Coefficients();
  std::lock_guard<std::mutex> lock(room.mutex);
  room.taken -= bytes_;
  bytes_ = 0;
  room.freed.notify_all();
}

int64_t CoefficientRoomTaken() {
  Room& room = Coefficients();
  std::lock_guard<std::mutex> lock(room.mutex);
  return room.taken;
}

}  // namespace ppt::render::read
